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

} // namespace

JsonFilePrefsStore::JsonFilePrefsStore(std::string path) : _path(std::move(path)) {
    Load();
}

void JsonFilePrefsStore::Load() {
    struct stat st;
    if (::stat(_path.c_str(), &st) != 0) {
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

    std::string text;
    std::string fault;
    if (int err = ReadWhole(_path, text); err != 0) {
        fault = "could not be read (" + Reason(err) + ")";
    } else {
        PrefsJsonResult parsed = ParsePrefsJson(text);
        if (parsed.ok) {
            _values = std::move(parsed.values);
            return;
        }
        fault = "line " + std::to_string(parsed.line) + ": " + parsed.error;
    }
    Log::Warning(_path + ": " + fault + "; " + KeepAside(_path) + " and started empty");
}

void JsonFilePrefsStore::Save() {
    std::string failure = WriteFileAtomically(_path, FormatPrefsJson(_values));
    if (failure.empty()) {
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
