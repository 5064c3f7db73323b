#include "platform/whole_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace corvane {

namespace {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename itself lives in the folder: without this a power cut soon after
// could still bring back the old name (or none).
void SyncFolder(const std::string& path) {
  int folder = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return;
  fsync(folder);  // the new file is complete either way; this only hurries it
  close(folder);
}

// 0 when path names a plain file or nothing; a device such as /dev/full
// must never be swapped for a file.
int CheckPlainFile(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  return S_ISREG(info.st_mode) ? 0 : EINVAL;
}

}  // namespace

int ReadWholeFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  int descriptor;
  do {
    descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return errno;
  struct stat info {};
  int error = fstat(descriptor, &info) != 0 ? errno : 0;
  if (error == 0 && !S_ISREG(info.st_mode)) error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  char block[8192];
  while (error == 0) {
    ssize_t count = read(descriptor, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) error = errno;
    if (count <= 0) break;
    bytes.append(block, static_cast<size_t>(count));
  }
  close(descriptor);
  return error;
}

int ReplaceFileWhole(const std::string& givenPath, std::string_view bytes) {
  // A link is followed, so the file it points to is the one replaced and the
  // link itself stays.
  std::string path = givenPath;
  if (char* real = realpath(givenPath.c_str(), nullptr); real != nullptr) {
    path = real;
    free(real);
  }
  if (int error = CheckPlainFile(path); error != 0) return error;
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkostemp creates the file with mode 0600 whatever the umask, so the
  // passwords and macros inside are private from the first byte.
  int descriptor = mkostemp(name.data(), O_CLOEXEC);
  if (descriptor < 0) return errno;

  int error = WriteAllBytes(descriptor, bytes);
  // The data must be on the disk before the name moves to it, or a crash
  // could leave an empty file under the old name.
  if (error == 0 && fsync(descriptor) != 0) error = errno;
  // A delayed write error (a full disk on some file systems) may only show
  // at the close.
  if (close(descriptor) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0 && rename(name.data(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    unlink(name.data());
    return error;
  }
  SyncFolder(path);
  return 0;
}

int WriteAllBytes(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t count = write(descriptor, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    // A device that takes nothing and reports no error would loop for ever.
    if (count <= 0) return count < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<size_t>(count));
  }
  return 0;
}

}  // namespace corvane
