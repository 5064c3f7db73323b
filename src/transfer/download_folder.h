// Where received files go: the configured folder (or the default one when
// the setting is empty), created on demand, and the names a download takes
// when its own name is already used by another file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "util/short_string.h"

namespace corvane {

// The folder downloads go to, always ending in "/": the configured one, or
// $HOME/Downloads when the setting is empty. Never the current directory.
std::string DownloadFolder(std::string_view configured);

// Makes sure the folder exists, creating it and any missing parents with
// mode 0700. On failure error holds the errno of the step that failed.
bool EnsureFolder(const std::string& folder, int& error);

// name with a number before its extension: "list.txt", 1 gives
// "list.1.txt"; a name without extension or a hidden one without a further
// dot takes it at the end (".bashrc.1").
std::string NumberedName(const std::string& name, int number);

// name as it fits in limit bytes: unchanged when it does, else cut at a
// character boundary (UTF-8), with a short hash of the whole name and the
// extension after it, so that two different names never meet.
std::string FittedName(const std::string& name, size_t limit);
// The longest name the folder's file system takes (255 when it cannot say).
size_t NameLimit(const std::string& folder);

// The reason a file operation failed, as the user reads it.
ShortString FileErrorText(int error);

}  // namespace corvane
