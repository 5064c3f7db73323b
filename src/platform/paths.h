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

// Where corv.cfg and corv.fon live. The user's folder,
// $XDG_CONFIG_HOME/corvane/ (default ~/.config/corvane/), survives rebuilding
// and reinstalling the program; a copy with corv.cfg or corv.fon beside it
// was set up to carry its files along, so it keeps them there.
struct ConfigLocation {
  std::string folder;  // ends in "/"
  bool besideProgram = false;
  // The user's folder when it holds corv.cfg or corv.fon as well but the
  // files beside the program win; empty otherwise.
  std::string unusedFolder;
};

// The rule itself, for a program in programDirectory (ending in "/") and the
// given environment values (null when unset). Looks at files only, creates
// nothing. Without a usable $XDG_CONFIG_HOME or $HOME the program's own
// folder is the only place left.
ConfigLocation FindConfigLocation(const std::string& programDirectory, const char* xdgConfigHome,
                                  const char* home);

// The rule for the running program and its environment.
ConfigLocation FindConfigLocation();

// Creates the user's folder of a location (and any missing parent), mode
// 0700 since the files hold passwords; true when it exists afterwards.
bool MakeConfigFolder(const ConfigLocation& location);

// The running program's folder for corv.cfg and corv.fon, ending in "/",
// created on first use when it is the user's.
ShortString ConfigDirectory();

// The user's home folder: $HOME, else the home folder of the password
// database; empty when neither is known.
std::string HomeDirectory();

// The user's OpenSSH folder (identities, known_hosts): $HOME/.ssh, else the
// home folder of the password database; empty when neither is known.
std::string UserSshDirectory();

}  // namespace corvane
