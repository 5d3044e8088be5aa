// How the game finds and reads its files: from the disk, or from a content package held in memory (the web
// page downloads one and hands its bytes over; the web build has no file system). Paths are text with '/'
// between their parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace eng::files {

// What a path names.
enum class Kind { Missing, Regular, Folder, Fifo, Socket, Device, Other };

// What is at `path`, links followed (a link to nothing is Missing).
Kind KindOf(const std::string& path);
// Whether anything is at `path`, a link itself counting (a link to nothing is there, and fails to open).
bool Exists(const std::string& path);

struct ReadResult {
    enum class Status { Ok, CannotOpen, NotRegular, TooLarge, Grew, ReadFailed };
    Status status = Status::Ok;
    std::string bytes;       // the whole file, when Ok
    Kind kind = Kind::Other; // NotRegular: what the path names instead
    std::uint64_t size = 0;  // TooLarge: the file's size
    std::string reason;      // CannotOpen: the system's reason ("No such file or directory")
    bool Ok() const { return status == Status::Ok; }
};

// Reads a regular file of at most `cap` bytes whole; anything else is refused before a byte of it is read.
// On the disk the file is opened without blocking (a FIFO would wait for a writer) and checked on the open
// descriptor, so that it cannot be swapped between the check and the read.
ReadResult Read(const std::string& path, std::size_t cap);

// `relative` under `folder` ("a/b" and "c.json" give "a/b/c.json").
std::string Join(std::string_view folder, std::string_view relative);
// The folder part of `path` ("a/b/c.json" gives "a/b"; "c.json" gives "").
std::string Parent(std::string_view path);
// The file name without its last extension ("a/b/c.json" gives "c").
std::string Stem(std::string_view path);

// A content package: named files in one block of bytes. The format (all numbers little-endian):
//   "RLPK", version (u32, 1), the package's size in bytes (u32), the CRC-32 of every byte after the next
//   field (u32), the number of files (u32); then per file its size (u32), the length of its name (u16) and
//   the name (UTF-8, relative, '/' between parts); then the files' bytes, in the same order, back to back.
// web/tools/stage_content.py writes it.
class Package {
public:
    // The package in `bytes`, checked whole: a package cut short, with a damaged byte or a bad index is
    // refused, and `error` says what was expected and what was found.
    static std::shared_ptr<const Package> Parse(std::string bytes, std::string& error);

    // The bytes of the file `relative` (normalised: "./a//b" is "a/b"), or null when there is none.
    const std::string_view* Find(std::string_view relative) const;
    // Whether `relative` is a folder of the package: "" (its top) or the folder part of a file's name.
    bool IsFolder(std::string_view relative) const;
    std::size_t FileCount() const { return _files.size(); }

private:
    std::string _bytes;
    std::vector<std::pair<std::string, std::string_view>> _files; // sorted by name
    std::vector<std::string> _folders;                            // sorted
};

// From now on paths at `root` and under it ("/content", "/content/pool.json") are found in `package`;
// every other path is looked up on the disk (the web build has none: it finds nothing there). A null
// package ends the mount.
void Mount(std::string root, std::shared_ptr<const Package> package);

// The CRC-32 (the one of zip and PNG) of `bytes`.
std::uint32_t Crc32(std::string_view bytes);

} // namespace eng::files
