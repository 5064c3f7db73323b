/*
 * Opens, writes, reads and closes the files a transfer moves, and converts file dates between
 * seconds, the ZMODEM octal text and the packed two-second form. Every open goes through Open,
 * which closes any file the TransferFile still holds, resets its write state and accepts only
 * regular files reached without a final link. Received data collects in writeBuffer through
 * WriteBuffered and reaches the disk through WriteAll, which records the first error in the file
 * and restamps the kept date after each write. CloseTransferFile flushes what is left and reports
 * whether any write or the close failed. The date conversions pair up as inverses through Julian
 * day numbers.
 */
#include "transfer/transfer_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "transfer/frame_check.h"

namespace corvane {

namespace {

// Allocates the buffer once, on first use; later resets only set writeFill to zero and keep the
// memory.
void ResetWriteBuffer(TransferFile& file) {
  if (file.writeBuffer.empty()) file.writeBuffer.assign(kWriteBufferSize, 0);
  file.writeFill = 0;
}

// Sets both the access and the modification time to the whole second given, with the nanoseconds
// zeroed so the stored date is exactly that second.
bool StampTime(int fd, int64_t seconds) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return futimens(fd, times) == 0;
}

// Keeps the errno of the first failure: a later failing write or close never overwrites the reason
// already recorded.
void Fail(TransferFile& file, int error) {
  if (!file.failed) file.error = error;
  file.failed = true;
}

bool WriteAll(TransferFile& file, const uint8_t* data, int32_t count) {
  bool written = true;
  while (count > 0) {
    ssize_t n = write(file.fd, data, static_cast<size_t>(count));
    // A write interrupted by a signal before it moved any byte is retried with the same data.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error is a full disk too.
      Fail(file, n < 0 ? errno : ENOSPC);
      written = false;
      break;
    }
    data += n;
    count -= static_cast<int32_t>(n);
  }
  // Even after a failed write: the bytes that did arrive are a good start
  // of the file and stay resumable.
  if (file.keepTime) StampTime(file.fd, file.keptSeconds);
  return written;
}

// Every open and create passes through here with its own flags; a file the TransferFile already
// holds is flushed and closed first.
bool Open(const std::string& path, TransferFile& file, int flags) {
  if (file.fd >= 0) CloseTransferFile(file);
  ResetWriteBuffer(file);
  // The error state and the kept date belong to the previous file; a new file starts with none.
  file.failed = false;
  file.error = 0;
  file.keepTime = false;
  // Received files never follow a link out of the download directory.
  int fd = open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  struct stat info {};
  // An entry that opens but is not a regular file (a directory, a device, a pipe) is closed again
  // and reported as a failed open, with file.fd left at -1.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  file.fd = fd;
  file.name = path;
  return true;
}

}  // namespace

bool OpenExisting(const std::string& path, TransferFile& file) {
  return Open(path, file, O_RDWR);
}

bool OpenForReading(const std::string& path, TransferFile& file) {
  return Open(path, file, O_RDONLY);
}

bool CreateTransferFile(const std::string& path, TransferFile& file) {
  return Open(path, file, O_RDWR | O_CREAT | O_TRUNC);
}

bool CreateNewTransferFile(const std::string& path, TransferFile& file) {
  return Open(path, file, O_RDWR | O_CREAT | O_EXCL);
}

bool SeekTransferFile(TransferFile& file, int64_t position) {
  if (file.fd < 0 || position < 0) return false;
  return lseek(file.fd, static_cast<off_t>(position), SEEK_SET) == position;
}

// Collects writes in the buffer and flushes it first whenever the new piece would fill it, so data
// reaches the disk in order; returns false for a closed file or once any write has failed.
bool WriteBuffered(int32_t count, const uint8_t* data, TransferFile& file) {
  if (file.writeBuffer.empty()) ResetWriteBuffer(file);
  if (file.fd < 0 || file.failed) return false;
  if (count < 0) count = 0;
  // With the full size of 262144, a fill of 262000 and a piece of 144 gives 262144, which is more
  // than 262143, so the buffer is written out before the piece is taken.
  if (file.writeFill + count > kWriteBufferSize - 1) {
    bool flushed = WriteAll(file, file.writeBuffer.data(), file.writeFill);
    file.writeFill = 0;
    // Bytes after a gap would make the file look longer than its good part.
    if (!flushed) return false;
  }
  // A piece of kWriteBufferSize bytes or more can never fit beside other data, so the flush above
  // has always emptied the buffer before it goes straight to the file.
  if (count > kWriteBufferSize - 1) {
    // Larger than the buffer: straight to the file.
    if (file.fd >= 0) WriteAll(file, data, count);
  } else {
    std::memcpy(file.writeBuffer.data() + file.writeFill, data, static_cast<size_t>(count));
    file.writeFill += count;
  }
  // A failure in the direct write shows here through file.failed.
  return file.fd >= 0 && !file.failed;
}

