#include "engine/platform/web/LocalStoragePrefsStore.h"

#include "engine/Log.h"
#include "engine/PrefsJson.h"
#include "engine/platform/web/BrowserStorage.h"

namespace eng::platform {

namespace {

std::string Quoted(const std::string& key) {
    std::string out;
    AppendJsonString(out, key);
    return out;
}

// Moves the value under `key` to the first free key of "<key>.damaged", "<key>.damaged.1", ... and says what
// became of it, for the warning.
std::string KeepAside(const std::string& key, const std::string& text) {
    for (int n = 0;; ++n) {
        std::string dest = key + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        if (BrowserStorage::Has(dest)) continue;
        if (!BrowserStorage::Set(dest, text))
            return "could not keep the damaged value aside (storage refused it)";
        BrowserStorage::Remove(key);
        return "kept the damaged value as " + Quoted(dest);
    }
}

// Stores a copy of `text` under the first free key of "<key>.damaged", ..., leaving `key` in place.
std::string KeepCopy(const std::string& key, const std::string& text) {
    for (int n = 0;; ++n) {
        std::string dest = key + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        if (BrowserStorage::Has(dest)) continue;
        if (!BrowserStorage::Set(dest, text)) return "could not keep a copy (storage refused it)";
        return "a copy as " + Quoted(dest);
    }
}

} // namespace

LocalStoragePrefsStore::LocalStoragePrefsStore(std::string key) : _key(std::move(key)) {
    Load();
}

void LocalStoragePrefsStore::Load() {
    std::string text;
    if (!BrowserStorage::Get(_key, text)) return; // nothing stored yet (or no storage): an empty store
    PrefsJsonResult parsed = ParsePrefsJson(text);
    if (parsed.ok) {
        _values = std::move(parsed.values);
        if (parsed.setAside.empty()) return;
        // Some values were bad: the good ones stay, the bad ones are set aside with a copy of the whole text.
        std::string warning = "localStorage " + Quoted(_key) + ": ";
        for (const std::string& fault : parsed.faults) warning += fault + "; ";
        warning += "set aside";
        for (size_t i = 0; i < parsed.setAside.size(); ++i)
            warning += (i == 0 ? " " : ", ") + Quoted(parsed.setAside[i]);
        warning += ", kept the other keys and " + KeepCopy(_key, text);
        Log::Warning(warning);
        BrowserStorage::Set(_key, FormatPrefsJson(_values));
        return;
    }
    Log::Warning("localStorage " + Quoted(_key) + ": line " + std::to_string(parsed.line) + ": " +
                 parsed.error + "; " + KeepAside(_key, text) + " and started empty");
}

void LocalStoragePrefsStore::Save() {
    if (BrowserStorage::Set(_key, FormatPrefsJson(_values))) {
        _unsaved = false;
        _warnedWrite = false;
        return;
    }
    _unsaved = true;
    if (_warnedWrite) return;
    _warnedWrite = true;
    Log::Warning("localStorage " + Quoted(_key) +
                 ": the browser refused to store the preferences; the values are kept in memory");
}

} // namespace eng::platform
