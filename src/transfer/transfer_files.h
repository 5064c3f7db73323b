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
};

extern TransferFile receiveFile;
extern TransferFile sendFile;

constexpr int kWriteBufferSize = 32768;

bool OpenExisting(const ShortString& path, TransferFile& file);
bool OpenForReading(const ShortString& path, TransferFile& file);
bool CreateTransferFile(const ShortString& path, TransferFile& file);
bool SeekTransferFile(TransferFile& file, int32_t position);
bool WriteBuffered(int32_t count, const uint8_t* data, TransferFile& file);
bool ReadBlock(TransferFile& file, uint8_t* buffer, int32_t count, int32_t& bytesRead);
void CloseTransferFile(TransferFile& file);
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

ShortString DosTimeToOctal(uint32_t packedTime);
uint32_t OctalToDosTime(const ShortString& text);
int32_t DateToDayNumber(int32_t year, int32_t month, int32_t day);
void DayNumberToDate(int32_t dayNumber, int32_t& year, int32_t& month, int32_t& day);
uint32_t PackFileTime(int year, int month, int day, int hour, int minute, int second);
void UnpackFileTime(uint32_t packed, int& year, int& month, int& day, int& hour, int& minute,
                    int& second);

}  // namespace corvane
