#include "phonebook/phonebook_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "config/prompt_boxes.h"
#include "platform/paths.h"
#include "platform/program_exit.h"
#include "platform/whole_file.h"

namespace corvane {

namespace {

constexpr size_t kRecordSize = sizeof(PhonebookEntry);

ShortString overridePath;
ShortString phonebookPath;

// The path is formed on first use as well as by LoadPhonebook, so a single
// record can be written even by a caller that runs before the start-up load
// (the tests do).
const ShortString& CurrentPath() {
  if (phonebookPath.empty())
    phonebookPath = overridePath.empty() ? ConfigDirectory() + "corv.fon" : overridePath;
  return phonebookPath;
}

int OpenReadWrite(const ShortString& path, int extraFlags) {
  int descriptor;
  do {
    descriptor = open(path.str().c_str(), O_RDWR | O_CLOEXEC | extraFlags, 0600);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// A new file: 100 empty records, private to the user from the start since
// the passwords in it are kept in the clear. Written aside and renamed into
// place, so a failure (a full disk) leaves no file rather than a short one.
int CreateEmptyFile(const ShortString& path) {
  static const std::string zeros(kPhonebookFileSize, '\0');
  if (int error = ReplaceFileWhole(path.str(), zeros); error != 0)
    ExitWithIoError(path.view(), error);
  int descriptor = OpenReadWrite(path, 0);
  if (descriptor < 0) ExitWithIoError(path.view(), errno);
  return descriptor;
}

// A file cut short is not a phonebook with fewer entries: the records past
// the cut are unknown, and writing any of them would make up the rest. The
// user is told what is wrong and the file is left for them to mend.
[[noreturn]] void ExitOnShortFile(const ShortString& path, size_t size) {
  ExitWithMessage(path.str() + " is " + std::to_string(size) + " bytes, expected at least " +
                  std::to_string(kPhonebookFileSize));
}

}  // namespace

const ShortString& PhonebookFilePath() {
  return CurrentPath();
}

void SetPhonebookFilePath(const ShortString& path) {
  overridePath = path;
  phonebookPath.clear();
}

void LoadPhonebook(Phonebook& book) {
  book.entries.fill(PhonebookEntry{});
  phonebookPath.clear();
  const ShortString& path = CurrentPath();

  int descriptor = OpenReadWrite(path, 0);
  if (descriptor < 0) {
    // Only a missing file is replaced. One that exists but will not open
    // (permissions, a directory of that name) is the user's to sort out, and
    // must not be overwritten with empty records.
    if (errno != ENOENT) ExitWithIoError(path.view(), errno);
    descriptor = CreateEmptyFile(path);
  }

  // Exactly the 100 records; a longer file's tail is never looked at.
  char* into = reinterpret_cast<char*>(book.entries.data());
  size_t done = 0;
  while (done < static_cast<size_t>(kPhonebookFileSize)) {
    ssize_t count =
        pread(descriptor, into + done, kPhonebookFileSize - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) ExitWithIoError(path.view(), errno);
    if (count == 0) {
      close(descriptor);
      ExitOnShortFile(path, done);
    }
    done += static_cast<size_t>(count);
  }
  close(descriptor);  // read only so far: nothing can be lost here
}

int OpenPhonebookFile() {
  // No creation here: a file that went away since start-up means the change
  // is not made, rather than a fresh file holding this one record.
  return OpenReadWrite(CurrentPath(), 0);
}

bool WriteEntryAt(int /*file*/, const Phonebook& book, int n) {
  // The file is rewritten whole through a temporary file rather than patched
  // in place, so a full disk or a crash part way never leaves a damaged
  // record. A longer file keeps its tail.
  const ShortString& path = CurrentPath();
  std::string bytes;
  int error = ReadWholeFile(path.str(), bytes);
  if (error == 0) {
    const size_t offset = static_cast<size_t>(n - 1) * kRecordSize;
    if (bytes.size() < offset + kRecordSize) bytes.resize(offset + kRecordSize, '\0');
    bytes.replace(offset, kRecordSize, reinterpret_cast<const char*>(&book.Slot(n)), kRecordSize);
    error = ReplaceFileWhole(path.str(), bytes);
  }
  if (error == 0) return true;
  SaveFailedBox(path.view(), error);
  return false;
}

void ClosePhonebookFile(int file) {
  close(file);  // opened to see that the file is there; nothing was written through it
}

}  // namespace corvane
