/*
 * Runs a scene of objects and components: it builds and destroys them, calls their hooks, and
 * drives pointer input, routines and delayed calls. Objects made during a load or a copy are
 * marked as constructing, and their Awake and OnEnable calls wait until the whole batch stands;
 * OnEnable is followed by a queued Start. Frame fixes the order the rest counts on: starts, fixed
 * steps, updates, tweens, late updates, drawing, then the removal of destroyed objects and a
 * requested reload. Hooks run from cached lists, made again when the structure version has moved
 * on.
 */
#include "engine/Scene.h"
#include "engine/Function.h"

#include <algorithm>
#include <stdexcept>

#include "engine/Physics.h"
#include "engine/Tween.h"

namespace eng {

namespace {
// The scene made last or whose frame ran last, and null once that scene is gone.
Scene* g_current = nullptr;
int g_nextInstanceId = 1;
} // namespace

// ---- wait objects -------------------------------------------------------------------------------------

void ArmWait(WaitState& s, WaitKind kind, float seconds) {
    s.kind = kind;
    // A routine uses the same state for each of its waits, so the tween of an earlier one has to
    // go.
    s.tween.reset();
    switch (kind) {
    case WaitKind::FixedStep:
        s.stamp = Time::fixedStepCount;
        break;
    case WaitKind::Seconds:
        // The frame stamp matters as well as the time: a wait of 0 seconds armed in frame 10 is
        // due at once, but Frame resumes it only when the stamp is below the frame count, so in
        // frame 11.
        s.until = Time::time + static_cast<double>(seconds);
        s.stamp = Time::frameCount;
        break;
    default:
        s.stamp = Time::frameCount;
        break;
    }
}

Routine::promise_type::Awaiter Routine::promise_type::await_transform(WaitForTween w) {
    // An empty or expired tween counts as finished in Frame, so a routine awaiting a null tween
    // goes on at the next tween pass.
    wait.kind = WaitKind::Tween;
    wait.tween = w.tween;
    wait.stamp = Time::frameCount;
    return {};
}

namespace {
// Samples no step has taken beyond this many mean that steps have stopped (a paused scene): the oldest are
// folded into the state without edges, so the backlog stays bounded.
constexpr size_t kMaxPendingPointerSamples = 4096;
} // namespace

std::deque<Input::Pending> Input::_pending;
Input::Step Input::_step;
std::vector<PointerPoint> Input::_framePath;

void Input::Sample(float x, float y, bool down) {
    _pressed = down && !_down;
    _released = !down && _down;
    _down = down;
    _x = x;
    _y = y;
    _pending.push_back({{x, y}, down});
    while (_pending.size() > kMaxPendingPointerSamples) {
        // Taking over the button state is what drops the edge, since BeginStep compares the first
        // sample left with it.
        _step.at = _pending.front().at;
        _step.down = _pending.front().down;
        _pending.pop_front();
    }
}

void Input::Trace(float x, float y) {
    // The point carries the last button state, so it lengthens a path without adding a press or
    // release.
    _pending.push_back({{x, y}, _down});
}

const std::vector<PointerPoint>& Input::Path() {
    // Both results are buffers written over by a later step or call; a caller that needs the
    // points longer must copy them.
    if (Time::inPhysicsPhase) return _step.path;
    _framePath.assign(1, PointerPoint{_x, _y});
    return _framePath;
}

void Input::BeginStep() {
    Step& s = _step;
    s.pressed = s.released = false;
    s.path.assign(1, s.at);
    while (!_pending.empty()) {
        const Pending e = _pending.front();
        if (e.down != s.down) {
            // One press, then one release, as a polling pass handles them; a press after this step's release
            // belongs to the next step.
            if (e.down && (s.pressed || s.released)) break;
            if (e.down) {
                s.pressed = true;
                // Movement before the press was made with the button up, so it is cut from the
                // path.
                s.path.assign(1, e.at);
            } else {
                s.released = true;
                s.path.push_back(e.at);
            }
            s.down = e.down;
        } else if (e.down) {
            s.path.push_back(e.at);
        }
        s.at = e.at;
        _pending.pop_front();
    }
    bool moved = false;
    for (size_t i = 1; i < s.path.size() && !moved; ++i) moved = !(s.path[i] == s.path.front());
    // A tap pressed and let go within one step still counts as held. On a release from an earlier
    // press, a path from (0,0) to (5,0) has moved and is held one step more; a release on the spot
    // is not.
    s.held = s.down || s.pressed || (s.released && moved);
}

void Input::Reset() {
    _x = _y = 0;
    _down = _pressed = _released = false;
    // Samples left in the queue would otherwise reach the first steps of the newly loaded scene.
    _pending.clear();
    _step = Step{};
    _framePath.clear();
}

// ---- GameObject ----------------------------------------------------------------------------------------

GameObject::GameObject(std::string name) : _name(std::move(name)), _instanceId(g_nextInstanceId++) {}

GameObject::~GameObject() = default;

bool GameObject::ActiveInHierarchy() const {
    for (const GameObject* o = this; o; o = o->Parent())
        if (!o->_activeSelf) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (_activeSelf == active) return;
    // Taken before the change, because OnActiveChanged acts only when the state through all
    // parents differs: a child switched on under an inactive parent gets no calls.
    bool was = ActiveInHierarchy();
    _activeSelf = active;
    if (_scene) _scene->MarkStructureChanged();
    if (_scene && !_constructing) _scene->OnActiveChanged(this, was);
}

void GameObject::SetParent(GameObject* parent, bool worldPositionStays) {
    // The world values go through the present parent, so they are read before it is unlinked.
    Vec3 wp = Position();
    Quat wr = Rotation();
    Vec3 ws = LossyScale();
    if (_scene) _scene->MarkStructureChanged();
    if (auto old = _parent.lock()) {
        auto& ch = old->_children;
        ch.erase(std::remove_if(ch.begin(), ch.end(),
                                [this](const std::weak_ptr<GameObject>& w) {
                                    auto p = w.lock();
                                    return !p || p.get() == this;
                                }),
                 ch.end());
    }
    _parent.reset();
    if (parent) {
        _parent = parent->weak_from_this();
        parent->_children.push_back(weak_from_this());
    }
    if (worldPositionStays) {
        // SetPosition and SetRotation convert through the new parent, so the links must be in
        // place by now.
        SetPosition(wp);
        SetRotation(wr);
        Vec3 ps = parent ? parent->LossyScale() : Vec3{1, 1, 1};
        // World scale 6 under a parent of scale 2 gives local 3; on an axis where the parent's
        // scale is almost 0 the world value is used undivided.
        auto div = [](float a, float b) { return std::fabs(b) < 1e-12f ? a : a / b; };
        _t.localScale = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
    }
}

GameObject* GameObject::FindChild(const std::string& name) const {
    for (auto& w : _children)
        if (auto c = w.lock())
            if (c->Name() == name && !c->IsDestroyed()) return c.get();
    return nullptr;
}

Mat4 GameObject::LocalToWorld() const {
    Mat4 local = Mat4::TRS(_t.localPosition, _t.localRotation, _t.localScale);
    if (GameObject* p = Parent()) return p->LocalToWorld() * local;
    return local;
}

Vec3 GameObject::Position() const {
    if (GameObject* p = Parent()) return p->TransformPoint(_t.localPosition);
    return _t.localPosition;
}

Quat GameObject::Rotation() const {
    if (GameObject* p = Parent()) return (p->Rotation() * _t.localRotation).Normalized();
    return _t.localRotation;
}

Vec3 GameObject::LossyScale() const {
    // Multiplies axis by axis and leaves rotation out, so it is exact only while no turned child
    // sits under an uneven scale.
    if (GameObject* p = Parent()) return Scale(p->LossyScale(), _t.localScale);
    return _t.localScale;
}

void GameObject::SetPosition(Vec3 p) {
    if (GameObject* par = Parent())
        _t.localPosition = par->InverseTransformPoint(p);
    else
        _t.localPosition = p;
}

void GameObject::SetRotation(Quat r) {
    if (GameObject* par = Parent())
        _t.localRotation = (par->Rotation().Inverse() * r).Normalized();
    else
        _t.localRotation = r;
}

void GameObject::AttachComponent(std::shared_ptr<Component> c) {
    // OnComponentAdded reaches the object through this pointer, so it is set first. While the
    // object is constructing no hook is called; Activate or Load does it later.
    c->_gameObject = this;
    Component* raw = c.get();
    _components.push_back(std::move(c));
    if (_scene) _scene->MarkStructureChanged();
    if (_scene && !_constructing) _scene->OnComponentAdded(raw);
}

// ---- Component -----------------------------------------------------------------------------------------

bool Component::IsActiveAndEnabled() const {
    return _gameObject && !_gameObject->IsDestroyed() && _enabled && _gameObject->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    if (_gameObject && _gameObject->_scene) _gameObject->_scene->MarkStructureChanged();
    // Before Awake only the flag is kept, and activation reads it later. Disabling a component
    // does not stop its routines; deactivating its object does.
    if (!_gameObject || !_gameObject->_scene || _gameObject->_constructing || !_awoken) return;
    Scene* s = _gameObject->_scene;
    if (enabled && _gameObject->ActiveInHierarchy()) {
        s->OnComponentAdded(this); // enable call (and a pending start)
    } else if (!enabled && _enableCalled) {
        // Cleared before the hook, so an OnDisable that deactivates the object does not bring
        // about a second OnDisable.
        _enableCalled = false;
        OnDisable();
    }
}

void Component::StartCoroutine(const std::string& name, Routine routine) {
    if (!_gameObject || !_gameObject->_scene) return;
    _gameObject->_scene->StartRoutine(this, name, std::move(routine));
}
void Component::StopCoroutine(const std::string& name) {
    if (_gameObject && _gameObject->_scene) _gameObject->_scene->StopRoutines(this, &name);
}
void Component::StopAllCoroutines() {
    if (_gameObject && _gameObject->_scene) _gameObject->_scene->StopRoutines(this, nullptr);
}
int Component::RunningCoroutines(const std::string& name) const {
    if (!_gameObject || !_gameObject->_scene) return 0;
    return _gameObject->_scene->CountRoutines(this, name);
}
void Component::Invoke(const std::string& name, float seconds, eng::Function<void()> call) {
    if (_gameObject && _gameObject->_scene)
        _gameObject->_scene->AddInvoke(this, name, seconds, std::move(call));
}
void Component::CancelInvoke(const std::string& name) {
    if (_gameObject && _gameObject->_scene) _gameObject->_scene->CancelInvokes(this, &name);
}
bool Component::IsInvoking(const std::string& name) const {
    return _gameObject && _gameObject->_scene && _gameObject->_scene->HasInvoke(this, name);
}

// ---- Scene ---------------------------------------------------------------------------------------------

Scene::Scene() : _physics(std::make_unique<Physics>()) {
    g_current = this;
}

Scene::~Scene() {
    // The current pointer is let go only afterwards, so if this scene is the current one its
    // OnDestroy hooks can still reach it through Current.
    Clear();
    if (g_current == this) g_current = nullptr;
}

Scene& Scene::Current() {
    if (!g_current) throw std::logic_error("no scene is running");
    return *g_current;
}
Scene* Scene::CurrentPtr() {
    return g_current;
}

void Scene::Load(Builder builder) {
    // A null builder keeps the last one, so Load(nullptr) builds the same scene again.
    if (builder) _builder = std::move(builder);
    Clear();
    _loadRequested = false;
    ++_loadCount;
    Input::Reset();
    _loading = true;
    size_t first = _objects.size();
    if (_builder) _builder(*this);
    // Ends before any hook runs, so what an Awake creates comes alive at once instead of waiting
    // for a batch.
    _loading = false;
    // Creation calls of every object present at load, then enable calls, before any start.
    std::vector<GameObject*> built;
    for (size_t i = first; i < _objects.size(); ++i) {
        _objects[i]->_constructing = false;
        built.push_back(_objects[i].get());
    }
    std::erase_if(_constructingObjects, [](const std::weak_ptr<GameObject>& w) {
        auto o = w.lock();
        return !o || !o->_constructing;
    });
    MarkStructureChanged();
    for (GameObject* o : built) {
        if (o->IsDestroyed()) continue;
        // Goes by index and reads the size each time, because a hook may add components; one added
        // in Awake has been woken by AttachComponent already and is passed over.
        for (size_t i = 0; i < o->_components.size(); ++i) {
            Component* c = o->_components[i].get();
            if (!c->_awoken && o->ActiveInHierarchy()) {
                c->_awoken = true;
                c->Awake();
            }
        }
    }
    for (GameObject* o : built) {
        if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
        for (size_t i = 0; i < o->_components.size(); ++i) {
            Component* c = o->_components[i].get();
            if (c->_awoken && c->_enabled && !c->_enableCalled) CallEnable(c);
        }
    }
}

void Scene::Adopt(std::shared_ptr<GameObject> o, GameObject* parent) {
    o->_scene = this;
    GameObject* raw = o.get();
    if (raw->_constructing) _constructingObjects.push_back(o);
    MarkStructureChanged();
    _objects.push_back(std::move(o));
    if (parent) raw->SetParent(parent, false);
}

GameObject* Scene::CreateObject(const std::string& name, GameObject* parent) {
    auto o = std::make_shared<GameObject>(name);
    o->_constructing = _loading || _building > 0;
    GameObject* raw = o.get();
    Adopt(std::move(o), parent);
    return raw;
}

void Scene::CollectTree(GameObject* root, std::vector<GameObject*>& out) const {
    out.push_back(root);
    for (auto& w : root->_children)
        if (auto c = w.lock()) CollectTree(c.get(), out);
}

void Scene::Activate(GameObject* root) {
    (void)root;
    if (_loading || _building > 0) return; // the outermost copy (or the load) activates everything it made
    // Every object made during the copy, in creation order (the copy's root first).
    std::vector<std::shared_ptr<GameObject>> made;
    // Strong references, so that an object destroyed by another's Awake stays in memory until the
    // loop is over. The list is emptied before the hooks run, so a copy made in an Awake gathers
    // only its own objects.
    made.reserve(_constructingObjects.size());
    for (auto& w : _constructingObjects)
        if (auto o = w.lock(); o && o->_constructing) made.push_back(std::move(o));
    _constructingObjects.clear();
    for (auto& o : made) o->_constructing = false;
    MarkStructureChanged();
    // Unlike Load, which wakes the objects before enabling them, this runs Awake and OnEnable of
    // one component before going to the next.
    for (auto& o : made) {
        if (o->IsDestroyed() || !o->ActiveInHierarchy()) continue;
        for (size_t i = 0; i < o->_components.size(); ++i) {
            Component* c = o->_components[i].get();
            if (!c->_awoken) {
                c->_awoken = true;
                c->Awake();
            }
            if (c->_enabled && !c->_enableCalled && !o->IsDestroyRequested()) CallEnable(c);
        }
    }
}

GameObject* Scene::Instantiate(const Prefab& prefab, GameObject* parent) {
    return Instantiate(prefab, prefab.position, prefab.rotation, parent);
}

GameObject* Scene::Instantiate(const Prefab& prefab, Vec3 position, Quat rotation, GameObject* parent) {
    auto o = std::make_shared<GameObject>(prefab.name);
    // Set before Adopt, which lists only constructing objects; the root thus stands ahead of what
    // build makes.
    o->_constructing = true;
    GameObject* raw = o.get();
    Adopt(std::move(o), nullptr);
    // The copy is built with its own values, then placed.
    ++_building;
    try {
        if (prefab.build) prefab.build(*raw);
    } catch (...) {
        // A count left raised would keep Activate from ever waking a later copy.
        --_building;
        throw;
    }
    --_building;
    // Position and rotation are in world space even under a parent: the link keeps the local
    // values, then the two calls below replace them.
    if (parent) raw->SetParent(parent, false);
    raw->SetPosition(position);
    raw->SetRotation(rotation);
    // Objects created while building belong to the copy's tree and wait for it to finish.
    Activate(raw);
    return raw;
}

void Scene::CallEnable(Component* c) {
    // Set before the hook, so an OnEnable that disables its own component gets the matching
    // OnDisable.
    c->_enableCalled = true;
    c->OnEnable();
    // A component switched off and on before its Start is queued twice; RunPendingStarts passes
    // over the second entry by _started.
    if (!c->_started) _pendingStarts.push_back(c->weak_from_this());
}

void Scene::CallDisable(Component* c) {
    if (!c->_enableCalled) return;
    c->_enableCalled = false;
    c->OnDisable();
}

void Scene::OnComponentAdded(Component* c) {
    GameObject& o = c->Object();
    if (o._constructing || _loading) return;
    if (!o.ActiveInHierarchy()) return;
    if (!c->_awoken) {
        c->_awoken = true;
        c->Awake();
    }
    if (c->_enabled && !c->_enableCalled) CallEnable(c);
}

void Scene::OnActiveChanged(GameObject* root, bool wasActive) {
    bool now = root->ActiveInHierarchy();
    if (now == wasActive) return;
    std::vector<GameObject*> tree;
    CollectTree(root, tree);
    for (GameObject* o : tree) {
        if (now && !o->ActiveInHierarchy()) continue;
        for (size_t i = 0; i < o->_components.size(); ++i) {
            Component* c = o->_components[i].get();
            if (now) {
                if (!c->_awoken) {
                    c->_awoken = true;
                    c->Awake();
                }
                if (c->_enabled && !c->_enableCalled) CallEnable(c);
            } else {
                // Ahead of the routine stop, so a routine started in OnDisable is ended too.
                // Delayed calls are left alone and still come due.
                CallDisable(c);
                // Deactivating an object ends its components' routines.
                StopRoutines(c, nullptr);
            }
        }
    }
}

void Scene::Destroy(GameObject* object) {
    if (!object || object->IsDestroyed() || object->_destroyRequested) return;
    // Only marks and queues: the object lives on, updates included, until ProcessDestroys at the
    // end of the frame, and a second request changes nothing.
    object->_destroyRequested = true;
    _destroyQueue.push_back(object->weak_from_this());
}

void Scene::DestroyImmediate(GameObject* object) {
    if (!object || object->IsDestroyed()) return;
    // The hooks run before this returns, and the erase below drops the scene's reference, so a raw
    // pointer to the object may be dead afterwards.
    DestroyTree(object);
    _objects.erase(std::remove_if(_objects.begin(), _objects.end(),
                                  [](const std::shared_ptr<GameObject>& o) { return o->IsDestroyed(); }),
                   _objects.end());
}

void Scene::DestroyTree(GameObject* root) {
    std::vector<GameObject*> tree;
    CollectTree(root, tree);
    MarkStructureChanged();
    // Disable calls, then destroy calls, children after their parents.
    for (GameObject* o : tree) {
        if (o->IsDestroyed()) continue;
        for (size_t i = 0; i < o->_components.size(); ++i) CallDisable(o->_components[i].get());
    }
    for (GameObject* o : tree) {
        if (o->IsDestroyed()) continue;
        for (size_t i = 0; i < o->_components.size(); ++i) {
            Component* c = o->_components[i].get();
            StopRoutines(c, nullptr);
            CancelInvokes(c, nullptr);
            // OnDestroy answers Awake: a component never woken gets none.
            if (!c->_destroyCalled && c->_awoken) {
                c->_destroyCalled = true;
                c->OnDestroy();
            }
        }
    }
    // Marked only now, so during the hooks above the objects of the tree still read to each other
    // as not destroyed.
    for (GameObject* o : tree) o->_destroyed = true;
    if (GameObject* p = root->Parent()) {
        auto& ch = p->_children;
        ch.erase(std::remove_if(ch.begin(), ch.end(),
                                [root](const std::weak_ptr<GameObject>& w) {
                                    auto c = w.lock();
                                    return !c || c.get() == root;
                                }),
                 ch.end());
    }
}

void Scene::ProcessDestroys() {
    bool any = false;
    // OnDestroy may queue more objects. They land in the emptied queue, the loop takes them in its
    // next turn, and they need not wait for another frame.
    while (!_destroyQueue.empty()) {
        auto queue = std::move(_destroyQueue);
        _destroyQueue.clear();
        for (auto& w : queue)
            if (auto o = w.lock()) {
                if (!o->IsDestroyed()) {
                    DestroyTree(o.get());
                    any = true;
                }
            }
    }
    if (any) {
        _objects.erase(std::remove_if(_objects.begin(), _objects.end(),
                                      [](const std::shared_ptr<GameObject>& o) { return o->IsDestroyed(); }),
                       _objects.end());
        CompactRoutines();
    }
}

void Scene::Clear() {
    // Roots first, in creation order; DestroyTree takes the children with them.
    std::vector<GameObject*> roots;
    for (auto& o : _objects)
        if (!o->Parent()) roots.push_back(o.get());
    for (GameObject* r : roots)
        if (!r->IsDestroyed()) DestroyTree(r);
    for (auto& o : _objects)
        if (!o->IsDestroyed()) DestroyTree(o.get());
    _destroyQueue.clear();
    // Release the objects; weak references now read as absent.
    auto objects = std::move(_objects);
    _objects.clear();
    for (auto& e : _routines)
        if (e->handle) {
            e->handle.destroy();
            e->handle = {};
        }
    _routines.clear();
    _invokes.clear();
    _pendingStarts.clear();
    _constructingObjects.clear();
    for (auto& list : _live) list.clear();
    MarkStructureChanged();
    _physics->Clear();
    TweensKillAll();
    _accumulator = 0;
    if (onCleared) onCleared();
    objects.clear();
}

std::vector<GameObject*> Scene::Objects() const {
    std::vector<GameObject*> out;
    for (auto& o : _objects)
        if (!o->IsDestroyed()) out.push_back(o.get());
    return out;
}

GameObject* Scene::FindWithTag(const std::string& tag) const {
    for (auto& o : _objects)
        if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->Tag() == tag) return o.get();
    return nullptr;
}