// Loops until count bytes are read or the end of the file is reached; true with a short bytesRead
// means the end, false a read error.
bool ReadBlock(TransferFile& file, uint8_t* buffer, int32_t count, int32_t& bytesRead) {
  bytesRead = 0;
  if (file.fd < 0) return false;
  while (bytesRead < count) {
    ssize_t n = read(file.fd, buffer + bytesRead, static_cast<size_t>(count - bytesRead));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytesRead += static_cast<int32_t>(n);
  }
  return true;
}

bool CloseTransferFile(TransferFile& file) {
  if (file.fd < 0) return !file.failed;
  // The rest of the buffer is written only when nothing has failed yet, so no bytes land after a
  // gap.
  if (file.writeFill > 0 && !file.failed) WriteAll(file, file.writeBuffer.data(), file.writeFill);
  file.writeFill = 0;
  // Some file systems only report a full disk when the file is closed.
  if (close(file.fd) != 0 && errno != EINTR) Fail(file, errno);
  file.fd = -1;
  file.keepTime = false;
  return !file.failed;
}

bool GetFileInfo(const std::string& path, std::string& foundName, int64_t& size, int64_t& modified,
                 bool literal) {
  size_t slash = path.find_last_of('/');
  // With a slash the directory keeps it, so it is never empty.
  std::string directory = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  if (pattern.empty()) return false;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool found = false;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.') continue;  // hidden files are not normal files
    if (literal ? pattern != name : fnmatch(pattern.c_str(), name, FNM_PERIOD) != 0) continue;
    // A slash is added only when the directory lacks one, so "." gives "./name" and "docs/" gives
    // "docs/name".
    std::string full = directory + (directory.back() == '/' ? "" : "/") + name;
    struct stat info {};
    // stat follows links here, so a link to a regular file counts; directories and other entries
    // are passed over.
    if (stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    foundName = name;
    size = info.st_size;
    modified = info.st_mtime;
    found = true;
    break;
  }
  closedir(dir);
  return found;
}

// Reads the whole file from offset 0 in 1024-byte blocks; a short block marks the end, and a read
// error ends the sum with what was read so far. The file is rewound afterwards, so a following
// read starts at the beginning.
uint32_t FileCrc32(TransferFile& file) {
  uint32_t crc = 0xFFFFFFFFu;
  SeekTransferFile(file, 0);
  uint8_t block[1024];
  for (;;) {
    int32_t got = 0;
    if (!ReadBlock(file, block, sizeof block, got)) break;
    crc = Crc32Update(crc, block, static_cast<size_t>(got));
    if (got < static_cast<int32_t>(sizeof block)) break;
  }
  SeekTransferFile(file, 0);
  return crc;
}

bool SetFileTime(TransferFile& file, int64_t seconds) {
  if (file.fd < 0) return false;
  return StampTime(file.fd, seconds);
}

// Stamps now, and WriteAll stamps again after every write because each write moves the
// modification time to the present.
bool KeepFileTime(TransferFile& file, int64_t seconds) {
  if (file.fd < 0) return false;
  file.keepTime = true;
  file.keptSeconds = seconds;
  return StampTime(file.fd, file.keptSeconds);
}

LocalEntry LookUpExact(const std::string& path) {
  LocalEntry entry;
  struct stat info {};
  // lstat does not follow a final link, so a link is reported as existing but not regular.
  if (lstat(path.c_str(), &info) != 0) {
    // Only a name that is surely free counts as free; anything else (no
    // permission, a loop) is treated as taken.
    entry.exists = errno != ENOENT;
    return entry;
  }
  entry.exists = true;
  entry.regular = S_ISREG(info.st_mode);
  entry.size = info.st_size;
  entry.modified = info.st_mtime;
  return entry;
}

// Builds the digits from the lowest three bits up: 8 gives "10" and the result "010", while zero
// or a negative time gives "0".
std::string SecondsToOctal(int64_t seconds) {
  uint64_t s = seconds > 0 ? static_cast<uint64_t>(seconds) : 0;
  std::string digits;
  for (; s != 0; s >>= 3) digits.insert(digits.begin(), static_cast<char>('0' + (s & 7)));
  return "0" + digits;
}

// Reads octal digits until the first other character, so "0123 45" gives 83 and an empty run gives
// 0.
int64_t OctalToSeconds(std::string_view digits) {
  // Far beyond any file system's dates: a longer run is cut, never wrapped.
  constexpr int64_t kLatest = int64_t{1} << 40;
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '7') break;
    v = v * 8 + (c - '0');
    if (v > kLatest) return kLatest;
  }
  return v;
}

