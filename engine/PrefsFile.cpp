#include "engine/PrefsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "engine/PrefsJson.h"

namespace eng {

namespace {

std::string Reason(int err) {
    return std::strerror(err != 0 ? err : EIO);
}

// Reads the whole of a regular file into `text`; returns 0 or the errno of the failure.
int ReadWhole(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    char buf[4096];
    int err = 0;
    while (true) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) err = errno;
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return err;
}

// Renames the file at `path` to the first free name of "<path>.damaged", "<path>.damaged.1", ... and says
// what became of it, for the warning.
std::string KeepAside(const std::string& path) {
    for (int n = 0;; ++n) {
        std::string dest = path + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        struct stat st;
        if (::lstat(dest.c_str(), &st) == 0) continue;
        if (errno != ENOENT || std::rename(path.c_str(), dest.c_str()) != 0) {
            return "could not move the damaged file aside (" + Reason(errno) + ")";
        }
        return "kept the damaged file as " + dest;
    }
}

// Writes `text` to the first free name of "<path>.damaged", "<path>.damaged.1", ..., never over a file or
// through a link that is there, and says what became of it.
std::string KeepCopy(const std::string& path, const std::string& text) {
    for (int n = 0;; ++n) {
        std::string dest = path + ".damaged" + (n == 0 ? "" : "." + std::to_string(n));
        int fd = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return "could not keep a copy of the file (" + Reason(errno) + ")";
        size_t done = 0;
        int err = 0;
        while (done < text.size()) {
            ssize_t w = ::write(fd, text.data() + done, text.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                err = errno ? errno : EIO;
                break;
            }
            done += static_cast<size_t>(w);
        }
        if (err == 0 && ::fsync(fd) != 0) err = errno;
        ::close(fd);
        if (err != 0) {
            ::unlink(dest.c_str());
            return "could not keep a copy of the file (" + Reason(err) + ")";
        }
        return "a copy of the file as " + dest;
    }
}

std::string QuotedKey(const std::string& key) {
    std::string out;
    AppendJsonString(out, key);
    return out;
}

} // namespace

JsonFilePrefsStore::JsonFilePrefsStore(std::string path) : _path(std::move(path)) {
    Load();
}

bool JsonFilePrefsStore::ReadCurrent(const std::string& target, std::map<std::string, int>& values,
                                     std::string& failure) {
    values.clear();
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        // No file (or no folder) yet: nothing stored.
        if (errno == ENOENT || errno == ENOTDIR) return true;
        failure = "could not be read (" + Reason(errno) + ")";
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = "it is not a regular file";
        return false;
    }

    std::string text;
    std::string fault;
    if (static_cast<uint64_t>(st.st_size) > kMaxPrefsFileBytes) {
        // Far beyond any store the game writes: not read, but kept aside whole.
        fault = "is " + std::to_string(st.st_size) + " bytes, larger than the " +
                std::to_string(kMaxPrefsFileBytes) + " bytes (1 MB) a preferences file may hold";
    } else if (int err = ReadWhole(target, text); err != 0) {
        fault = "could not be read (" + Reason(err) + ")";
    } else {
        PrefsJsonResult parsed = ParsePrefsJson(text);
        if (parsed.ok) {
            values = std::move(parsed.values);
            // Some values were bad: keep the good ones, and the file as it was beside it, once per content.
            if (!parsed.setAside.empty() && text != _setAsideText) {
                _setAsideText = text;
                std::string warning = _path + ": ";
                for (const std::string& f : parsed.faults) warning += f + "; ";
                warning += "set aside";
                for (size_t i = 0; i < parsed.setAside.size(); ++i)
                    warning += (i == 0 ? " " : ", ") + QuotedKey(parsed.setAside[i]);
                warning += ", kept the other keys and " + KeepCopy(target, text);
                Log::Warning(warning);
                _rewrite = true;
            }
            return true;
        }
        fault = "line " + std::to_string(parsed.line) + ": " + parsed.error;
    }
    Log::Warning(_path + ": " + fault + "; " + KeepAside(target) + " and started empty");
    return true;
}

void JsonFilePrefsStore::Load() {
    std::string error;
    const std::string target = ResolveWriteTarget(_path, error);
    // A link that leads nowhere holds nothing yet; the first change says why it cannot be saved.
    if (target.empty()) return;
    struct stat st;
    if (::stat(target.c_str(), &st) != 0) {
        // No file (or no folder) yet: an empty store; the first change creates the file.
        if (errno == ENOENT || errno == ENOTDIR) return;
        Log::Warning(_path + ": could not be read (" + Reason(errno) + "); started empty");
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        // Not ours to move or replace: the store stays in memory, and saving says nothing more.
        Log::Warning(_path + ": is not a regular file; started empty and the values will not be saved");
        _warnedWrite = true;
        return;
    }

    // Read under the writers' lock: a write under way is either finished or not begun.
    FileLock lock(target, FileLock::Mode::Exclusive);
    std::string failure;
    _rewrite = false;
    if (!ReadCurrent(target, _values, failure)) {
        Log::Warning(_path + ": " + failure + "; started empty");
        return;
    }
    // Bad values were set aside: the file is written again with the good ones only.
    if (_rewrite) {
        _rewrite = false;
        if (WriteFileAtomically(target, FormatPrefsJson(_values)).empty()) _setAsideText.clear();
    }
}

void JsonFilePrefsStore::Save() {
    std::string failure;
    const std::string target = ResolveWriteTarget(_path, failure);
    struct stat st;
    // A folder or device in place of the file is never replaced, nor given a lock beside it.
    if (!target.empty() && ::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        failure = "it is not a regular file";
    if (failure.empty()) {
        FileLock lock(target, FileLock::Mode::Exclusive);
        // What other processes stored meanwhile stays; only this store's own changes go over it.
        std::map<std::string, int> merged;
        if (ReadCurrent(target, merged, failure)) {
            for (const auto& [key, value] : _changed) {
                if (value)
                    merged[key] = *value;
                else
                    merged.erase(key);
            }
            failure = WriteFileAtomically(target, FormatPrefsJson(merged));
            if (lock.Held()) RemoveLeftoverTemporaries(target);
        }
        _rewrite = false;
    }
    if (failure.empty()) {
        _changed.clear();
        _setAsideText.clear();
        _unsaved = false;
        _warnedWrite = false;
        return;
    }
    _unsaved = true;
    if (_warnedWrite) return;
    _warnedWrite = true;
    Log::Warning(_path + ": could not save the preferences (" + failure + "); the values are kept in memory");
}

} // namespace eng
