#include "phonebook/entry_editor.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "config/prompt_boxes.h"
#include "phonebook/phonebook_file.h"
#include "phonebook/phonebook_screen.h"
#include "screen/keyboard.h"
#include "screen/line_field.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "util/colours.h"
#include "util/cp437.h"
#include "util/key_codes.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr char kMiddleDot = '\xfa';  // ·
constexpr char kUpTriangle = '\x1e';
constexpr char kDownTriangle = '\x1f';

constexpr int kMarkerColumn = 8;
constexpr int kLabelColumn = 11;
constexpr int kSeparatorColumn = 30;
constexpr int kValueColumn = 32;
constexpr int kArrowColumn = 62;
constexpr int kFirstFieldRow = 8;
constexpr int kFieldCount = 5;

struct Field {
  std::string_view label;  // after "Entry "
  uint8_t width;           // cells of the line field
  uint8_t maxLength;       // most characters the line field takes
};
constexpr Field kFields[kFieldCount] = {
    {"Description", 30, 60}, {"Hostname", 30, 60}, {"LastOn", 8, 8},
    {"LoginName", 30, 30},   {"LoginPw", 30, 30},
};

uint8_t Attr(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>(foreground + 16 * background);
}

void Put(ScreenImage& image, int column, int row, std::string_view text, uint8_t attribute) {
  for (char c : text) {
    if (column > kScreenColumns) return;
    image[(row - 1) * kScreenColumns + (column - 1)] = {static_cast<uint8_t>(c), attribute};
    ++column;
  }
}

void PutRun(ScreenImage& image, int column, int row, int count, uint8_t character,
            uint8_t attribute) {
  Put(image, column, row, std::string(count, static_cast<char>(character)), attribute);
}

// A label of words, each word's first letter cyan and the rest light cyan.
void PutLabel(ScreenImage& image, int column, int row, std::string_view text) {
  Put(image, column, row, text, Attr(kLightCyan, kBlue));
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] != ' ' && (i == 0 || text[i - 1] == ' '))
      Put(image, column + static_cast<int>(i), row, text.substr(i, 1), Attr(kCyan, kBlue));
}

// The form never changes between visits, so it is put together once and
// shown whole; only the values, the number and the marker are written over it.
//
// The frame is a light blue ring of block characters around a blue panel,
// with a black gap between them; half blocks on rows 2, 3, 16 and 17 keep the
// top and bottom edges thin, since a row is twice as tall as a column is wide.
ScreenImage BuildEditorImage() {
  ScreenImage image{};
  for (ScreenCell& cell : image) cell = {' ', Attr(kLightGrey, kBlack)};

  const uint8_t ring = Attr(kLightBlue, kBlack);
  PutRun(image, 1, 2, 67, kLowerHalfBlock, ring);
  PutRun(image, 1, 17, 67, kUpperHalfBlock, ring);
  for (int row = 3; row <= 16; ++row) {
    PutRun(image, 1, row, 2, kFullBlock, ring);
    PutRun(image, 66, row, 2, kFullBlock, ring);
  }
  const uint8_t panelEdge = Attr(kBlue, kBlack);
  PutRun(image, 4, 3, 61, kLowerHalfBlock, panelEdge);
  PutRun(image, 4, 16, 61, kUpperHalfBlock, panelEdge);
  for (int row = 4; row <= 15; ++row) {
    PutRun(image, 4, row, 1, kFullBlock, panelEdge);
    PutRun(image, 5, row, 59, ' ', Attr(kLightGrey, kBlue));
    PutRun(image, 64, row, 1, kFullBlock, panelEdge);
  }

  // The program's name takes 8 cells, "!" included.
  Put(image, 22, 4, "Corvane! PhoneBook Editor", Attr(kLightGrey, kBlue));
  for (int column : {23, 31, 36, 41})
    image[3 * kScreenColumns + column - 1].attribute = Attr(kWhite, kBlue);

  PutLabel(image, kLabelColumn, 6, "Entry Number");
  Put(image, 24, 6, std::string(1, kMiddleDot), Attr(kCyan, kBlue));

  int row = kFirstFieldRow;
  for (const Field& field : kFields) {
    PutLabel(image, kLabelColumn, row, std::string("Entry ") + std::string(field.label));
    Put(image, kSeparatorColumn, row, std::string(1, kMiddleDot), Attr(kCyan, kBlue));
    // The same dots in the same colour as the line field's fill, so a field
    // looks alike before, during and after editing.
    PutRun(image, kValueColumn, row, field.width, static_cast<uint8_t>(kMiddleDot),
           Attr(kBlack, kBlue));
    ++row;
  }

  Put(image, 17, 14,
      std::string(1, kUpTriangle) + " / " + kDownTriangle + " = Navigate  [ enter - select ]",
      Attr(kLightGrey, kBlue));
  Put(image, 26, 15, "esc - quit and save", Attr(kLightGrey, kBlue));
  return image;
}

