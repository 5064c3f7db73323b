#include "platform/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace corvane {

namespace {

// Creates each missing directory of path (mode 0700, the files hold
// passwords); true when the whole path exists as a directory afterwards.
bool MakeDirectories(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0700);
  }
  mkdir(path.c_str(), 0700);
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool HoldsSettings(const std::string& folder) {
  return access((folder + "corv.cfg").c_str(), F_OK) == 0 ||
         access((folder + "corv.fon").c_str(), F_OK) == 0;
}

}  // namespace

std::string ExecutablePath() {
  std::array<char, 4096> buffer{};
  ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  if (length <= 0) return {};
  return std::string(buffer.data(), static_cast<size_t>(length));
}

ShortString ProgramDirectory() {
  std::string path = ExecutablePath();
  size_t slash = path.rfind('/');
  // Without a readable path the current directory stands in for it.
  if (slash == std::string::npos) return ShortString("./");
  return ShortString(std::string_view(path).substr(0, slash + 1));
}

ConfigLocation FindConfigLocation(const std::string& programDirectory, const char* xdgConfigHome,
                                  const char* home) {
  // A relative $XDG_CONFIG_HOME is to be ignored, as the base directory
  // rules say; the default under $HOME stands instead.
  std::string user;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
    user = std::string(xdgConfigHome) + "/corvane/";
  else if (home != nullptr && home[0] != '\0')
    user = std::string(home) + "/.config/corvane/";
  // The path must fit a short string with "corv.cfg" after it.
  if (user.size() > 200) user.clear();
  // A program kept in the user's folder itself has only the one place.
  if (user == programDirectory) return ConfigLocation{user, false, {}};

  ConfigLocation location;
  if (user.empty() || HoldsSettings(programDirectory)) {
    location.folder = programDirectory;
    location.besideProgram = true;
    if (!user.empty() && HoldsSettings(user)) location.unusedFolder = user;
  } else {
    location.folder = user;
  }
  return location;
}

ConfigLocation FindConfigLocation() {
  return FindConfigLocation(ProgramDirectory().str(), std::getenv("XDG_CONFIG_HOME"),
                            std::getenv("HOME"));
}

bool MakeConfigFolder(const ConfigLocation& location) {
  if (location.besideProgram) return true;
  std::string path = location.folder;
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return MakeDirectories(path);
}

ShortString ConfigDirectory() {
  const ConfigLocation location = FindConfigLocation();
  // A folder that cannot be made is still the one named: the failed read or
  // save then tells the user which path is wrong.
  MakeConfigFolder(location);
  return ShortString(location.folder);
}

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
    return user->pw_dir;
  return {};
}

std::string UserSshDirectory() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.ssh";
  if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr)
    return std::string(user->pw_dir) + "/.ssh";
  return {};
}

}  // namespace corvane
