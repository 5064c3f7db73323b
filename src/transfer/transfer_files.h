// File access for the transfers: the transfer files with a shared 32 KB write
// buffer, the directory lookup, the whole-file CRC, and the conversion
// between packed file times and the ZMODEM date (octal seconds since 1970).
// Packed times hold UTC, so the protocol's date is right in every time zone.
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace corvane {

struct TransferFile {
  int fd = -1;
  ShortString name;
  bool failed = false;  // a write error is pending
  int error = 0;        // the errno of the first failed write or close
  // A received file carries the sender's date from its first byte on, so
  // that a download cut off at any point is recognised as an earlier part
  // of the same file on the next try.
  bool keepTime = false;
  int64_t keptSeconds = 0;
};

extern TransferFile receiveFile;
extern TransferFile sendFile;

constexpr int kWriteBufferSize = 32768;

bool OpenExisting(const ShortString& path, TransferFile& file);
bool OpenForReading(const ShortString& path, TransferFile& file);
bool CreateTransferFile(const ShortString& path, TransferFile& file);
// Creates a file that must not exist yet; fails (errno EEXIST) when any
// entry of that name is in the way, so nothing is ever truncated.
bool CreateNewTransferFile(const ShortString& path, TransferFile& file);
bool SeekTransferFile(TransferFile& file, int32_t position);
bool WriteBuffered(int32_t count, const uint8_t* data, TransferFile& file);
bool ReadBlock(TransferFile& file, uint8_t* buffer, int32_t count, int32_t& bytesRead);
// Writes what is buffered and closes; false when any write or the close
// itself failed (the file's error says why), so a full disk is never taken
// for a finished file. After a failed write the buffered rest is dropped:
// the file keeps only the unbroken run of bytes that did reach it.
bool CloseTransferFile(TransferFile& file);
// Bytes waiting in the write buffer, for tests.
int32_t WriteBufferFill();

// The first regular, not hidden file matching path (wildcards * and ? in its
// last component). With literal set the name is taken as it is: a received
// name may hold any character and must only ever find itself.
bool GetFileInfo(const ShortString& path, ShortString& foundName, int32_t& size,
                 uint32_t& packedTime, bool literal = false);
uint32_t FileCrc32(TransferFile& file);
// The modification time of an open file.
bool SetFileTime(TransferFile& file, uint32_t packedTime);
// Sets the modification time now and again after every write until the
// file is closed.
bool KeepFileTime(TransferFile& file, uint32_t packedTime);

// What is at an exact path, the name taken literally (hidden names
// included, links not followed): whether anything is there, whether it is a
// regular file, and its size and packed modification time.
struct LocalEntry {
  bool exists = false;
  bool regular = false;
  int64_t size = 0;
  uint32_t packedTime = 0;
};
LocalEntry LookUpExact(const ShortString& path);

ShortString DosTimeToOctal(uint32_t packedTime);
uint32_t OctalToDosTime(const ShortString& text);
int32_t DateToDayNumber(int32_t year, int32_t month, int32_t day);
void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day);
uint32_t PackFileTime(int year, int month, int day, int hour, int minute, int second);
void UnpackFileTime(uint32_t packed, int& year, int& month, int& day, int& hour, int& minute,
                    int& second);

}  // namespace corvane
