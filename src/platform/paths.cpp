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

std::string UserConfigDirectory() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/corvane";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.config/corvane";
  return {};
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

ShortString ConfigDirectory() {
  ShortString own = ProgramDirectory();
  if (access(own.str().c_str(), W_OK) == 0) return own;
  std::string user = UserConfigDirectory();
  // The path must fit a short string with "corv.cfg" after it.
  if (user.empty() || user.size() > 200 || !MakeDirectories(user)) return own;
  return ShortString(user + "/");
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
