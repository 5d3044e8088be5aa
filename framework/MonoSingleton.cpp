/*
 * Finds, caches and initializes a scene's singleton for MonoSingleton::Instance.
 */
#include "framework/MonoSingleton.h"

MonoSingletonBase* MonoSingletonBase::Lookup(eng::Ref<MonoSingletonBase>& cache, eng::Scene* scene,
                                             Finder find) {
    cache.Reset();
    if (!scene) return nullptr;
    MonoSingletonBase* found = find(*scene);
    if (!found) return nullptr;
    // Cached before Initialize runs, so an Instance call made inside it can return this object.
    cache = eng::MakeRef(found);
    if (!found->initialized) {
        found->Initialize();
        found->initialized = true;
    }
    return found;
}
