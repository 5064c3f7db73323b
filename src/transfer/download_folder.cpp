#include "transfer/download_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/paths.h"

namespace corvane {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

ShortString DownloadFolder(const ShortString& configured) {
  ShortString folder = configured;
  if (folder.empty()) {
    std::string home = HomeDirectory();
    // Without any home a relative folder is still better than the current
    // directory itself: it cannot overwrite start-up files there.
    folder = ShortString((home.empty() ? std::string("Downloads") : home + "/Downloads"));
  }
  if (folder[folder.size() - 1] != '/') folder += "/";
  return folder;
}

bool EnsureFolder(const ShortString& folder, int& error) {
  error = 0;
  std::string path = folder.str();
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (IsFolder(path)) return true;
  // Each missing component in turn, from the top.
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0700) == 0) continue;
    if (errno == EEXIST && IsFolder(part)) continue;
    error = errno == EEXIST ? ENOTDIR : errno;
    return false;
  }
  return true;
}

ShortString NumberedName(const ShortString& name, int number) {
  std::string text = name.str();
  size_t dot = text.find_last_of('.');
  if (dot == std::string::npos || dot == 0) dot = text.size();
  std::string numbered = text.substr(0, dot) + "." + std::to_string(number) + text.substr(dot);
  return ShortString(numbered);
}

ShortString FileErrorText(int error) {
  if (error == ENOSPC || error == EDQUOT) return ShortString("Disk full");
  return ShortString(std::string(std::strerror(error)));
}

}  // namespace corvane