GameObject* Scene::Find(const std::string& name) const {
    for (auto& o : _objects)
        if (!o->IsDestroyed() && o->ActiveInHierarchy() && o->Name() == name) return o.get();
    return nullptr;
}

size_t Scene::RoutineCount() const {
    size_t n = 0;
    for (auto& e : _routines)
        if (!e->stopped && e->handle) ++n;
    return n;
}

size_t Scene::InvokeCount() const {
    size_t n = 0;
    for (auto& e : _invokes)
        if (!e->cancelled) ++n;
    return n;
}

// ---- routines ------------------------------------------------------------------------------------------

void Scene::StartRoutine(Component* owner, const std::string& name, Routine routine) {
    if (!routine.Valid() || !owner || owner->IsDestroyed()) return;
    auto e = std::make_unique<RoutineEntry>();
    e->owner = owner->weak_from_this();
    e->ownerRaw = owner;
    e->name = name;
    // The entry owns the coroutine frame from here on. The handle frees nothing by itself, so the
    // frame must be destroyed before the entry is dropped.
    e->handle = routine.Release();
    // Stays good while the list grows, since the list holds pointers to entries.
    RoutineEntry& ref = *e;
    _routines.push_back(std::move(e));
    ResumeRoutine(ref); // the first step runs at once
}

