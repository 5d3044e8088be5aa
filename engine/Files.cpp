/*
 * Answers what a path names and reads files whole, either from one mounted content package or from
 * the disk. InPackage decides which: a path at or under the mount's root is looked up in the
 * package alone, with no second try on the disk. Parse turns a block of bytes into a package in
 * steps that rely on the ones before: header, CRC-32, index, then sorted tables of files and
 * folders that Find and IsFolder search. Parts and Joined give paths one normal form, so that
 * lookups and index names compare equal.
 */
#include "engine/Files.h"

#include <algorithm>
#include <array>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace eng::files {

namespace {

// The parts of `path` with "" and "." left out and ".." taking the part before it away; `escaped` is set
// when a ".." would go above the first part.
std::vector<std::string_view> Parts(std::string_view path, bool& escaped) {
    // The views point into the text behind `path`, which must outlive the result. A leading '/'
    // leaves no trace here: "/a/b" and "a/b" give the same parts, so callers that care must look
    // at it themselves.
    std::vector<std::string_view> parts;
    escaped = false;
    std::size_t at = 0;
    // `at` may equal the size, which reads the empty part after a trailing '/' and drops it; with
    // no '/' left, `end` is the size and `at` then goes one past it, which ends the loop.
    while (at <= path.size()) {
        std::size_t end = std::min(path.find('/', at), path.size());
        std::string_view part = path.substr(at, end - at);
        if (part == "..") {
            // The walk goes on after an escape, so "a/../../b" returns just "b" with `escaped`
            // set; the parts mean nothing without looking at the flag.
            if (parts.empty())
                escaped = true;
            else
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    return parts;
}

// Starting at `from` equal to the number of parts gives "", the name of a package's top folder.
std::string Joined(const std::vector<std::string_view>& parts, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += '/';
        out.append(parts[i]);
    }
    return out;
}

struct MountPoint {
    std::string root; // normalised, with its leading '/' when it has one
    std::shared_ptr<const Package> package;
};

// One mount for the whole process, made on first use, so it is ready even for code that runs
// during static initialisation.
MountPoint& Mounted() {
    static MountPoint mount;
    return mount;
}

// The package and the path within it, when `path` is at or under the mount's root.
const Package* InPackage(const std::string& path, std::string& relative) {
    const MountPoint& mount = Mounted();
    if (!mount.package) return nullptr;
    const bool absolute = !path.empty() && path[0] == '/';
    // Parts drops the leading '/', so this test keeps "content/a" from matching the root
    // "/content".
    if (absolute != (!mount.root.empty() && mount.root[0] == '/')) return nullptr;
    bool escaped = false, rootEscaped = false;
    std::vector<std::string_view> parts = Parts(path, escaped);
    std::vector<std::string_view> rootParts = Parts(mount.root, rootEscaped);
    // The length is compared first because std::equal reads as many parts from `parts` as the root
    // has. Whole parts are compared: under "/content", "/content/pool.json" gives "pool.json" and
    // "/content" gives "", while "/contents/a" is outside. "/content/../a" is outside too, since
    // its ".." is resolved before the comparison.
    if (escaped || parts.size() < rootParts.size() ||
        !std::equal(rootParts.begin(), rootParts.end(), parts.begin()))
        return nullptr;
    relative = Joined(parts, rootParts.size());
    // A plain pointer that the mount keeps alive; it must not be held across a call to Mount.
    return mount.package.get();
}

// The caller makes sure that four bytes exist at `at`. Going through unsigned char stops a byte of
// 0x80 or more from being sign-extended over the others; the bytes 01 02 00 00 give 1 + 2 * 256 =
// 513.
std::uint32_t U32(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

std::uint32_t U16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// A name from the index as a message shows it: at most 80 bytes, control characters as '?'.
std::string Shown(std::string_view name) {
    std::string out(name.substr(0, 80));
    // The unsigned comparison leaves the bytes of UTF-8 letters alone; as signed chars they would
    // be negative and count as below 0x20.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return name.size() > 80 ? out + "..." : out;
}

constexpr std::string_view kMagic = "RLPK";
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 20; // magic, version, size, CRC-32, file count
// The version and size fields lie before this point, outside the CRC-32, and Parse checks them on
// their own.
constexpr std::size_t kCheckedFrom = 16; // the CRC-32 covers the file count and everything after it

#ifndef __EMSCRIPTEN__
Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISDIR(mode)) return Kind::Folder;
    if (S_ISFIFO(mode)) return Kind::Fifo;
    if (S_ISSOCK(mode)) return Kind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return Kind::Device;
    return Kind::Other;
}

ReadResult ReadFromDisk(const std::string& path, std::size_t cap) {
    ReadResult result;
    // O_NOCTTY keeps a terminal at this path from becoming the process's controlling one, and
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.status = ReadResult::Status::CannotOpen;
        result.reason = std::strerror(errno);
        return result;
    }
    // Closes the descriptor on every return below, early ones included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        result.status = ReadResult::Status::ReadFailed;
        return result;
    }
    // A folder opens for reading without an error, so it is turned away here and not by open.
    if (!S_ISREG(st.st_mode)) {
        result.status = ReadResult::Status::NotRegular;
        result.kind = KindOfMode(st.st_mode);
        return result;
    }
    if (static_cast<std::size_t>(st.st_size) > cap) {
        result.status = ReadResult::Status::TooLarge;
        result.size = static_cast<std::uint64_t>(st.st_size);
        return result;
    }
    std::string& text = result.bytes;
    // Room for the measured size; `text` is the result's own buffer, so the failures below clear
    // it to keep a partial file from being handed out.
    text.assign(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    // Reads until end of file and does not trust the measured size. A 10-byte file fills its
    // buffer, the buffer grows to 4096 bytes (or cap + 1 if that is less), and the next read
    // returns 0. Growing before the read also means that it is not asked for 0 bytes, which would
    // look like the end.
    while (true) {
        // One byte of room beyond the cap shows a file that grew since it was measured.
        if (got == text.size()) text.resize(std::min(cap + 1, std::max<std::size_t>(text.size() * 2, 4096)));
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        // A signal interrupted the read before it got anything; trying again loses nothing.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result.status = ReadResult::Status::ReadFailed;
            text.clear();
            return result;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        if (got > cap) {
            result.status = ReadResult::Status::Grew;
            text.clear();
            return result;
        }
    }
    // Cuts off the spare room, or the unfilled end when the file shrank after it was measured; a
    // shorter file is still Ok.
    text.resize(got);
    return result;
}
#endif

} // namespace

