// The preferences store: text keys mapped to 32-bit integers; a missing key reads 0 (or the default given).
//
// `PrefsStore` is the interface, `MemoryPrefsStore` keeps the values in memory only, and `Prefs` is the
// process-wide facade the game reads and writes through. The file-backed store is in engine/PrefsFile.h.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/Function.h"

namespace eng {

class PrefsStore {
public:
    virtual ~PrefsStore() = default;

    virtual int GetInt(const std::string& key, int def = 0) const = 0;
    virtual void SetInt(const std::string& key, int value) = 0;
    virtual bool HasKey(const std::string& key) const = 0;
    virtual void DeleteKey(const std::string& key) = 0;
    // Every key and its value, in key order.
    virtual std::map<std::string, int> All() const = 0;
};

// A store that keeps its values in memory and writes all of them back on every change (a file, browser
// storage). A write that fails leaves the values in memory, marked unsaved, and the next change tries again.
class PersistedPrefsStore : public PrefsStore {
public:
    int GetInt(const std::string& key, int def = 0) const override;
    void SetInt(const std::string& key, int value) override;
    bool HasKey(const std::string& key) const override;
    void DeleteKey(const std::string& key) override;
    std::map<std::string, int> All() const override { return _values; }
    // Whether the values in memory are not yet stored, because the last write failed.
    bool Unsaved() const { return _unsaved; }

protected:
    // Writes every value; on failure sets _unsaved (and warns once).
    virtual void Save() = 0;

    std::map<std::string, int> _values;
    // The keys set (a value) or deleted (none) since the last successful write, for stores that merge
    // their changes into what other processes wrote; a store clears it once its write succeeds.
    std::map<std::string, std::optional<int>> _changed;
    bool _unsaved = false;
};

class MemoryPrefsStore : public PrefsStore {
public:
    MemoryPrefsStore() = default;
    explicit MemoryPrefsStore(std::map<std::string, int> values) : _values(std::move(values)) {}

    int GetInt(const std::string& key, int def = 0) const override;
    void SetInt(const std::string& key, int value) override;
    bool HasKey(const std::string& key) const override;
    void DeleteKey(const std::string& key) override;
    std::map<std::string, int> All() const override { return _values; }

private:
    std::map<std::string, int> _values;
};

// The store in use by the process. Until `Use` is called it is an empty in-memory store.
class Prefs {
public:
    using Listener = eng::Function<void(const std::string& key, int value)>;

    // Makes `store` the store in use; null puts a fresh empty in-memory store in its place.
    static void Use(std::shared_ptr<PrefsStore> store);
    static PrefsStore& Store();

    static int GetInt(const std::string& key, int def = 0);
    // Writes through to the store, then tells the listeners when the store changed (a new key or a
    // different value); writing the value a key already holds tells nobody.
    static void SetInt(const std::string& key, int value);
    static bool HasKey(const std::string& key);

    // Listeners of changes made through `SetInt`. Returns an id for RemoveOnChanged.
    static int OnChanged(Listener listener);
    static void RemoveOnChanged(int id);
};

} // namespace eng
