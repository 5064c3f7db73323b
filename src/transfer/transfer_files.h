// File access for the transfers: the transfer files with a shared 32 KB write
// buffer, the directory lookup, the whole-file CRC, and the conversion
// between file times and the ZMODEM date (octal seconds since 1970). The
// transfers keep dates as seconds since 1970 (UTC), exact to the second;
// the packed form (two-second steps) is kept for what still speaks it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/short_string.h"

namespace corvane {

struct TransferFile {
  int fd = -1;
  std::string name;
  bool failed = false;  // a write error is pending
  int error = 0;        // the errno of the first failed write or close
  // A received file carries the sender's date from its first byte on, so
  // that a download cut off at any point is recognised as an earlier part
  // of the same file on the next try.
  bool keepTime = false;
  int64_t keptSeconds = 0;
  // Received data goes to the disk in blocks of this buffer.
  std::vector<uint8_t> writeBuffer;
  int32_t writeFill = 0;
};

// Large enough that a fast download costs few writes; what a cut-off
// download loses from it is only asked for again.
constexpr int kWriteBufferSize = 256 * 1024;

bool OpenExisting(const std::string& path, TransferFile& file);
bool OpenForReading(const std::string& path, TransferFile& file);
bool CreateTransferFile(const std::string& path, TransferFile& file);
// Creates a file that must not exist yet; fails (errno EEXIST) when any
// entry of that name is in the way, so nothing is ever truncated.
bool CreateNewTransferFile(const std::string& path, TransferFile& file);
bool SeekTransferFile(TransferFile& file, int64_t position);
bool WriteBuffered(int32_t count, const uint8_t* data, TransferFile& file);
bool ReadBlock(TransferFile& file, uint8_t* buffer, int32_t count, int32_t& bytesRead);
// Writes what is buffered and closes; false when any write or the close
// itself failed (the file's error says why), so a full disk is never taken
// for a finished file. After a failed write the buffered rest is dropped:
// the file keeps only the unbroken run of bytes that did reach it.
bool CloseTransferFile(TransferFile& file);
// Bytes waiting in the file's write buffer.
inline int32_t WriteBufferFill(const TransferFile& file) {
  return file.writeFill;
}

// The first regular, not hidden file matching path (wildcards * and ? in its
// last component). With literal set the name is taken as it is: a received
// name may hold any character and must only ever find itself.
// The size and the modification time (seconds since 1970) of the match.
bool GetFileInfo(const std::string& path, std::string& foundName, int64_t& size, int64_t& modified,
                 bool literal = false);
uint32_t FileCrc32(TransferFile& file);
// The modification time of an open file, in seconds since 1970.
bool SetFileTime(TransferFile& file, int64_t seconds);
// Sets the modification time now and again after every write until the
// file is closed.
bool KeepFileTime(TransferFile& file, int64_t seconds);

// What is at an exact path, the name taken literally (hidden names
// included, links not followed): whether anything is there, whether it is a
// regular file, and its size and modification time (seconds since 1970).
struct LocalEntry {
  bool exists = false;
  bool regular = false;
  int64_t size = 0;
  int64_t modified = 0;
};
LocalEntry LookUpExact(const std::string& path);

// The ZMODEM date: octal seconds since 1970 with a leading zero, and back
// (digits 0 to 7 only; an overlong date is cut rather than wrapped).
std::string SecondsToOctal(int64_t seconds);
int64_t OctalToSeconds(std::string_view digits);

ShortString DosTimeToOctal(uint32_t packedTime);
uint32_t OctalToDosTime(const ShortString& text);
int32_t DateToDayNumber(int32_t year, int32_t month, int32_t day);
void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day);
uint32_t PackFileTime(int year, int month, int day, int hour, int minute, int second);
void UnpackFileTime(uint32_t packed, int& year, int& month, int& day, int& hour, int& minute,
                    int& second);

}  // namespace corvane