void Scene::ResumeRoutine(RoutineEntry& e) {
    if (e.stopped || !e.handle || e.running) return;
    if (e.owner.expired()) {
        e.stopped = true;
        return;
    }
    e.running = true;
    e.handle.promise().wait.kind = WaitKind::None;
    e.waitKind = WaitKind::None;
    e.handle.resume();
    e.running = false;
    e.waitKind = e.handle.promise().wait.kind;
    e.waitTween = e.waitKind == WaitKind::Tween ? e.handle.promise().wait.tween.lock().get() : nullptr;
    // The exception is kept in the coroutine frame, so it is fetched before destroy and thrown on
    // only when the entry is in order.
    std::exception_ptr error = e.handle.promise().error;
    if (e.handle.done() || e.stopped) {
        e.handle.destroy();
        e.handle = {};
        e.stopped = true;
    }
    if (error) std::rethrow_exception(error);
}

void Scene::StopRoutines(const Component* owner, const std::string* name) {
    for (auto& e : _routines) {
        if (e->ownerRaw != owner || e->stopped) continue;
        if (name && e->name != *name) continue;
        e->stopped = true;
        // A routine that stops itself is running now, and destroying a coroutine that is not
        // suspended is undefined; it is only marked, and ResumeRoutine frees it at its next
        // suspension.
        if (!e->running && e->handle) {
            e->handle.destroy();
            e->handle = {};
        }
    }
}