ShortString FirstChars(const ShortString& text, int count) {
  return ShortString(text.view().substr(0, static_cast<size_t>(count)));
}

void ShowValues(const PhonebookEntry& entry) {
  // The more-arrows take their background from the current colour, which a
  // field edit leaves black: blue again, so they sit in the panel.
  SetBackground(kBlue);
  const ShortString description = entry.description.Get();
  const ShortString hostname = entry.hostname.Get();
  WriteAt(kValueColumn, 8, FirstChars(description, 30), kWhite, kBlue);
  WriteAt(kValueColumn, 9, FirstChars(hostname, 30), kWhite, kBlue);
  MoreArrow(description.size() > 30, kArrowColumn, 8, kBlack);
  MoreArrow(hostname.size() > 30, kArrowColumn, 9, kBlack);
  WriteAt(kValueColumn, 10, entry.lastOn.Get(), kWhite, kBlue);
  WriteAt(kValueColumn, 11, entry.entryLogin.Get(), kWhite, kBlue);
  if (settings.hidePasswords)
    WriteAt(kValueColumn, 12, ShortString(std::string(30, 'x')), kDarkGrey, kBlue);
  else
    WriteAt(kValueColumn, 12, entry.entryPassword.Get(), kWhite, kBlue);
}

void ShowMarker(int field) {
  for (int row = kFirstFieldRow; row < kFirstFieldRow + kFieldCount; ++row)
    WriteAt(kMarkerColumn, row, "  ", kBlack, kBlue);
  WriteAt(kMarkerColumn, field + kFirstFieldRow - 1,
          ShortString(std::string{static_cast<char>(kSquare), '>'}), kLightBlue, kBlue);
}

// Runs action on the stored text of field 1-5; the fields differ in size, so
// the action takes any of them.
template <typename Action>
void WithField(PhonebookEntry& entry, int field, Action action) {
  switch (field) {
    case 1:
      action(entry.description);
      break;
    case 2:
      action(entry.hostname);
      break;
    case 3:
      action(entry.lastOn);
      break;
    case 4:
      action(entry.entryLogin);
      break;
    default:
      action(entry.entryPassword);
      break;
  }
}

void EditField(PhonebookEntry& entry, int field) {
  ShortString initial;
  // A hidden password is never put on screen, not even in the field: it is
  // typed afresh or left empty.
  if (field != 5 || !settings.hidePasswords)
    WithField(entry, field, [&initial](const auto& stored) { initial = stored.Get(); });

  ShowCursor();
  SetBackground(kBlue);
  const Field& shape = kFields[field - 1];
  bool cancelled = false;
  const ShortString text = ReadLineField(shape.width, shape.maxLength, kValueColumn,
                                         static_cast<uint8_t>(field + kFirstFieldRow - 1),
                                         kLightBlue, kBlack, kMiddleDot, initial, &cancelled);
  // Esc means "leave it as it was"; for a hidden password the field started
  // empty, so taking its answer would wipe the stored password unseen.
  const bool keepHiddenPassword = field == 5 && settings.hidePasswords && cancelled;
  // Set cuts the text to what its place in the record holds.
  if (!keepHiddenPassword) WithField(entry, field, [&text](auto& stored) { stored.Set(text); });
  SetBackground(kBlack);
  HideCursor();
}

}  // namespace

void EditEntry(Phonebook& book) {
  const int number = book.cursor.currentEntry;
  if (number < 1 || number > kPhonebookEntries) return;
  // Open before anything is shown: when the record could not be written
  // back, the editor does not appear at all.
  const int file = OpenPhonebookFile();
  if (file < 0) return;

  static const ScreenImage image = BuildEditorImage();
  ScreenImage saved;
  SetWindow(1, 1, 80, 25);
  GetCells(1, 1, sizeof(saved), saved.data());
  int field = 1;
  ClearWindow();
  ShowImage(image);
  SetForeground(kBlack);
  SetBackground(kBlue);
  ShowMarker(field);
  WriteAt(26, 6, IntToStr(number), kLightBlue, kBlue);

  PhonebookEntry& entry = book.Slot(number);
  for (;;) {
    ShowValues(entry);
    // H and P move the marker as Up and Down do, whose scan codes they
    // share; a key without a character is only ever that key.
    const WholeKey key = ReadWholeKey();
    if (key.Is(kEsc)) break;
    if (key.IsScan(kUp) || key.IsLetter('H')) field = field == 1 ? kFieldCount : field - 1;
    if (key.IsScan(kDown) || key.IsLetter('P')) field = field == kFieldCount ? 1 : field + 1;
    if (key.Is(kEnter)) EditField(entry, field);
    ShowMarker(field);
  }

  // Every field confirmed during the visit is kept: there is no cancel.
  WriteEntryAt(file, book, number);
  ClosePhonebookFile(file);
  PutCells(1, 1, sizeof(saved), saved.data());
}

}  // namespace corvane
