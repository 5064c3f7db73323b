// Both help pages share one frame: light blue on blue over the whole screen,
// a logo panel in the top-left corner and the key list below it. Key names
// start in column 4 and descriptions in column 13, so the list reads as two
// columns.
#include "config/help_pages.h"

#include <cstdint>
#include <string_view>

#include "util/colours.h"
#include "util/cp437.h"

namespace corvane {

namespace {

constexpr uint8_t Attr(int foreground, int background) {
  return static_cast<uint8_t>(foreground + 16 * background);
}

constexpr uint8_t kFrameAttr = Attr(9, kBlue);         // light blue on blue
constexpr uint8_t kDescriptionAttr = Attr(14, kBlue);  // yellow
constexpr uint8_t kFooterAttr = Attr(12, kBlue);       // light red
constexpr uint8_t kHeadingAttr = Attr(12, kBlue);      // light red
constexpr uint8_t kKeyAttr = Attr(15, kBlue);          // white
constexpr uint8_t kKeyPrefixAttr = Attr(7, kBlue);     // light grey
constexpr uint8_t kKeyDashAttr = Attr(8, kBlue);       // dark grey
constexpr uint8_t kLogoAttr = Attr(11, kBlue);         // light cyan
constexpr uint8_t kTaglineAttr = Attr(7, kBlue);

constexpr int kKeyColumn = 4;
constexpr int kDescriptionColumn = 13;

struct KeyLine {
  int row;
  const char* key;
  const char* description;
};

constexpr KeyLine kPage1Lines[] = {
    {8, "Alt-D", "Dialing Directory"},
    {9, "Alt-H", "Hangup"},
    {10, "Alt-J", "Jump to Shell"},
    {11, "Alt-E", "Toggle local echo On/Off"},
    {12, "Alt-A", "Toggle ANSi/VT100 Emulation On/Off"},
    {14, "Alt-G", "Grab a Block of Text (use arrow keys to move, shift to enlarge)"},
    {15, "Alt-P", "Put the text you Grabbed"},
    {16, "Alt-S", "Save Grabbed text to a file"},
    {17, "Alt-B", "Backscroll"},
    {18, "Alt-L", "Login using Name/Password from Dialing Entry"},
    {21, "pg up", "Upload Files"},
    {22, "f1-f10", "Macros"},
};

// Written over the page lines above, which they replace.
constexpr KeyLine kPage1RenewedLines[] = {
    {13, "Alt-Q", "Quick-Dial A Host"},
    {19, "Alt-X", "Exit Corvane!"},
    {20, "Alt-C", "Corvane! configuration"},
};

constexpr KeyLine kPage2Lines[] = {
    {8, "Alt-M", "View & Edit F-Key macros"},
    {9, "Alt-R", "Clear Screen/Reset Attributes"},
    {10, "Alt-T", "Toggle Statusline On/Off"},
    {11, "Alt-=", "Toggle Doorway mode"},
    {12, "Ctrl-End", "Send Break"},
    {13, "Alt-I", "Toggle iCE colours (bright backgrounds) On/Off"},
    {15, "Pg-up", "vt102 Page-up"},
    {16, "Pg-down", "vt102 Page-down"},
    {18, "Alt-W", "Capture the session to a file On/Off"},
    {19, "Alt-F", "In the backscroll: find text (again: the next older match)"},
    {20, "Alt-W", "In the backscroll: write it to a .txt, .ans or .html file"},
    // What the upload prompt's line may hold.
    {21, "Upload", "several names; * ? [..] match; \"a b\" or a\\ b keeps blanks"},
    {22, "-r", "first on the upload line: resume the board's partial copy"},
};

constexpr KeyLine kPage2RenewedLines[] = {
    {17, "Insert", "Paste Clipboard"},
};

// The panel's lettering in half blocks: '#' a full block, '^' the upper half,
// '_' the lower half. Three rows make six dots of height.
constexpr const char* kLogoArt[] = {
    "#^^ #^# #^# # # #^# #^# #^^ #",
    "#   # # ##^ ^_^ #^# # # #^  ^",
    "^^^ ^^^ ^ ^  ^  ^ ^ ^ ^ ^^^ ^",
};
constexpr const char* kTagline = "telnet for bulletin boards";
constexpr int kPanelLeft = 2, kPanelRight = 35, kPanelTop = 2, kPanelBottom = 5;

ScreenCell& CellAt(ScreenImage& image, int column, int row) {
  return image[static_cast<size_t>((row - 1) * kScreenColumns + (column - 1))];
}

void PutText(ScreenImage& image, int column, int row, std::string_view text, uint8_t attr) {
  for (char c : text) {
    if (column > kScreenColumns) return;
    CellAt(image, column++, row) = ScreenCell{static_cast<uint8_t>(c), attr};
  }
}

void PutChar(ScreenImage& image, int column, int row, uint8_t character, uint8_t attr) {
  CellAt(image, column, row) = ScreenCell{character, attr};
}

// The part of a key name before its dash is light grey, the dash dark grey
// and the rest white; a name without a dash is all white.
void PutKeyName(ScreenImage& image, int row, std::string_view key) {
  const size_t dash = key.find('-');
  if (dash == std::string_view::npos) {
    PutText(image, kKeyColumn, row, key, kKeyAttr);
    return;
  }
  PutText(image, kKeyColumn, row, key.substr(0, dash), kKeyPrefixAttr);
  PutChar(image, kKeyColumn + static_cast<int>(dash), row, '-', kKeyDashAttr);
  PutText(image, kKeyColumn + static_cast<int>(dash) + 1, row, key.substr(dash + 1), kKeyAttr);
}

void PutKeyLine(ScreenImage& image, const KeyLine& line) {
  // Blank the row inside the frame first, so a renewed line leaves nothing of
  // an earlier text behind.
  for (int column = 2; column < kScreenColumns; ++column)
    PutChar(image, column, line.row, ' ', kFrameAttr);
  PutKeyName(image, line.row, line.key);
  PutText(image, kDescriptionColumn, line.row, line.description, kDescriptionAttr);
}

void DrawFrame(ScreenImage& image) {
  for (ScreenCell& cell : image) cell = ScreenCell{' ', kFrameAttr};
  for (int column = 2; column < kScreenColumns; ++column) {
    PutChar(image, column, 1, kBoxHorizontal, kFrameAttr);
    PutChar(image, column, kScreenRows, kBoxHorizontal, kFrameAttr);
  }
  for (int row = 2; row < kScreenRows; ++row) {
    PutChar(image, 1, row, kBoxVertical, kFrameAttr);
    PutChar(image, kScreenColumns, row, kBoxVertical, kFrameAttr);
  }
  PutChar(image, 1, 1, kBoxTopLeft, kFrameAttr);
  PutChar(image, kScreenColumns, 1, kBoxTopRight, kFrameAttr);
  PutChar(image, 1, kScreenRows, kBoxBottomLeft, kFrameAttr);
  PutChar(image, kScreenColumns, kScreenRows, kBoxBottomRight, kFrameAttr);

  // The logo panel's own border: down from the top line at column 36 and
  // back into the left edge along row 6.
  const int panelEdge = kPanelRight + 1;
  const int panelFloor = kPanelBottom + 1;
  PutChar(image, panelEdge, 1, kBoxTeeDown, kFrameAttr);
  for (int row = kPanelTop; row <= kPanelBottom; ++row)
    PutChar(image, panelEdge, row, kBoxVertical, kFrameAttr);
  PutChar(image, 1, panelFloor, kBoxTeeRight, kFrameAttr);
  for (int column = 2; column < panelEdge; ++column)
    PutChar(image, column, panelFloor, kBoxHorizontal, kFrameAttr);
  PutChar(image, panelEdge, panelFloor, kBoxBottomRight, kFrameAttr);

  const int panelWidth = kPanelRight - kPanelLeft + 1;
  const int artWidth = static_cast<int>(std::string_view(kLogoArt[0]).size());
  const int artLeft = kPanelLeft + (panelWidth - artWidth) / 2;
  for (int line = 0; line < 3; ++line) {
    int column = artLeft;
    for (char c : std::string_view(kLogoArt[line])) {
      const uint8_t glyph = BlockArtGlyph(c);
      PutChar(image, column++, kPanelTop + line, glyph, kLogoAttr);
    }
  }
  const int taglineWidth = static_cast<int>(std::string_view(kTagline).size());
  PutText(image, kPanelLeft + (panelWidth - taglineWidth) / 2, kPanelBottom, kTagline,
          kTaglineAttr);
}

}  // namespace

// Built afresh on every call: two screens of cells cost nothing next to
// showing them, and nothing is left lying about between openings.
ScreenImage HelpPage(int page) {
  ScreenImage image{};
  DrawFrame(image);
  if (page == 2) {
    for (const KeyLine& line : kPage2Lines) PutKeyLine(image, line);
    PutText(image, kKeyColumn, 14, "Shift+", kHeadingAttr);
    PutText(image, 23, 24, "Page 2/2 - Press <space> for page #1!", kFooterAttr);
    for (const KeyLine& line : kPage2RenewedLines) PutKeyLine(image, line);
  } else {
    for (const KeyLine& line : kPage1Lines) PutKeyLine(image, line);
    PutText(image, 22, 24, "Page 1/2 - Press <space> for next page!", kFooterAttr);
    for (const KeyLine& line : kPage1RenewedLines) PutKeyLine(image, line);
  }
  return image;
}

}  // namespace corvane