int Scene::CountRoutines(const Component* owner, const std::string& name) const {
    int n = 0;
    for (auto& e : _routines)
        if (e->ownerRaw == owner && !e->stopped && e->handle && e->name == name) ++n;
    return n;
}

// Tests the entry's kind before asking ready; a caller with a single kind passes it twice.
template <class Ready>
void Scene::ResumeWhere(WaitKind kind, WaitKind other, Ready ready) {
    // Routines started while resuming join the list but wait for their own turn.
    size_t n = _routines.size();
    for (size_t i = 0; i < n; ++i) {
        RoutineEntry& e = *_routines[i];
        if ((e.waitKind != kind && e.waitKind != other) || e.stopped || !e.handle || e.running) continue;
        if (ready(e)) ResumeRoutine(e);
    }
}

void Scene::CompactRoutines() {
    bool anyRunning = false;
    for (auto& e : _routines) anyRunning |= e->running;
    // Erasing now could free the entry that a ResumeRoutine further up the stack is using.
    if (anyRunning) return;
    _routines.erase(std::remove_if(_routines.begin(), _routines.end(),
                                   [](const std::unique_ptr<RoutineEntry>& e) {
                                       if (e->owner.expired() && e->handle) {
                                           e->handle.destroy();
                                           e->handle = {};
                                       }
                                       return e->stopped || !e->handle;
                                   }),
                    _routines.end());
    _invokes.erase(std::remove_if(_invokes.begin(), _invokes.end(),
                                  [](const std::unique_ptr<InvokeEntry>& e) {
                                      return e->cancelled || e->owner.expired();
                                  }),
                   _invokes.end());
}