// Packs year minus 1980 into the top 7 bits, then month, day, hour, minute and halved seconds:
// 2000-01-01 12:30:45 stores year 20 and second 22, which unpacks as 44 seconds.
uint32_t PackFileTime(int year, int month, int day, int hour, int minute, int second) {
  int y = year - 1980;
  if (y < 0) y = 0;  // the packed form cannot hold earlier dates
  if (y > 127) y = 127;
  return (static_cast<uint32_t>(y) << 25) | (static_cast<uint32_t>(month & 15) << 21) |
         (static_cast<uint32_t>(day & 31) << 16) | (static_cast<uint32_t>(hour & 31) << 11) |
         (static_cast<uint32_t>(minute & 63) << 5) | static_cast<uint32_t>((second / 2) & 31);
}

void UnpackFileTime(uint32_t packed, int& year, int& month, int& day, int& hour, int& minute,
                    int& second) {
  year = static_cast<int>(packed >> 25) + 1980;
  month = static_cast<int>((packed >> 21) & 15);
  day = static_cast<int>((packed >> 16) & 31);
  hour = static_cast<int>((packed >> 11) & 31);
  minute = static_cast<int>((packed >> 5) & 63);
  second = static_cast<int>(packed & 31) * 2;
}

// Gives the Julian day number, counting months from March so that February falls last: 1970-01-01
// makes y 1969, m 10, c 19 and a 69, and 693960 + 25202 + 306 + 1 + 1721119 = 2440588.
int32_t DateToDayNumber(int32_t year, int32_t month, int32_t day) {
  int64_t y = year, m = month;
  if (m <= 2) {
    y -= 1;
    m += 12;
  }
  m -= 3;
  int64_t c = y / 100;
  int64_t a = y % 100;
  return static_cast<int32_t>((146097 * c) / 4 + (1461 * a) / 4 + (153 * m + 2) / 5 + day +
                              1721119);
}

// Inverse of DateToDayNumber: 2440588 gives t 2877875, c 19, x 102035, a 69, e 307, u 1532 and m
// 10. An m of 10 or more means January or February of the next year, so a becomes 70 and m 1,
// giving 1970-01-01.
void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day) {
  int64_t t = 4 * (static_cast<int64_t>(dayNumber) - 1721119) - 1;
  int64_t c = t / 146097;
  int64_t x = (t % 146097) | 3;
  int64_t a = x / 1461;
  int64_t e = ((x % 1461) + 4) / 4;
  int64_t u = 5 * e - 3;
  int64_t m = u / 153;
  if (m >= 10) {
    a += 1;
    m -= 12;
  }
  m += 3;
  day = static_cast<int32_t>(((u % 153) + 5) / 5);
  month = static_cast<int32_t>(m);
  year = static_cast<int32_t>(100 * c + a);
}

ShortString DosTimeToOctal(uint32_t packedTime) {
  int year, month, day, hour, minute, second;
  UnpackFileTime(packedTime, year, month, day, hour, minute, second);
  int64_t d = DateToDayNumber(year, month, day);
  // Subtracting 2440588, the day number of 1970-01-01 traced above, turns the date into seconds
  // since 1970; no time zone is applied.
  uint64_t s = static_cast<uint64_t>((d - 2440588) * 86400 + hour * 3600 + minute * 60 + second);
  std::string digits;
  while (s != 0 && digits.size() < 255) {
    digits.insert(digits.begin(), static_cast<char>('0' + (s & 7)));
    s >>= 3;
  }
  ShortString text("0");
  text += digits;
  return text;
}

uint32_t OctalToDosTime(const ShortString& text) {
  uint64_t v = 0;
  // Each character is taken as a digit by subtracting '0', and the value is built in 64 bits
  // before it is clamped.
  for (int i = 0; i < text.size(); ++i) v = v * 8 + static_cast<uint64_t>(text[i] - 48);
  // Dates beyond what the packed form holds are cut rather than wrapped.
  if (v > 0xFFFFFFFFull) v = 0xFFFFFFFFull;
  int32_t year, month, day;
  // The whole days since 1970 go back to a date through day numbers, the rest of the day goes to
  // hours, minutes and seconds, and PackFileTime clamps the year to 1980 through 2107.
  DayNumberToDate(static_cast<int32_t>(v / 86400 + 2440588), year, month, day);
  uint64_t r = v % 86400;
  int hour = static_cast<int>(r / 3600);
  r %= 3600;
  return PackFileTime(year, month, day, hour, static_cast<int>(r / 60), static_cast<int>(r % 60));
}

}  // namespace corvane
