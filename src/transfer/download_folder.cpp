#include "transfer/download_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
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

std::string DownloadFolder(std::string_view configured) {
  std::string folder(configured);
  if (folder.empty()) {
    std::string home = HomeDirectory();
    // Without any home a relative folder is still better than the current
    // directory itself: it cannot overwrite start-up files there.
    folder = home.empty() ? std::string("Downloads") : home + "/Downloads";
  }
  if (folder.back() != '/') folder += "/";
  return folder;
}

bool EnsureFolder(const std::string& folder, int& error) {
  error = 0;
  std::string path = folder;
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

std::string NumberedName(const std::string& name, int number) {
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) dot = name.size();
  return name.substr(0, dot) + "." + std::to_string(number) + name.substr(dot);
}

std::string FittedName(const std::string& name, size_t limit) {
  if (name.size() <= limit) return name;
  // FNV-1a over the whole name: 48 bits of it tell any two names apart.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3ull;
  char mark[16];
  std::snprintf(mark, sizeof mark, "~%012llx",
                static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFull));
  // A short extension stays; a long one is just more of the name.
  constexpr size_t kLongestExtension = 16;
  size_t dot = name.find_last_of('.');
  std::string extension;
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kLongestExtension)
    extension = name.substr(dot);
  size_t room = limit > std::strlen(mark) + extension.size()
                    ? limit - std::strlen(mark) - extension.size()
                    : 0;
  size_t keep = std::min(room, name.size() - extension.size());
  // Never end inside a character: back off over UTF-8 continuation bytes.
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return name.substr(0, keep) + mark + extension;
}

size_t NameLimit(const std::string& folder) {
  long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
  return limit > 0 ? static_cast<size_t>(limit) : 255;
}

ShortString FileErrorText(int error) {
  if (error == ENOSPC || error == EDQUOT) return ShortString("Disk full");
  return ShortString(std::string(std::strerror(error)));
}

}  // namespace corvane
