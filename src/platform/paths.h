// Where the running program lives, and where it keeps its files.
#pragma once

#include <string>

#include "util/short_string.h"

namespace corvane {

// Full path of the running executable (from /proc/self/exe); empty when the
// system cannot tell.
std::string ExecutablePath();

// Directory of the running program, ending in "/" ("./" when the system
// cannot tell).
ShortString ProgramDirectory();

// Where corv.cfg and corv.fon live, ending in "/": the program's own
// directory when it is writable (a portable install, the build directory),
// otherwise $XDG_CONFIG_HOME/corvane/ (default ~/.config/corvane/), created
// on first use.
ShortString ConfigDirectory();

// The user's home folder: $HOME, else the home folder of the password
// database; empty when neither is known.
std::string HomeDirectory();

// The user's OpenSSH folder (identities, known_hosts): $HOME/.ssh, else the
// home folder of the password database; empty when neither is known.
std::string UserSshDirectory();

}  // namespace corvane
