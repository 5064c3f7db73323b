// The phonebook: a page of 11 of the 100 entries with a selection bar, the
// selected entry's details, and a dial box in which the dialer reports. The
// picture is drawn once per visit; after every key only the list rows and
// the details are written again, so whatever a dialog changed is put right.
#include "phonebook/phonebook_screen.h"

#include <string>

#include "config/config_editor.h"
#include "config/help_screen.h"
#include "config/logo.h"
#include "config/prompt_boxes.h"
#include "net/byte_channel.h"
#include "phonebook/dialer.h"
#include "phonebook/entry_editor.h"
#include "phonebook/phonebook_file.h"
#include "phonebook/phonebook_image.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "screen/write_at.h"
#include "util/colours.h"
#include "util/key_codes.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kListRows = 11;
constexpr int kFirstListRow = 6;
constexpr int kLastEntry = kPhonebookEntries;
constexpr int kLastTopEntry = kLastEntry - kListRows + 1;

// Keys as the screen acts on them: the scan code of a key without a
// character (see ReadKeyCode for the characters that stand in for keys).
constexpr uint8_t kNoKey = 0;
constexpr uint8_t kCtrlPOrAltQ = kAltQ;  // Ctrl-P, character 16, reads the same

constexpr int kDetailsColumn = 13;
constexpr int kDetailsWidth = 15;

constexpr const char* kDeleteQuestion = "Sure you want to delete this entry ";
constexpr const char* kQuitQuestion = "Would you Like to Quit Corvane  ";

ShortString FirstChars(const ShortString& text, int count) {
  return ShortString(text.view().substr(0, static_cast<size_t>(count)));
}

ShortString PadRight(ShortString text, int width) {
  while (text.size() < width) text.push_back(' ');
  return text;
}

// A value cut to 13 characters is marked with "..".
ShortString Abbreviated(const ShortString& text) {
  return text.size() > 13 ? FirstChars(text, 13) + ".." : text;
}

void DrawListRow(const Phonebook& book, int k) {
  const PhonebookCursor& cursor = book.cursor;
  const int number = cursor.topEntry + k - 1;
  const int row = k + kFirstListRow - 1;
  const bool selected = k == cursor.barRow;
  const int foreground = selected ? kLightBlue : kWhite;
  const int background = selected ? kBlue : kBlack;
  const PhonebookEntry& entry = book.Slot(number);
  const ShortString description = entry.description.Get();
  const ShortString hostname = entry.hostname.Get();

  // The arrows take the row's colours from the current attribute.
  SetForeground(foreground);
  SetBackground(background);
  MoreArrow(description.size() > 41, 52, row, foreground);
  WriteAt(2, row, " " + PadRight(IntToStr(number), 3), foreground, background);
  WriteAt(9, row, " " + PadRight(FirstChars(description, 41), 41) + " ", foreground, background);
  WriteAt(55, row, PadRight("", 26), foreground, background);
  WriteAt(55, row, FirstChars(hostname, 25), foreground, background);
  MoreArrow(hostname.size() > 25, 80, row, foreground);
}

void DrawDetails(Phonebook& book) {
  const PhonebookEntry& entry = book.Selected();
  WriteAt(kDetailsColumn, 21, PadRight(entry.lastOn.Get(), kDetailsWidth), kWhite, kBlack);
  if (settings.hidePasswords) {
    WriteAt(kDetailsColumn, 22, ShortString(std::string(kDetailsWidth, 'x')), kDarkGrey, kBlack);
  } else {
    WriteAt(kDetailsColumn, 22, PadRight(Abbreviated(entry.entryPassword.Get()), kDetailsWidth),
            kWhite, kBlack);
  }
  WriteAt(kDetailsColumn, 23, PadRight(Abbreviated(entry.entryLogin.Get()), kDetailsWidth), kWhite,
          kBlack);
}

// One key as the code the screen acts on. A key without a character gives
// its scan code, unless that code is Enter's or Esc's. Of the characters,
// Enter and Esc count, and those that stand in for a key on purpose: H, P, I
// and Q move like Up, Down, PgUp and PgDn, the comma opens the help like
// Alt-Z, Ctrl-P the quick dial like Alt-Q. Any other character is nothing:
// typing S never asks to delete an entry (Del), nor do ";", "." and "-"
// open the entry editor (F1), the settings (Alt-C) or the quit box (Alt-X).
uint8_t ReadKeyCode() {
  const WholeKey key = ReadWholeKey();
  if (key.extended) return key.code == kEnter || key.code == kEsc ? kNoKey : key.code;
  switch (key.code) {
    case kEnter:
    case kEsc:
    case 'H':
    case 'P':
    case 'I':
    case 'Q':
    case ',':
    case kCtrlPOrAltQ:
      return key.code;
    default:
      return kNoKey;
  }
}

