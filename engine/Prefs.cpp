/*
 * Implements the in-memory store, the value handling shared by stores that write themselves back,
 * and the process-wide facade. Facade calls go through State to the current store, and its SetInt
 * alone then notifies listeners. A persisted store updates _values and _changed first and then
 * calls Save, which derived classes supply.
 */
#include "engine/Prefs.h"

namespace eng {

int MemoryPrefsStore::GetInt(const std::string& key, int def) const {
    auto it = _values.find(key);
    return it == _values.end() ? def : it->second;
}

void MemoryPrefsStore::SetInt(const std::string& key, int value) {
    _values[key] = value;
}
bool MemoryPrefsStore::HasKey(const std::string& key) const {
    return _values.count(key) != 0;
}
void MemoryPrefsStore::DeleteKey(const std::string& key) {
    _values.erase(key);
}

namespace {
struct PrefsState {
    std::shared_ptr<PrefsStore> store = std::make_shared<MemoryPrefsStore>();
    std::map<int, Prefs::Listener> listeners;
    int nextId = 1;
};
PrefsState& State() {
    static PrefsState s;
    return s;
}
} // namespace

void Prefs::Use(std::shared_ptr<PrefsStore> store) {
    State().store = store ? std::move(store) : std::make_shared<MemoryPrefsStore>();
}

PrefsStore& Prefs::Store() {
    return *State().store;
}
int Prefs::GetInt(const std::string& key, int def) {
    return Store().GetInt(key, def);
}
bool Prefs::HasKey(const std::string& key) {
    return Store().HasKey(key);
}

void Prefs::SetInt(const std::string& key, int value) {
    // Hold the store so that a listener calling Use cannot destroy it under this call.
    std::shared_ptr<PrefsStore> store = State().store;
    // Must be worked out before the write. HasKey makes a new key set to 0 count as a change,
    // though a missing key also reads 0.
    bool changed = !store->HasKey(key) || store->GetInt(key) != value;
    store->SetInt(key, value);
    if (!changed) return;
    // Copy so that a listener may add or remove listeners.
    auto listeners = State().listeners;
    for (auto& [id, listener] : listeners) listener(key, value);
}

int Prefs::OnChanged(Listener listener) {
    PrefsState& s = State();
    // Ids count up from 1 and are not reused, so a stale id removes nobody.
    int id = s.nextId++;
    s.listeners[id] = std::move(listener);
    return id;
}

void Prefs::RemoveOnChanged(int id) {
    State().listeners.erase(id);
}

int PersistedPrefsStore::GetInt(const std::string& key, int def) const {
    auto it = _values.find(key);
    return it == _values.end() ? def : it->second;
}

void PersistedPrefsStore::SetInt(const std::string& key, int value) {
    auto it = _values.find(key);
    // While unsaved, even an equal value goes on to Save, to retry the failed write.
    if (it != _values.end() && it->second == value && !_unsaved) return;
    _values[key] = value;
    _changed[key] = value;
    Save();
}

bool PersistedPrefsStore::HasKey(const std::string& key) const {
    return _values.count(key) != 0;
}

void PersistedPrefsStore::DeleteKey(const std::string& key) {
    if (_values.erase(key) == 0 && !_unsaved) return;
    // The empty entry records the deletion, so a merging store removes the key instead of keeping
    // the stored value.
    _changed[key] = std::nullopt;
    Save();
}

} // namespace eng