// Find can go first because Parse refuses a package in which one name is both a file and a folder.
// On the disk every failure of stat counts as Missing, also one caused by a folder that may not be
// searched.
Kind KindOf(const std::string& path) {
    std::string relative;
    if (const Package* package = InPackage(path, relative)) {
        if (package->Find(relative)) return Kind::Regular;
        return package->IsFolder(relative) ? Kind::Folder : Kind::Missing;
    }
#ifdef __EMSCRIPTEN__
    return Kind::Missing;
#else
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? KindOfMode(st.st_mode) : Kind::Missing;
#endif
}

bool Exists(const std::string& path) {
    std::string relative;
    // A package holds no links, so here being there and having a kind are the same.
    if (InPackage(path, relative)) return KindOf(path) != Kind::Missing;
#ifdef __EMSCRIPTEN__
    return false;
#else
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
#endif
}

// Package files give the same statuses as disk files, so callers need not know where a path led. A
// file of exactly `cap` bytes is accepted.
ReadResult Read(const std::string& path, std::size_t cap) {
    std::string relative;
    if (const Package* package = InPackage(path, relative)) {
        ReadResult result;
        if (const std::string_view* bytes = package->Find(relative)) {
            if (bytes->size() > cap) {
                result.status = ReadResult::Status::TooLarge;
                result.size = bytes->size();
            } else {
                // Copied out, so the result stays good after the package is unmounted.
                result.bytes.assign(*bytes);
            }
        } else if (package->IsFolder(relative)) {
            result.status = ReadResult::Status::NotRegular;
            result.kind = Kind::Folder;
        } else {
            result.status = ReadResult::Status::CannotOpen;
            result.reason = "No such file or directory";
        }
        return result;
    }
#ifdef __EMSCRIPTEN__
    ReadResult result;
    result.status = ReadResult::Status::CannotOpen;
    result.reason = "No such file or directory";
    return result;
#else
    return ReadFromDisk(path, cap);
#endif
}

