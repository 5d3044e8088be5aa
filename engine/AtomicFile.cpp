#include "engine/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

std::string BaseOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr const char* kTemporarySuffix = ".tmp.";
constexpr size_t kRandomLetters = 6; // the XXXXXX of mkstemp

// The permissions a new file gets from the process's umask (read without changing it for good).
mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string ResolveWriteTarget(const std::string& path, std::string& error) {
    error.clear();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        error = errno == ENOENT ? "it is a link to a missing file"
                                : "its link cannot be followed (" + Reason(errno) + ")";
        return "";
    }
    return resolved;
}

std::string WriteFileAtomically(const std::string& path, const std::string& text) {
    std::string error;
    const std::string target = ResolveWriteTarget(path, error);
    if (target.empty()) return error;

    struct stat existing;
    bool exists = ::stat(target.c_str(), &existing) == 0;
    // Never replace a folder or a device (e.g. /dev/null given as the file) with a regular file.
    if (exists && !S_ISREG(existing.st_mode)) return "it is not a regular file";

    // A fresh name, created with O_EXCL: whatever stands at a name already (a planted link included) makes
    // mkstemp try another, so nothing but the new file is ever written.
    std::string tmp = target + kTemporarySuffix + std::string(kRandomLetters, 'X');
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return Reason(errno);
    int err = 0;
    // The new file gets the permissions of the one it replaces, or those of any new file.
    if (::fchmod(fd, exists ? (existing.st_mode & 07777) : NewFileMode()) != 0) err = errno;
    if (err == 0 && !WriteAll(fd, text)) err = errno ? errno : EIO;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno ? errno : EIO;
    if (err == 0 && std::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return Reason(err);
    }

    // Flush the folder so that the rename itself survives a power cut.
    int dir = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        int rc = ::fsync(dir);
        int dirErr = errno;
        ::close(dir);
        // EINVAL: the file system does not flush folders; there is nothing more to do.
        if (rc != 0 && dirErr != EINVAL) return "the folder could not be flushed (" + Reason(dirErr) + ")";
    }
    return "";
}

void RemoveLeftoverTemporaries(const std::string& target) {
    const std::string prefix = BaseOf(target) + kTemporarySuffix;
    DIR* dir = ::opendir(FolderOf(target).c_str());
    if (dir == nullptr) return;
    const int dirFd = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() == prefix.size() + kRandomLetters && name.compare(0, prefix.size(), prefix) == 0)
            ::unlinkat(dirFd, name.c_str(), 0); // removes a link itself, never what it leads to
    }
    ::closedir(dir);
}

FileLock::FileLock(const std::string& target, Mode mode) {
    const std::string name = target + ".lock";
    _fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
    if (_fd < 0) return;
    struct stat st;
    // Only a regular file serves as the lock: a FIFO or device planted at the name is left alone.
    if (::fstat(_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(_fd);
        _fd = -1;
        return;
    }
    int rc;
    do {
        rc = ::flock(_fd, mode == Mode::Exclusive ? LOCK_EX : LOCK_SH);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(_fd);
        _fd = -1;
    }
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock.
    if (_fd >= 0) ::close(_fd);
}

} // namespace eng
