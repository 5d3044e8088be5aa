// Base of every component that exists once per scene: `Instance` finds the scene's object of the type on
// first use (and again once the cached one has been destroyed) and runs its `Initialize` once.
#pragma once

#include "engine/Object.h"
#include "engine/Scene.h"

// What `Instance` does beyond returning the cached object is the same for every type: it lives in one
// function, given the type's search of the scene.
class MonoSingletonBase : public eng::Component {
protected:
    virtual void Initialize() {}
    bool initialized = false;

    using Finder = MonoSingletonBase* (*)(const eng::Scene&);
    // Searches `scene` with `find`, caches what it finds in `cache` and initializes it once; null when the
    // scene has none (or there is no scene).
    static MonoSingletonBase* Lookup(eng::Ref<MonoSingletonBase>& cache, eng::Scene* scene, Finder find);
};

template <class T>
class MonoSingleton : public MonoSingletonBase {
public:
    static T* Instance() {
        eng::Scene* scene = eng::Scene::CurrentPtr();
        if (MonoSingletonBase* cached = _instance.Get())
            if (cached->Object().OwnerScene() == scene) return static_cast<T*>(cached);
        return static_cast<T*>(Lookup(_instance, scene, &Find));
    }

private:
    static MonoSingletonBase* Find(const eng::Scene& scene) { return scene.FindObjectOfType<T>(); }
    static inline eng::Ref<MonoSingletonBase> _instance;
};