// Plain joining without normalising: ".." and "." stay as they are, and a folder that ends in '/'
// gets no second one, so "/" and "a" give "/a".
std::string Join(std::string_view folder, std::string_view relative) {
    if (folder.empty()) return std::string(relative);
    if (relative.empty()) return std::string(folder);
    std::string out(folder);
    if (out.back() != '/') out += '/';
    out.append(relative);
    return out;
}

std::string Parent(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    // Steps back over a run of slashes, so "a//b" gives "a". When nothing but slashes comes before
    // the name, as in "/a", the parent is "/" and not "", which would make it relative.
    std::size_t end = path.find_last_not_of('/', slash);
    return std::string(path.substr(0, end == std::string_view::npos ? 1 : end + 1));
}

std::string Stem(std::string_view path) {
    std::size_t slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return std::string(name);
    // Searching the name alone keeps a dot in a folder out of it: "v1.2/readme" gives "readme". A
    // dot in first place starts the name and not an extension, so ".config" stays whole, and
    // "a.tar.gz" loses just ".gz".
    std::size_t dot = name.rfind('.');
    return std::string(dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot));
}

std::uint32_t Crc32(std::string_view bytes) {
    // Four bits at a time: a table of 16 entries instead of 256.
    static constexpr std::array<std::uint32_t, 16> kTable = [] {
        std::array<std::uint32_t, 16> t{};
        for (std::uint32_t i = 0; i < 16; ++i) {
            std::uint32_t c = i;
            // Four steps of the bitwise CRC, lowest bit first. For i = 8 three plain shifts lead
            // to 1, and the fourth step gives 0xEDB88320.
            for (int k = 0; k < 4; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // The byte goes into the low eight bits, then two lookups use up its low half and its high
        // half in that order. Empty input skips the loop and gives 0.
        crc ^= static_cast<unsigned char>(ch);
        crc = kTable[crc & 15] ^ (crc >> 4);
        crc = kTable[crc & 15] ^ (crc >> 4);
    }
    return crc ^ 0xFFFFFFFFu;
}

std::shared_ptr<const Package> Package::Parse(std::string bytes, std::string& error) {
    auto package = std::shared_ptr<Package>(new Package());
    package->_bytes = std::move(bytes);
    // The entries of _files will be views into this string, so _bytes must not change or move once
    // they are made.
    std::string_view all = package->_bytes;
    auto fail = [&](std::string text) {
        error = std::move(text);
        return nullptr;
    };
    // The size test comes first so that the header fields below can be read without running off
    // the end.
    if (all.size() < kHeaderBytes || all.substr(0, 4) != kMagic)
        return fail("expected a content package (beginning \"RLPK\"), found " + std::to_string(all.size()) +
                    " bytes of something else");
    if (U32(all, 4) != kVersion)
        return fail("expected a content package of version 1, found version " + std::to_string(U32(all, 4)));
    const std::uint32_t size = U32(all, 8);
    // Tested before the CRC-32, so that a cut download is reported as that and not as damage.
    if (size != all.size())
        return fail("expected " + std::to_string(size) + " bytes, found " + std::to_string(all.size()) +
                    (all.size() < size ? " (the download was cut short)" : ""));
    if (Crc32(all.substr(kCheckedFrom)) != U32(all, 12))
        return fail("expected the bytes it was made with, found damaged ones (its CRC-32 differs)");
    const std::uint32_t count = U32(all, 16);
    std::size_t at = kHeaderBytes;
    std::vector<std::pair<std::string, std::uint32_t>> index;
    for (std::uint32_t i = 0; i < count; ++i) {
        // An entry takes at least 6 bytes, 4 for the size and 2 for the name's length. Testing on
        // every turn makes a wrong `count` end here, before anything past the block is read.
        if (at + 6 > all.size())
            return fail("expected an index of " + std::to_string(count) + " files, found it cut short");
        const std::uint32_t fileSize = U32(all, at), nameLength = U16(all, at + 4);
        at += 6;
        if (at + nameLength > all.size())
            return fail("expected an index of " + std::to_string(count) + " files, found it cut short");
        std::string name(all.substr(at, nameLength));
        at += nameLength;
        bool escaped = false;
        // A name must already be in normal form, because Find normalises what it is asked for: an
        // entry "a//b" could not be found under any spelling.
        const std::string normal = Joined(Parts(name, escaped));
        if (name.empty() || escaped || normal != name || name.find('\0') != std::string::npos)
            return fail("expected file names such as \"levels/01.json\" in its index, found \"" +
                        Shown(name) + "\"");
        index.emplace_back(std::move(name), fileSize);
    }
    std::size_t total = 0;
    for (const auto& entry : index) total += entry.second;
    // `at` now stands just after the index and is at most the size, so the subtraction cannot
    // wrap.
    if (total != all.size() - at)
        return fail("expected " + std::to_string(total) + " bytes of files after its index, found " +
                    std::to_string(all.size() - at));
    // Must run before the sort, as the bytes lie in index order. With `at` at 52 and sizes 5 and
    // 7, the files take bytes 52 to 56 and 57 to 63.
    for (auto& [name, fileSize] : index) {
        package->_files.emplace_back(std::move(name), all.substr(at, fileSize));
        at += fileSize;
    }
    // Find's binary search needs this order, and it puts equal names side by side for the next
    // check.
    std::sort(package->_files.begin(), package->_files.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < package->_files.size(); ++i)
        if (package->_files[i].first == package->_files[i - 1].first)
            return fail("expected each file once in its index, found \"" + package->_files[i].first +
                        "\" twice");
    package->_folders.emplace_back();
    // Adds each leading folder of each name: "levels/a/01.json" gives "levels" and "levels/a". The
    // empty name added above is the top folder, there even when the package has no files.
    for (const auto& file : package->_files)
        for (std::size_t slash = file.first.find('/'); slash != std::string::npos;
             slash = file.first.find('/', slash + 1))
            package->_folders.push_back(file.first.substr(0, slash));
    // Files in one folder add it again and again; std::unique drops equal neighbours, so the sort
    // has to come first.
    std::sort(package->_folders.begin(), package->_folders.end());
    package->_folders.erase(std::unique(package->_folders.begin(), package->_folders.end()),
                            package->_folders.end());
    for (const auto& file : package->_files)
        if (std::binary_search(package->_folders.begin(), package->_folders.end(), file.first))
            return fail("expected \"" + file.first + "\" to be a file or a folder, found it both");
    return package;
}

// The pointer leads into the package's own table and lasts as long as the package does. "" finds
// nothing, as Parse refuses empty names.
const std::string_view* Package::Find(std::string_view relative) const {
    bool escaped = false;
    std::string name = Joined(Parts(relative, escaped));
    if (escaped) return nullptr;
    auto it = std::lower_bound(_files.begin(), _files.end(), name,
                               [](const auto& entry, const std::string& n) { return entry.first < n; });
    // lower_bound stops at the first name not less than the wanted one, which may be a different
    // name or the end.
    return it != _files.end() && it->first == name ? &it->second : nullptr;
}

bool Package::IsFolder(std::string_view relative) const {
    bool escaped = false;
    std::string name = Joined(Parts(relative, escaped));
    return !escaped && std::binary_search(_folders.begin(), _folders.end(), name);
}

// Replaces the earlier mount, as there is one at a time, and gives up its share of the old
// package. The root is kept as given and split at each lookup, so "/content/" works like
// "/content".
void Mount(std::string root, std::shared_ptr<const Package> package) {
    MountPoint& mount = Mounted();
    mount.root = std::move(root);
    mount.package = std::move(package);
}

} // namespace eng::files
