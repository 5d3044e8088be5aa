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

class JsonFilePrefsStore : public PersistedPrefsStore {
public:
    explicit JsonFilePrefsStore(std::string path);
    JsonFilePrefsStore(const JsonFilePrefsStore&) = delete;
    JsonFilePrefsStore& operator=(const JsonFilePrefsStore&) = delete;

    const std::string& Path() const { return _path; }

private:
    void Load();
    void Save() override;

    std::string _path;
    bool _warnedWrite = false;
};

} // namespace eng
