// A preferences store kept in a JSON file of integers, e.g. {"Level": 7, "Tutorial": 1}.
//
// Several processes may share the file. Every read and write of it happens under an exclusive advisory lock
// on "<path>.lock" (see FileLock), so no reader ever sees a write half done and writers take turns. The file
// is read once, at construction, when it exists. Every change is written back at once, atomically (see
// WriteFileAtomically) and merged: under the lock the file is read again, and only the keys this store has
// set or deleted since its last write are put over what the file holds, so a key written by another process
// meanwhile is never lost. A store that is a symbolic link is written through to the file it leads to.
//
// A file that is a JSON object with some bad values (see PrefsJson.h) keeps its good keys: the bad ones are
// set aside, one warning names them, a copy of the file is kept as "<path>.damaged" (or ".damaged.1", ...:
// an earlier damaged file is never overwritten) and the file is written again without them. A file that
// cannot be read at all, or is not such an object, is moved aside whole to that name, one warning names
// the file and the fault, and the store starts empty. When a write fails, one warning says so, the values
// stay in memory and every later change tries again; the warning comes again only after a write has
// succeeded.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/Prefs.h"

namespace eng {

class JsonFilePrefsStore : public PersistedPrefsStore {
public:
    // A larger file is not read: it is moved aside as damaged.
    static constexpr uint64_t kMaxPrefsFileBytes = uint64_t{1} << 20;

    explicit JsonFilePrefsStore(std::string path);
    JsonFilePrefsStore(const JsonFilePrefsStore&) = delete;
    JsonFilePrefsStore& operator=(const JsonFilePrefsStore&) = delete;

    const std::string& Path() const { return _path; }

private:
    void Load();
    void Save() override;
    // Under the lock: what the file at `target` holds now, salvaged or set aside as Load does. Returns false
    // when it cannot be read (the reason in `failure`).
    bool ReadCurrent(const std::string& target, std::map<std::string, int>& values, std::string& failure);

    std::string _path;
    bool _warnedWrite = false;
    // The text of the file whose bad values were last set aside (so that it is copied and told once), and
    // whether the file is to be written again without them.
    std::string _setAsideText;
    bool _rewrite = false;
};

} // namespace eng
