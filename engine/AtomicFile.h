// Writing a whole file so that a reader (or the next start after a crash or power cut) finds either the old
// contents or the new ones, never a part.
#pragma once

#include <string>

namespace eng {

// Writes `text` to "<path>.tmp", flushes it to disk, renames it over `path` and flushes the folder. The new
// file keeps the permissions of the one it replaces; a folder or device at `path` is never replaced. Returns
// an empty string on success, otherwise the reason; the temporary file is removed whenever the write fails.
std::string WriteFileAtomically(const std::string& path, const std::string& text);

} // namespace eng
