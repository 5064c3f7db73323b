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

// The phonebook screen's selection. Always currentEntry = topEntry + barRow - 1.
struct PhonebookCursor {
  int currentEntry = 1;  // 1-100
  int topEntry = 1;      // 1-90, the entry in the first list row
  int barRow = 1;        // 1-11
};

// The 100 entries in memory, an exact image of the file, and the selection,
// which lasts the whole run so the screen reopens where it was.
struct Phonebook {
  std::array<PhonebookEntry, kPhonebookEntries> entries{};
  PhonebookCursor cursor;

  // Entry n (1-100).
  PhonebookEntry& Slot(int n) { return entries[static_cast<size_t>(n - 1)]; }
  const PhonebookEntry& Slot(int n) const { return entries[static_cast<size_t>(n - 1)]; }
  PhonebookEntry& Selected() { return Slot(cursor.currentEntry); }
};

// Path of corv.fon, formed by LoadPhonebook. Tests may point it elsewhere
// before loading (empty: back to the configuration directory).
const ShortString& PhonebookFilePath();
void SetPhonebookFilePath(const ShortString& path);

// Start-up: reads the 19,700 bytes into book's entries, creating a zero-filled file (mode 0600)
// when there is none. A file that cannot be created or read ends the program
// with the input/output error report; a shorter file ends it with a report
// of its size ("... corv.fon is 1234 bytes, expected at least 19700") and is
// left as it is.
void LoadPhonebook(Phonebook& book);

// Single-record writes. Open first: when it fails (the file has gone since
// start-up) the caller makes no change at all. A write replaces the file
// through a temporary one, so a failure leaves it as it was; it is shown in a
// message box and false returned.
int OpenPhonebookFile();  // -1 on failure
bool WriteEntryAt(int file, const Phonebook& book, int n);
void ClosePhonebookFile(int file);

}  // namespace corvane
