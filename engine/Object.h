// Scene objects, their transforms and components, and weak references to them.
//
// The scene owns every object (shared ownership lives only in the scene's lists); everything else holds a
// `Ref`, which reads as absent once its object has been destroyed. A raw pointer obtained from a `Ref` is
// valid until the end of the current frame at the earliest, because destruction is carried out only there.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Function.h"
#include "engine/Math.h"
#include "engine/Routine.h"

namespace eng {

class GameObject;
class Component;
class Scene;
class Collider;

// Weak reference to a scene object or component.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& p) : _p(p) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : _p(o.Weak()) {}

    // The object, or null when it is absent or destroyed.
    T* Get() const;
    explicit operator bool() const { return Get() != nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    // Identity of the referenced object, whether or not it still lives.
    bool SameAs(const Ref& o) const { return !_p.owner_before(o._p) && !o._p.owner_before(_p); }
    bool operator==(const Ref& o) const { return SameAs(o); }
    bool IsEmpty() const {
        return !_p.owner_before(std::weak_ptr<T>{}) && !std::weak_ptr<T>{}.owner_before(_p);
    }
    void Reset() { _p.reset(); }
    const std::weak_ptr<T>& Weak() const { return _p; }

private:
    std::weak_ptr<T> _p;
};

// Position, rotation and scale relative to the parent, with world-space accessors.
struct TransformData {
    Vec3 localPosition{};
    Quat localRotation{};
    Vec3 localScale{1, 1, 1};
};

class GameObject : public std::enable_shared_from_this<GameObject> {
public:
    explicit GameObject(std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    // Identity.
    const std::string& Name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    const std::string& Tag() const { return _tag; }
    void SetTag(std::string t) { _tag = std::move(t); }
    int InstanceId() const { return _instanceId; }
    int Layer() const { return _layer; }
    void SetLayer(int l) { _layer = l; }

    // Activity: active in the hierarchy when it and all its ancestors are active.
    bool ActiveSelf() const { return _activeSelf; }
    bool ActiveInHierarchy() const;
    void SetActive(bool active);
    bool IsDestroyed() const { return _destroyed; }
    bool IsDestroyRequested() const { return _destroyRequested; }

    // Hierarchy.
    GameObject* Parent() const { return _parent.lock().get(); }
    // Reparents; keeps the world pose when worldPositionStays is true, otherwise keeps the local values.
    void SetParent(GameObject* parent, bool worldPositionStays = true);
    const std::vector<std::weak_ptr<GameObject>>& Children() const { return _children; }
    GameObject* FindChild(const std::string& name) const;

    // Transform, local.
    Vec3 LocalPosition() const { return _t.localPosition; }
    Quat LocalRotation() const { return _t.localRotation; }
    Vec3 LocalScale() const { return _t.localScale; }
    Vec3 LocalEulerAngles() const { return _t.localRotation.EulerAngles(); }
    void SetLocalPosition(Vec3 p) { _t.localPosition = p; }
    void SetLocalRotation(Quat r) { _t.localRotation = r; }
    void SetLocalScale(Vec3 s) { _t.localScale = s; }
    void SetLocalEulerAngles(Vec3 e) { _t.localRotation = Quat::Euler(e); }
    // Transform, world.
    Vec3 Position() const;
    Quat Rotation() const;
    Vec3 EulerAngles() const { return Rotation().EulerAngles(); }
    Vec3 LossyScale() const;
    void SetPosition(Vec3 p);
    void SetRotation(Quat r);
    void SetEulerAngles(Vec3 e) { SetRotation(Quat::Euler(e)); }
    Mat4 LocalToWorld() const;
    Vec3 TransformPoint(Vec3 local) const { return LocalToWorld().MultiplyPoint(local); }
    Vec3 InverseTransformPoint(Vec3 world) const { return LocalToWorld().Inverse().MultiplyPoint(world); }

    // Components.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInParent() const; // self first, then ancestors
    template <class T>
    T* GetComponentInChildren() const; // self first, then descendants
    template <class T>
    std::vector<T*> GetComponentsInChildren() const;
    const std::vector<std::shared_ptr<Component>>& Components() const { return _components; }

    Ref<GameObject> SelfRef() { return Ref<GameObject>(shared_from_this()); }
    Scene* OwnerScene() const { return _scene; }

private:
    friend class Scene;
    friend class Component;
    void AttachComponent(std::shared_ptr<Component> c);

    std::string _name;
    std::string _tag = "Untagged";
    int _instanceId;
    int _layer = 0;
    bool _activeSelf = true;
    bool _destroyRequested = false;
    bool _destroyed = false;
    bool _constructing = false; // being built from a template: lifecycle calls wait for the copy to finish
    TransformData _t;
    std::weak_ptr<GameObject> _parent;
    std::vector<std::weak_ptr<GameObject>> _children;
    std::vector<std::shared_ptr<Component>> _components;
    Scene* _scene = nullptr;
};

// Base of all components. The engine calls the virtual hooks in the frame order of the scene loop.
class Component : public std::enable_shared_from_this<Component> {
public:
    virtual ~Component() = default;

