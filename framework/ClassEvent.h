// A class-level event: a list of callbacks of one signature that outlives scene loads. Listeners add and
// remove themselves, identified by (object, operation); a raise calls the listeners present when it began, in
// the order of subscription. A listener bound to a component is skipped once that component has been
// destroyed.
#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Function.h"
#include "engine/Object.h"

template <class... Args>
class ClassEvent {
public:
    template <class T>
    void Add(T* object, void (T::*method)(Args...)) {
        eng::Function<void(Args...)> call;
        if constexpr (std::is_base_of_v<eng::Component, T>) {
            std::weak_ptr<eng::Component> alive = object->weak_from_this();
            call = [object, method, alive](Args... a) {
                auto c = alive.lock();
                if (c && !c->IsDestroyed()) (object->*method)(a...);
            };
        } else {
            call = [object, method](Args... a) { (object->*method)(a...); };
        }
        AddListener(object, Key(method), std::move(call));
    }

    // Removes the last subscription of (object, method), if any.
    template <class T>
    void Remove(T* object, void (T::*method)(Args...)) {
        RemoveListener(object, Key(method));
    }

    void Raise(Args... args) const {
        if (_listeners.empty()) return;
        const std::vector<Listener> snapshot = _listeners;
        for (const Listener& l : snapshot) l.call(args...);
    }

    size_t Count() const { return _listeners.size(); }
    void Clear() { _listeners.clear(); }

private:
    struct Listener {
        const void* object = nullptr;
        std::string method;
        eng::Function<void(Args...)> call;
    };
    // What Add and Remove do beyond binding the call: one copy for each signature, not for each listener
    // type.
    void AddListener(const void* object, std::string method, eng::Function<void(Args...)> call) {
        _listeners.push_back(Listener{object, std::move(method), std::move(call)});
    }
    void RemoveListener(const void* object, const std::string& method) {
        for (auto it = _listeners.rbegin(); it != _listeners.rend(); ++it)
            if (it->object == object && it->method == method) {
                _listeners.erase(std::next(it).base());
                return;
            }
    }
    template <class M>
    static std::string Key(M method) {
        return std::string(reinterpret_cast<const char*>(&method), sizeof(method)) + typeid(M).name();
    }
    std::vector<Listener> _listeners;
};