void Scene::AddInvoke(Component* owner, const std::string& name, float seconds, eng::Function<void()> call) {
    auto e = std::make_unique<InvokeEntry>();
    e->owner = owner->weak_from_this();
    e->ownerRaw = owner;
    e->name = name;
    e->due = Time::time + static_cast<double>(seconds);
    // Keeps a call with no delay out of the frame that asked for it, as Frame wants an earlier
    // frame number.
    e->frame = Time::frameCount;
    e->call = std::move(call);
    _invokes.push_back(std::move(e));
}

void Scene::CancelInvokes(const Component* owner, const std::string* name) {
    // Marks only, since Frame may be going through the list; CompactRoutines erases.
    for (auto& e : _invokes)
        if (e->ownerRaw == owner && (!name || e->name == *name)) e->cancelled = true;
}

bool Scene::HasInvoke(const Component* owner, const std::string& name) const {
    for (auto& e : _invokes)
        if (e->ownerRaw == owner && e->name == name && !e->cancelled) return true;
    return false;
}

// ---- the frame -----------------------------------------------------------------------------------------

void Scene::CollectLive(std::vector<Component*>& out) const {
    out.clear();
    for (auto& o : _objects) {
        if (o->IsDestroyed() || o->_constructing || !o->ActiveInHierarchy()) continue;
        // Only started components are listed, so no update hook comes before Start.
        for (auto& c : o->_components)
            if (c->_enabled && c->_started) out.push_back(c.get());
    }
}

