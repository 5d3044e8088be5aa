// A preferences store kept in a JSON file of integers, e.g. {"Level": 7, "Tutorial": 1}.
//
// The file is read once, at construction, when it exists. Every change is written back at once, atomically:
// the whole store goes to "<path>.tmp" in the same folder, which is flushed to disk and renamed over the
// file, and then the folder itself is flushed; a reader (or a crash at any moment) sees either the old file
// or the new one, never a mix.
//
// A file that cannot be read or is not such an object is moved aside to "<path>.damaged" (or
// "<path>.damaged.1", ".2", ...: an earlier damaged file is never overwritten), one warning names the file
// and the fault, and the store starts empty. When a write fails, one warning says so, the values stay in
// memory and every later change tries again; the warning comes again only after a write has succeeded.
#pragma once

#include <map>
#include <string>

#include "engine/Prefs.h"

namespace eng {

class JsonFilePrefsStore : public PrefsStore {
public:
    explicit JsonFilePrefsStore(std::string path);
    JsonFilePrefsStore(const JsonFilePrefsStore&) = delete;
    JsonFilePrefsStore& operator=(const JsonFilePrefsStore&) = delete;

    int GetInt(const std::string& key, int def = 0) const override;
    void SetInt(const std::string& key, int value) override;
    bool HasKey(const std::string& key) const override;
    void DeleteKey(const std::string& key) override;
    std::map<std::string, int> All() const override { return _values; }

    const std::string& Path() const { return _path; }
    // Whether the values in memory are not yet in the file, because the last write failed.
    bool Unsaved() const { return _unsaved; }

private:
    void Load();
    void Save();

    std::string _path;
    std::map<std::string, int> _values;
    bool _unsaved = false;
    bool _warnedWrite = false;
};

} // namespace eng
