// Base of every component that exists once per scene: `Instance` finds the scene's object of the type on
// first use (and again once the cached one has been destroyed) and runs its `Initialize` once.
#pragma once

#include "engine/Object.h"
#include "engine/Scene.h"

template <class T>
class MonoSingleton : public eng::Component {
public:
    static T* Instance() {
        eng::Scene* scene = eng::Scene::CurrentPtr();
        if (T* cached = _instance.Get())
            if (cached->Object().OwnerScene() == scene) return cached;
        _instance.Reset();
        if (!scene) return nullptr;
        T* found = scene->FindObjectOfType<T>();
        if (!found) return nullptr;
        _instance = eng::MakeRef(found);
        if (!found->initialized) {
            found->Initialize();
            found->initialized = true;
        }
        return found;
    }

protected:
    virtual void Initialize() {}
    bool initialized = false;

private:
    static inline eng::Ref<T> _instance;
};
