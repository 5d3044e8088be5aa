// The scene: owner of every object, the frame loop, routines, delayed calls, templates and scene loading.
//
// One frame:
//  1. input is sampled (by the platform, before Frame);
//  2. zero or more fixed steps: FixedUpdate, the physics step (with trigger contacts), then routines waiting
//     for the physics step;
//  3. Update; routines waiting a frame or seconds; due delayed calls;
//  4. tweens advance; routines waiting for a tween;
//  5. LateUpdate, then drawing;
//  6. end of frame: routines waiting for it, destruction requests, then a requested scene load.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Function.h"
#include "engine/Object.h"
#include "engine/Time.h"

namespace eng {

class Physics;

// A template: copying it builds a new object tree in the scene. `build` fills the root object (adds
// components, children, designer values); creation and enable calls run once the whole copy is built.
struct Prefab {
    std::string name = "Object";
    eng::Function<void(GameObject& root)> build;
    Vec3 position{};
    Quat rotation{};
    explicit operator bool() const { return static_cast<bool>(build); }
};

class Scene {
public:
    using Builder = eng::Function<void(Scene&)>;

    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // The running scene (one at a time).
    static Scene& Current();
    static Scene* CurrentPtr();

    // Builds the scene with `builder` (which is kept for later loads) and runs every creation and enable
    // call.
    void Load(Builder builder);
    // Asks for the scene to be built again after the current frame.
    void RequestLoad() { _loadRequested = true; }
    bool LoadRequested() const { return _loadRequested; }
    int LoadCount() const { return _loadCount; }

    // Runs one frame of `dt` seconds. `draw` runs after LateUpdate.
    void Frame(float dt, const eng::Function<void()>& draw = {});

    // Objects.
    GameObject* CreateObject(const std::string& name, GameObject* parent = nullptr);
    GameObject* Instantiate(const Prefab& prefab, GameObject* parent = nullptr);
    GameObject* Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent = nullptr);
    // Destruction is carried out at the end of the frame (at once when no frame runs and `now` is set).
    void Destroy(GameObject* object);
    void DestroyImmediate(GameObject* object);
    // Destroys every object, running disable and destroy calls.
    void Clear();

    // Finding: objects active in the hierarchy, in creation order.
    template <class T>
    T* FindObjectOfType() const;
    template <class T>
    std::vector<T*> FindObjectsOfType() const;
    GameObject* FindWithTag(const std::string& tag) const;
    GameObject* Find(const std::string& name) const;
    std::vector<GameObject*> Objects() const;
    size_t ObjectCount() const { return _objects.size(); }
    size_t RoutineCount() const;
    size_t InvokeCount() const;

    Physics& GetPhysics() { return *_physics; }

    // Runs after every object has been destroyed by a load or Clear (class-level state of the app).
    eng::Function<void()> onCleared;

    // Routine and delayed-call plumbing used by Component.
    void StartRoutine(Component* owner, const std::string& name, Routine routine);
    void StopRoutines(const Component* owner, const std::string* name);
    int CountRoutines(const Component* owner, const std::string& name) const;
    void AddInvoke(Component* owner, const std::string& name, float seconds, eng::Function<void()> call);
    void CancelInvokes(const Component* owner, const std::string* name);
    bool HasInvoke(const Component* owner, const std::string& name) const;

    // Lifecycle plumbing used by GameObject.
    void OnComponentAdded(Component* c);
    void OnActiveChanged(GameObject* o, bool wasActive);
    // Counts changes of what decides whether a component takes part in the frame: objects made, activated,
    // moved in the hierarchy or destroyed; components added, enabled, disabled or started. Lists derived from
    // that (the frame's live components, the physics world's shapes and bodies) are rebuilt when it moves.
    uint64_t StructureVersion() const { return _structureVersion; }
    void MarkStructureChanged() { ++_structureVersion; }

private:
    struct RoutineEntry {
        std::weak_ptr<Component> owner;
        const Component* ownerRaw = nullptr;
        std::string name;
        Routine::Handle handle;
        WaitKind waitKind = WaitKind::None; // copy of what the routine waits for, read without its frame
        const Tween* waitTween = nullptr;   // the awaited tween, valid while the wait's reference lives
        bool running = false;
        bool stopped = false;
    };
    struct InvokeEntry {
        std::weak_ptr<Component> owner;
        const Component* ownerRaw = nullptr;
        std::string name;
        double due = 0;
        long long frame = 0;
        eng::Function<void()> call;
        bool cancelled = false;
    };

    void Adopt(std::shared_ptr<GameObject> o, GameObject* parent);
    void Activate(GameObject* root); // creation + enable calls of a finished copy
    void CollectTree(GameObject* root, std::vector<GameObject*>& out) const;
    void RunPendingStarts();
    void ResumeRoutine(RoutineEntry& e);
    // Resumes, in start order, the routines present now that wait for `kind` (or `other`) and are `ready`.
    template <class Ready>
    void ResumeWhere(WaitKind kind, WaitKind other, Ready ready);
    void CompactRoutines();
    void ProcessDestroys();
    void DestroyTree(GameObject* o);
    // The per-frame hooks, in the order a frame calls them.
    enum class Hook { FixedUpdate, Update, LateUpdate };
    static constexpr int kHooks = 3;
    // Enabled, started components of live objects, in object then component order.
    void CollectLive(std::vector<Component*>& out) const;
    // Calls the hook of every live component. The list is the one of the phase's start; once anything has
    // changed during the phase, each component is checked again before its call.
    void RunHook(Hook hook);
    // False once a call has shown that the component's class leaves the hook empty (not overridden).
    static bool HasOwnHook(const Component* c, Hook hook);
    void CallEnable(Component* c);
    void CallDisable(Component* c);

    std::vector<std::shared_ptr<GameObject>> _objects;
    std::vector<std::weak_ptr<Component>> _pendingStarts;
    std::vector<std::unique_ptr<RoutineEntry>> _routines;
    std::vector<std::unique_ptr<InvokeEntry>> _invokes;
    std::vector<std::weak_ptr<GameObject>> _destroyQueue;
    std::vector<std::weak_ptr<GameObject>> _constructingObjects; // made by copies not yet activated
    std::vector<Component*> _live[kHooks]; // per hook: CollectLive at _liveVersion, less empty hooks
    uint64_t _structureVersion = 1;
    uint64_t _liveVersion = 0;
    bool _liveInUse = false;
    std::unique_ptr<Physics> _physics;
    Builder _builder;
    bool _loadRequested = false;
    bool _inFrame = false;
    bool _loading = false;
    int _building = 0; // depth of template copies being built
    int _loadCount = 0;
    double _accumulator = 0;
};

template <class T>
T* Scene::FindObjectOfType() const {
    for (auto& o : _objects) {
        if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
        if (T* t = o->GetComponent<T>()) return t;
    }
    return nullptr;
}

template <class T>
std::vector<T*> Scene::FindObjectsOfType() const {
    std::vector<T*> out;
    for (auto& o : _objects) {
        if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
        for (auto& c : o->Components())
            if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    }
    return out;
}

} // namespace eng
