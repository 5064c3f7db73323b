// Files read and rewritten whole. A rewrite is never a loss: the new bytes
// go to a private temporary file in the same folder, reach the disk, and only
// then take the old file's name, so a failure at any step leaves the old file
// as it was, byte for byte. Only plain files are handled; a device or a
// folder under the name is refused (EINVAL, EISDIR) and left alone.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// The whole content of the file at path into bytes. Returns 0 or an errno.
int ReadWholeFile(const std::string& path, std::string& bytes);

// Replaces the file at path with bytes (mode 0600). Returns 0, or the errno
// of the step that failed; the temporary file is removed on failure.
int ReplaceFileWhole(const std::string& path, std::string_view bytes);

// Writes all of bytes to an open descriptor, through short writes and
// interruptions. Returns 0 or an errno (EIO for a write that took nothing).
int WriteAllBytes(int descriptor, std::string_view bytes);

}  // namespace corvane
