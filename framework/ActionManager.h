// The action bus: integer action ids mapped to ordered lists of parameterless listeners.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/Function.h"
#include "framework/MonoSingleton.h"

namespace Managers {

class ActionManager : public MonoSingleton<ActionManager> {
public:
    // A parameterless callback bound to one object and one of its operations. Two are equal when they bind
    // the same object and the same operation. A callback bound to a component does nothing once it is
    // destroyed.
    class ActionDelegate {
    public:
        ActionDelegate() = default;
        template <class T>
        static ActionDelegate Bind(T* object, void (T::*method)()) {
            ActionDelegate d;
            d._object = object;
            d._method =
                std::string(reinterpret_cast<const char*>(&method), sizeof(method)) + typeid(T).name();
            if constexpr (std::is_base_of_v<eng::Component, T>) {
                std::weak_ptr<eng::Component> alive = object->weak_from_this();
                d._call = [object, method, alive] {
                    auto c = alive.lock();
                    if (c && !c->IsDestroyed()) (object->*method)();
                };
            } else {
                d._call = [object, method] { (object->*method)(); };
            }
            return d;
        }
        void operator()() const {
            if (_call) _call();
        }
        bool operator==(const ActionDelegate& o) const {
            return _object == o._object && _method == o._method;
        }

    private:
        const void* _object = nullptr;
        std::string _method;
        eng::Function<void()> _call;
    };

    // The listener list of one id.
    class ListenerObject {
    public:
        void ProcessDelegates() const;
        void AddListener(const ActionDelegate& d) { _thisActionDelegate.push_back(d); }
        void RemoveListener(const ActionDelegate& d);
        size_t Count() const { return _thisActionDelegate.size(); }

    private:
        std::vector<ActionDelegate> _thisActionDelegate;
    };

    void TriggerAction(int action);
    void AddAction(int action, const ActionDelegate& newAction);
    template <class T>
    void AddAction(int action, T* object, void (T::*method)()) {
        AddAction(action, ActionDelegate::Bind(object, method));
    }
    void RemoveListener(int triggerName, const ActionDelegate& processToRemove);
    void ClearListeners() { _actionListeners.clear(); }
    size_t ListenerCount(int action) const;

    // Observer of every raise (whether or not it has listeners), for reports and tools.
    static inline eng::Function<void(int)> observer;

    // Hands out the next id of the process; the first call returns 0.
    static int GetTriggerIndex();
    static int LastTriggerIndex() { return _lastTriggerIndex; }

private:
    std::map<int, ListenerObject> _actionListeners;
    static inline int _lastTriggerIndex = -1;
};

} // namespace Managers