namespace {
using HookMember = void (Component::*)();
} // namespace

// A component's first call of a hook its class keeps empty runs the base version, which marks the hook empty
// for that component; from then on the component is left out of that hook's list.
bool Scene::HasOwnHook(const Component* c, Hook hook) {
    return (c->_emptyHooks & (1u << static_cast<unsigned>(hook))) == 0;
}

void Scene::RunHook(Hook hook) {
    // Indexed by the value of Hook, so the order here must match it.
    static const HookMember members[kHooks] = {&Component::FixedUpdate, &Component::Update,
                                               &Component::LateUpdate};
    const HookMember m = members[static_cast<int>(hook)];
    if (_liveInUse) {
        // A frame run from inside a hook: a list of its own, checked at every call.
        std::vector<Component*> live;
        CollectLive(live);
        for (Component* c : live)
            if (!c->IsDestroyed() && c->IsActiveAndEnabled()) (c->*m)();
        return;
    }
    if (_liveVersion != _structureVersion) {
        std::vector<Component*> live;
        CollectLive(live);
        for (int h = 0; h < kHooks; ++h) {
            _live[h].clear();
            for (Component* c : live)
                if (HasOwnHook(c, static_cast<Hook>(h))) _live[h].push_back(c);
        }
        _liveVersion = _structureVersion;
    }
    struct InUse {
        bool& flag;
        explicit InUse(bool& f) : flag(f) { flag = true; }
        ~InUse() { flag = false; }
    } inUse(_liveInUse);
    const std::vector<Component*>& list = _live[static_cast<int>(hook)];
    const uint64_t version = _structureVersion;
    bool emptyListed = false;
    for (size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        // While nothing has changed since the list was made, every entry is live as listed.
        if (_structureVersion != version && (c->IsDestroyed() || !c->IsActiveAndEnabled())) continue;
        // Say frame 1 calls an empty Update, whose base version sets the mark: frame 2 finds the
        // mark here, and the next phase builds lists without that component.
        if (!HasOwnHook(c, hook)) {
            emptyListed = true;
            continue;
        }
        (c->*m)();
    }
    // Hooks found empty since the lists were made: make them again, without those, at the next phase.
    if (emptyListed) _liveVersion = 0;
}

