// Where received files go: the configured folder (or the default one when
// the setting is empty), created on demand, and the names a download takes
// when its own name is already used by another file.
#pragma once

#include "util/short_string.h"

namespace corvane {

// The folder downloads go to, always ending in "/": the configured one, or
// $HOME/Downloads when the setting is empty. Never the current directory.
ShortString DownloadFolder(const ShortString& configured);

// Makes sure the folder exists, creating it and any missing parents with
// mode 0700. On failure error holds the errno of the step that failed.
bool EnsureFolder(const ShortString& folder, int& error);

// name with a number before its extension: "list.txt", 1 gives
// "list.1.txt"; a name without extension or a hidden one without a further
// dot takes it at the end (".bashrc.1").
ShortString NumberedName(const ShortString& name, int number);

// The reason a file operation failed, as the user reads it.
ShortString FileErrorText(int error);

}  // namespace corvane
