#include "engine/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace eng {

namespace {

std::string Reason(int err) {
    return std::strerror(err);
}

std::string FolderOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

std::string WriteFileAtomically(const std::string& path, const std::string& text) {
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

} // namespace eng