// Enter: the selected entry is dialled again and again until it connects or
// the user presses Esc, during an attempt or in the pause after a failure.
bool DialWithRedial(Phonebook& book, Dialer& dialer) {
  bool connected = false;
  dialer.cancelled = false;
  dialer.StartRedialling();
  while (!connected && !dialer.cancelled) {
    if (ChannelConnected(dialer.connection())) break;  // never dial over an open connection
    if (KeyAvailable() && ReadKeyCode() == kEsc) dialer.cancelled = true;
    if (!dialer.cancelled) connected = dialer.DialEntry(book);
    // The "Last Attempt" row keeps the failure while the next one starts.
    if (!connected) ClearDialFields();
  }
  dialer.StopRedialling();
  return connected;
}

void Leave(Phonebook& book, bool connected, bool quickDial) {
  SetWindow(1, screen.TerminalTop, 80, 25);
  ShowCursor();
  ClearWindow();
  RestoreScreen(1);
  if (!connected) return;

  ShowConnectedMarker(true);
  session.terminalType = settings.defaultEmulation;
  session.loginName.clear();
  session.password.clear();
  // A quick dial has set the host, the title and the marker itself.
  if (quickDial) return;
  const PhonebookEntry& entry = book.Selected();
  session.loginName = entry.entryLogin.Get();
  session.password = entry.entryPassword.Get();
  // As stored, port and prefix included: this is what the title shows.
  session.connectedHost = entry.hostname.Get();
  SetWindowTitle();
}

}  // namespace

void MovePhonebookCursor(PhonebookCursor& cursor, uint8_t key) {
  switch (key) {
    case kUp:
      if (cursor.barRow > 1) {
        --cursor.barRow;
      } else if (cursor.topEntry > 1) {
        --cursor.topEntry;
      }
      if (cursor.currentEntry > 1) --cursor.currentEntry;
      break;
    case kDown:
      if (cursor.barRow < kListRows) {
        ++cursor.barRow;
      } else if (cursor.topEntry + kListRows - 1 < kLastEntry) {
        ++cursor.topEntry;
      }
      if (cursor.currentEntry < kLastEntry) ++cursor.currentEntry;
      break;
    case kPgUp:
      if (cursor.currentEntry > kListRows && cursor.topEntry > 10) {
        cursor.topEntry -= 10;
        cursor.currentEntry -= 10;
      } else {
        cursor = PhonebookCursor{};
      }
      break;
    case kPgDn:
      if (cursor.currentEntry + 20 <= kLastEntry) {
        cursor.topEntry += 10;
        cursor.currentEntry += 10;
      } else {
        cursor.topEntry = kLastTopEntry;
        cursor.barRow = kListRows;
        cursor.currentEntry = kLastEntry;
      }
      break;
    default:
      break;
  }
}

void ClearEntry(Phonebook& book, int n) {
  const int file = OpenPhonebookFile();
  if (file < 0) return;
  book.Slot(n) = PhonebookEntry{};
  WriteEntryAt(file, book, n);
  ClosePhonebookFile(file);
}

namespace {

// What the phonebook's key loop has come to.
struct PhonebookVisit {
  bool connected = false;
  bool quickDial = false;  // connected through Alt-Q rather than an entry
};

// Acts on one key of the list. A key that leaves the screen is kept in key;
// one that must not (Enter after dialling, Alt-C) is made 0.
void ActOnPhonebookKey(Phonebook& book, Dialer& dialer, StatusBar& statusBar, uint8_t& key,
                       PhonebookVisit& visit) {
  switch (key) {
    case kUp:
    case kDown:
    case kPgUp:
    case kPgDn:
      MovePhonebookCursor(book.cursor, key);
      break;
    case kEnter:
      // Already connected: its message has been shown and Enter, kept,
      // leaves the screen.
      if (AlreadyConnected(dialer.connection())) break;
      visit.connected = DialWithRedial(book, dialer);
      key = 0;
      break;
    case kCtrlPOrAltQ:
      if (dialer.CallHost("")) {
        visit.connected = true;
        visit.quickDial = true;
      }
      HideCursor();
      break;
    case kF1:
      EditEntry(book);
      break;
    case kDel:
      if (YesNoBox(PromptText(kDeleteQuestion), false)) ClearEntry(book, book.cursor.currentEntry);
      break;
    case kAltZ:
      HelpScreen();
      HideCursor();
      break;
    case kAltC:
      ConfigEditor(statusBar);
      HideCursor();
      key = 0;
      break;
    case kAltX:
      if (YesNoBox(PromptText(kQuitQuestion), false)) ExitWithLogo();
      break;
    default:
      break;
  }
}

}  // namespace

void PhonebookScreen(Phonebook& book, Dialer& dialer, StatusBar& statusBar) {
  SaveScreen(1);
  HideCursor();
  screen.CurrentAttr = 0;
  SetWindow(1, 1, 80, 25);
  ShowImage(PhonebookImage());

  PhonebookVisit visit;
  uint8_t key = 0;
  do {
    visit.connected = false;
    for (int k = 1; k <= kListRows; ++k) DrawListRow(book, k);
    DrawDetails(book);
    key = ReadKeyCode();
    ActOnPhonebookKey(book, dialer, statusBar, key, visit);
  } while (key != kEsc && key != kEnter && !visit.connected);

  Leave(book, visit.connected, visit.quickDial);
}

}  // namespace corvane
