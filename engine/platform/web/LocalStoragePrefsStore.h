// A preferences store kept in the browser's localStorage: one key ("roadlink.prefs") holding the whole store
// as a JSON object of integers, e.g. {"Level": 7, "Tutorial": 1}.
//
// The value is read once, at construction. Every change writes the whole store back under the key. A value
// that is not such an object is kept aside under "<key>.damaged" (or "<key>.damaged.1", ".2", ...: an earlier
// damaged value is never overwritten), one warning names the key and the fault, and the store starts empty.
// When the browser refuses a write, one warning says so, the values stay in memory and every later change
// tries again; the warning comes again only after a write has succeeded.
#pragma once

#include <map>
#include <string>

#include "engine/Prefs.h"

namespace eng::platform {

class LocalStoragePrefsStore : public PersistedPrefsStore {
public:
    static constexpr const char* kDefaultKey = "roadlink.prefs";

    explicit LocalStoragePrefsStore(std::string key = kDefaultKey);
    LocalStoragePrefsStore(const LocalStoragePrefsStore&) = delete;
    LocalStoragePrefsStore& operator=(const LocalStoragePrefsStore&) = delete;

    const std::string& StorageKey() const { return _key; }

private:
    void Load();
    void Save() override;

    std::string _key;
    bool _warnedWrite = false;
};

} // namespace eng::platform
