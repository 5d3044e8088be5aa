// Writing a whole file so that a reader (or the next start after a crash or power cut) finds either the old
// contents or the new ones, never a part; and an advisory lock that serialises the processes sharing a file.
#pragma once

#include <string>

namespace eng {

// The file that writing `path` replaces: `path` itself, or, when `path` is a symbolic link, the file it
// leads to (written through, so the link stays a link). Empty, with `error` set, when `path` is a link
// that leads nowhere.
std::string ResolveWriteTarget(const std::string& path, std::string& error);

// Writes `text` to a new temporary file beside the target, "<name>.tmp.XXXXXX", created exclusively (a file
// or link already at that name is never opened, let alone followed), flushes it to disk, renames it over the
// target and flushes the folder. A link at `path` is written through (see ResolveWriteTarget). The new file
// keeps the permissions of the one it replaces; a folder or device is never replaced. Returns an empty
// string on success, otherwise the reason; the temporary file is removed whenever the write fails.
std::string WriteFileAtomically(const std::string& path, const std::string& text);

// Removes temporary files "<name>.tmp.XXXXXX" of `target` left by writers that were killed mid-write. Only
// safe while holding the exclusive FileLock of `target`, which every writer of it holds while writing.
void RemoveLeftoverTemporaries(const std::string& target);

// An advisory lock (flock) on "<target>.lock", a file beside the target that is created when missing and
// never removed (removing it would let two processes lock two different files). Blocks until the lock is
// held. When the lock file cannot be made (a read-only folder), the lock is not held and `Held` says so;
// the caller goes on without it.
class FileLock {
public:
    enum class Mode { Shared, Exclusive };
    FileLock(const std::string& target, Mode mode);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool Held() const { return _fd >= 0; }

private:
    int _fd = -1;
};

} // namespace eng