void Scene::RunPendingStarts() {
    // Start may create or enable others; they queue up anew and start in this same call.
    while (!_pendingStarts.empty()) {
        auto pending = std::move(_pendingStarts);
        _pendingStarts.clear();
        std::vector<std::shared_ptr<Component>> live;
        for (auto& w : pending)
            if (auto c = w.lock()) live.push_back(std::move(c));
        // Sorted as plain pointers (`live` keeps the components): a sort of shared pointers costs the
        // download a copy of the sorting code that moves reference counts.
        std::vector<Component*> order;
        order.reserve(live.size());
        for (auto& c : live) order.push_back(c.get());
        // Stable, so equal orders keep the order of enabling: queued orders 0, 5, 0 start as
        // first, third, second.
        std::stable_sort(order.begin(), order.end(), [](const Component* a, const Component* b) {
            return a->StartOrder() < b->StartOrder();
        });
        for (Component* c : order) {
            // An entry skipped as inactive is not lost: CallEnable queues it again when it is next
            // enabled.
            if (c->_started || c->IsDestroyed() || !c->IsActiveAndEnabled()) continue;
            c->_started = true;
            MarkStructureChanged();
            c->Start();
        }
    }
}

void Scene::Frame(float dt, const eng::Function<void()>& draw) {
    g_current = this;
    _inFrame = true;
    Time::deltaTime = dt;
    Time::time += dt;
    ++Time::frameCount;

    RunPendingStarts();

    // Fixed steps, as many as the accumulated time allows.
    _accumulator += dt;
    const double step = Time::fixedDeltaTime;
    Time::inPhysicsPhase = true;
    // With a step of 0.02 a frame of 0.05 runs two steps and keeps 0.01; the next, just as long,
    // runs three. The small allowance stops rounding from putting off a step that is due.
    while (_accumulator + 1e-9 >= step) {
        _accumulator -= step;
        // Inside the loop, so a press during a frame too short for a step waits in the queue and
        // is not lost.
        Input::BeginStep();
        Time::inFixedStep = true;
        Time::fixedTime += step;
        RunHook(Hook::FixedUpdate);
        _physics->Step(*this, static_cast<float>(step));
        // Raised after physics and before the resumes: a wait armed in FixedUpdate at count 5 goes
        // on in this step at 6, one armed while resuming waits for 7.
        ++Time::fixedStepCount;
        Time::inFixedStep = false;
        ResumeWhere(WaitKind::FixedStep, WaitKind::FixedStep, [](const RoutineEntry& e) {
            return e.handle.promise().wait.stamp < Time::fixedStepCount;
        });
        RunPendingStarts();
    }
    Time::inPhysicsPhase = false;

    // Per-frame updates, then routines waiting a frame or seconds, then due delayed calls.
    RunHook(Hook::Update);
    ResumeWhere(WaitKind::NextFrame, WaitKind::Seconds, [](const RoutineEntry& e) {
        const WaitState& w = e.handle.promise().wait;
        if (w.kind == WaitKind::NextFrame) return w.stamp < Time::frameCount;
        if (w.kind == WaitKind::Seconds) return w.stamp < Time::frameCount && Time::time + 1e-7 >= w.until;
        return false;
    });
    {
        // Calls added by a call wait for a later frame.
        size_t n = _invokes.size();
        for (size_t i = 0; i < n; ++i) {
            InvokeEntry& e = *_invokes[i];
            if (e.cancelled || e.frame >= Time::frameCount || Time::time + 1e-7 < e.due) continue;
            // Spent before it runs, so inside the call IsInvoking no longer counts it and the same
            // name can be set up anew.
            e.cancelled = true;
            auto owner = e.owner.lock();
            if (!owner || owner->IsDestroyed()) continue;
            // Moved to the stack, so the callable outlives its entry if the call clears the scene.
            auto call = std::move(e.call);
            call();
        }
    }

    // Tweens, then routines waiting for them.
    TweensUpdate(dt);
    // Finished: completed, killed or gone (as TweenFinished tells, without taking a reference each frame).
    ResumeWhere(WaitKind::Tween, WaitKind::Tween, [](const RoutineEntry& e) {
        // The raw pointer is read only when the weak reference says the tween still exists.
        return e.handle.promise().wait.tween.expired() || !e.waitTween || !e.waitTween->IsActive();
    });

    // After the tweens, so late updates see the values they set this frame.
    RunHook(Hook::LateUpdate);
    if (draw) draw();

    // End of frame.
    ResumeWhere(WaitKind::EndOfFrame, WaitKind::EndOfFrame, [](const RoutineEntry&) { return true; });
    ProcessDestroys();
    CompactRoutines();
    _inFrame = false;
    // Put off to the very end, so a reload asked for by a hook does not clear the scene under it.
    if (_loadRequested) Load(nullptr);
}

} // namespace eng
