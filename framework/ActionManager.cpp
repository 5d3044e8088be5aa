#include "framework/ActionManager.h"

#include <algorithm>

namespace Managers {

void ActionManager::ListenerObject::ProcessDelegates() const {
    // A snapshot: listeners added or removed while it runs take effect from the next raise.
    const std::vector<ActionDelegate> snapshot = _thisActionDelegate;
    for (const ActionDelegate& d : snapshot) d();
}

void ActionManager::ListenerObject::RemoveListener(const ActionDelegate& d) {
    auto it = std::find(_thisActionDelegate.rbegin(), _thisActionDelegate.rend(), d);
    if (it != _thisActionDelegate.rend()) _thisActionDelegate.erase(std::next(it).base());
}

void ActionManager::TriggerAction(int action) {
    if (observer) observer(action);
    auto it = _actionListeners.find(action);
    if (it == _actionListeners.end() || it->second.Count() == 0) return;
    // Copy: a listener may add the first listener of another id, which must not invalidate this one.
    ListenerObject listeners = it->second;
    listeners.ProcessDelegates();
}

void ActionManager::AddAction(int action, const ActionDelegate& newAction) {
    _actionListeners[action].AddListener(newAction);
}

void ActionManager::RemoveListener(int triggerName, const ActionDelegate& processToRemove) {
    auto it = _actionListeners.find(triggerName);
    if (it != _actionListeners.end()) it->second.RemoveListener(processToRemove);
}

size_t ActionManager::ListenerCount(int action) const {
    auto it = _actionListeners.find(action);
    return it == _actionListeners.end() ? 0 : it->second.Count();
}

int ActionManager::GetTriggerIndex() {
    return ++_lastTriggerIndex;
}

} // namespace Managers
