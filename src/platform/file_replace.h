// Rewriting a whole file so that it is never lost: the new bytes go to a
// private temporary file in the same folder, reach the disk, and only then
// take the old file's name. A failure at any step leaves the old file as it
// was, byte for byte.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

// Replaces the file at path with bytes (mode 0600). Returns 0, or the errno
// of the step that failed; the temporary file is removed on failure.
int ReplaceFileWhole(const std::string& path, std::string_view bytes);

}  // namespace corvane
