#include "engine/PrefsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/PrefsJson.h"

namespace eng {

namespace {

std::string Reason(int err) {
    return std::strerror(err != 0 ? err : EIO);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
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

// Writes `text` to "<path>.tmp", flushes it to disk, renames it over `path` and flushes the folder.
// Returns an empty string on success, otherwise the reason of the failure; the temporary file is removed
// whenever the write does not complete.
std::string WriteAtomically(const std::string& path, const std::string& text) {
    struct stat target;
    bool exists = ::stat(path.c_str(), &target) == 0;
    // Never replace a folder or a device (e.g. /dev/null given as the file) with a regular file.
    if (exists && !S_ISREG(target.st_mode)) return "it is not a regular file";

    std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return Reason(errno);
    int err = 0;
    // The new file gets the permissions of the one it replaces.
    if (exists && ::fchmod(::fileno(f), target.st_mode & 07777) != 0) err = errno;
    if (err == 0 && std::fwrite(text.data(), 1, text.size(), f) != text.size()) err = errno ? errno : EIO;
    if (err == 0 && std::fflush(f) != 0) err = errno;
    if (err == 0 && ::fsync(::fileno(f)) != 0) err = errno;
    if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
    if (err == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return Reason(err);
    }

    // Flush the folder so that the rename itself survives a power cut.
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        int rc = ::fsync(dir);
        int dirErr = errno;
        ::close(dir);
        // EINVAL: the file system does not flush folders; there is nothing more to do.
        if (rc != 0 && dirErr != EINVAL) return "the folder could not be flushed (" + Reason(dirErr) + ")";
    }
    return "";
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
    std::string failure = WriteAtomically(_path, FormatPrefsJson(_values));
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
