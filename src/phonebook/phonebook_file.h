// corv.fon: 100 fixed records of 197 bytes, an exact image of the in-memory
// phonebook. Read whole at start-up; afterwards a changed record is written
// back by rewriting the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "util/short_string.h"

namespace corvane {

// A text field as stored: a length byte, then N character bytes of which only
// the first `length` mean anything.
template <int N>
struct StoredText {
  uint8_t length;
  char chars[N];

  ShortString Get() const {
    int count = length <= N ? length : N;
    return ShortString(std::string_view(chars, static_cast<size_t>(count)));
  }
  // Stores at most N characters; the bytes after them are left as they were.
  void Set(const ShortString& text) {
    int count = text.size() <= N ? text.size() : N;
    std::memcpy(chars, text.data(), static_cast<size_t>(count));
    length = static_cast<uint8_t>(count);
  }
};

#pragma pack(push, 1)
struct PhonebookEntry {
  StoredText<60> description;
  StoredText<60> hostname;
  StoredText<12> lastOn;
  StoredText<30> entryPassword;  // before the login, as the file has it
  StoredText<30> entryLogin;
};
#pragma pack(pop)
static_assert(sizeof(PhonebookEntry) == 197);
static_assert(offsetof(PhonebookEntry, hostname) == 61);
static_assert(offsetof(PhonebookEntry, lastOn) == 122);
static_assert(offsetof(PhonebookEntry, entryPassword) == 135);
static_assert(offsetof(PhonebookEntry, entryLogin) == 166);

constexpr int kPhonebookEntries = 100;
constexpr int kPhonebookFileSize = kPhonebookEntries * static_cast<int>(sizeof(PhonebookEntry));

// Entry n (1-100) is Phonebook[n - 1].
extern std::array<PhonebookEntry, kPhonebookEntries> Phonebook;
PhonebookEntry& PhonebookSlot(int n);

// Path of corv.fon, formed by LoadPhonebook. Tests may point it elsewhere
// before loading (empty: back to the configuration directory).
const ShortString& PhonebookFilePath();
void SetPhonebookFilePath(const ShortString& path);

// Start-up: reads the 19,700 bytes, creating a zero-filled file (mode 0600)
// when there is none. A file that cannot be created or read ends the program
// with the input/output error report; a shorter file ends it with a report
// of its size ("... corv.fon is 1234 bytes, expected at least 19700") and is
// left as it is.
void LoadPhonebook();

// Single-record writes. Open first: when it fails (the file has gone since
// start-up) the caller makes no change at all. A write replaces the file
// through a temporary one, so a failure leaves it as it was; it is shown in a
// message box and false returned.
int OpenPhonebookFile();  // -1 on failure
bool WriteEntryAt(int file, int n);
void ClosePhonebookFile(int file);

}  // namespace corvane