    GameObject& Object() const { return *_gameObject; }
    GameObject* GameObjectPtr() const { return _gameObject; }
    bool Enabled() const { return _enabled; }
    void SetEnabled(bool enabled);
    // Enabled and on an object active in the hierarchy.
    bool IsActiveAndEnabled() const;
    bool IsDestroyed() const { return _gameObject == nullptr || _gameObject->IsDestroyed(); }

    // Start order between component types: lower runs first among pending before-the-first-frame calls.
    virtual int StartOrder() const { return 0; }

    template <class T>
    Ref<T> RefAs() {
        return Ref<T>(std::dynamic_pointer_cast<T>(shared_from_this()));
    }

    // Routines, started and stopped by name; the first step runs inside StartCoroutine. A component's
    // routines and delayed calls end with it.
    void StartCoroutine(const std::string& name, Routine routine);
    void StopCoroutine(const std::string& name);
    void StopAllCoroutines();
    int RunningCoroutines(const std::string& name) const;
    // Delayed call of one of the component's operations, by name, after `seconds` of game time.
    void Invoke(const std::string& name, float seconds, eng::Function<void()> call);
    void CancelInvoke(const std::string& name);
    bool IsInvoking(const std::string& name) const;

    // Shorthands for the object's transform.
    Vec3 Position() const { return _gameObject->Position(); }
    void SetPosition(Vec3 p) { _gameObject->SetPosition(p); }

protected:
    friend class Scene;
    friend class GameObject;
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void Start() {}
    // The per-frame hooks. The base versions only note that the class keeps them empty, and the scene then
    // stops calling them for this component; an override therefore never calls the base version.
    virtual void Update() { _emptyHooks |= kEmptyUpdate; }
    virtual void FixedUpdate() { _emptyHooks |= kEmptyFixedUpdate; }
    virtual void LateUpdate() { _emptyHooks |= kEmptyLateUpdate; }
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnDestroy() {}

private:
    GameObject* _gameObject = nullptr; // the owning object outlives its components
    bool _enabled = true;
    bool _awoken = false;
    bool _started = false;
    bool _enableCalled = false; // OnEnable ran and OnDisable has not yet
    bool _destroyCalled = false;
    // Per-frame hooks found empty, one bit each (in the order of Scene::Hook).
    static constexpr uint8_t kEmptyFixedUpdate = 1, kEmptyUpdate = 2, kEmptyLateUpdate = 4;
    uint8_t _emptyHooks = 0;
};

template <class T>
T* Ref<T>::Get() const {
    std::shared_ptr<T> p = _p.lock();
    if (!p) return nullptr;
    if constexpr (std::is_base_of_v<Component, T>) {
        if (p->IsDestroyed()) return nullptr;
    } else if constexpr (std::is_base_of_v<GameObject, T>) {
        if (p->IsDestroyed()) return nullptr;
    }
    return p.get();
}

template <class T>
Ref<T> MakeRef(T* c) {
    if (!c) return {};
    if constexpr (std::is_base_of_v<Component, T>) {
        return Ref<T>(std::static_pointer_cast<T>(c->shared_from_this()));
    } else {
        return Ref<T>(std::static_pointer_cast<T>(c->shared_from_this()));
    }
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    AttachComponent(std::move(c));
    return raw;
}

template <class T>
T* GameObject::GetComponent() const {
    for (auto& c : _components)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const GameObject* o = this; o; o = o->Parent())
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren() const {
    if (T* t = GetComponent<T>()) return t;
    for (auto& w : _children)
        if (auto c = w.lock())
            if (T* t = c->GetComponentInChildren<T>()) return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren() const {
    std::vector<T*> out;
    for (auto& c : _components)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    for (auto& w : _children)
        if (auto c = w.lock()) {
            auto sub = c->GetComponentsInChildren<T>();
            out.insert(out.end(), sub.begin(), sub.end());
        }
    return out;
}

} // namespace eng
