// The screen grab: a rectangle marked with the cursor keys, its text kept
// until the next grab, pasted to the connection or saved as a text file.
#include <algorithm>
#include <cstdio>
#include <string>

#include "screen/backscroll.h"
#include "screen/keyboard.h"
#include "screen/screen.h"
#include "util/key_codes.h"

namespace corvane {

namespace {

constexpr uint8_t kCarriageReturn = 13;
// Bits 3 and 7 of the attribute: a marked cell shows bright on bright, so
// the rectangle stands out on any colours and goes back by the same XOR.
constexpr uint8_t kMarkBits = 0x88;

GrabRect selection;
// The first grab starts on the terminal's first row, not on the status bar;
// after that the rectangle stays where the user left it.
bool selectionPlaced = false;
ShortString grabLines[kGrabMaxLines];
int grabCount = 0;

PasteTextProc pasteText = nullptr;
PasteByteProc pasteByte = nullptr;

void Move(GrabRect& r, uint8_t key) {
  switch (key) {
    case kLeft:
      if (r.left > 1) --r.left;
      break;
    case kRight:
      ++r.left;
      if (r.left + r.width > kScreenColumns + 1) r.left = kScreenColumns + 1 - r.width;
      break;
    case kUp:
      if (r.top > 1) --r.top;
      break;
    case kDown:
      ++r.top;
      if (r.top + r.height > kScreenRows + 1) r.top = kScreenRows + 1 - r.height;
      break;
    default:
      break;
  }
}

void Resize(GrabRect& r, uint8_t key) {
  switch (key) {
    case kLeft:
      if (r.width > 1) --r.width;
      break;
    case kRight:
      ++r.width;
      if (r.left + r.width > kScreenColumns + 1) r.width = kScreenColumns + 1 - r.left;
      break;
    case kUp:
      if (r.height > 1) --r.height;
      break;
    case kDown:
      ++r.height;
      if (r.top + r.height > kScreenRows + 1) r.height = kScreenRows + 1 - r.top;
      break;
    default:
      break;
  }
}

// The rectangle as the rules keep it: on the screen, at least one cell.
void KeepOnScreen(GrabRect& r) {
  r.left = std::clamp(r.left, 1, kScreenColumns);
  r.top = std::clamp(r.top, 1, kScreenRows);
  r.width = std::clamp(r.width, 1, kScreenColumns + 1 - r.left);
  r.height = std::clamp(r.height, 1, kScreenRows + 1 - r.top);
}

ScreenCell& CellAt(ScreenImage& image, int column, int row) {
  return image[static_cast<size_t>(row - 1) * kScreenColumns + (column - 1)];
}

void ShowMarked(const ScreenImage& picture) {
  ScreenImage marked = picture;
  for (int row = selection.top; row < selection.top + selection.height; ++row) {
    for (int column = selection.left; column < selection.left + selection.width; ++column)
      CellAt(marked, column, row).attribute ^= kMarkBits;
  }
  ShowImage(marked);
}

void TakeText(ScreenImage& picture) {
  grabCount = 0;
  for (int row = selection.top; row < selection.top + selection.height; ++row) {
    ShortString& line = grabLines[grabCount++];
    line.clear();
    for (int column = selection.left; column < selection.left + selection.width; ++column) {
      // Rows of the history never filled hold zero bytes; on screen they are
      // blanks, and so they are in the text.
      uint8_t character = CellAt(picture, column, row).character;
      line.push_back(character == 0 ? ' ' : character);
    }
    while (!line.empty() && line[line.size() - 1] == ' ') line.pop_back();
  }
}

}  // namespace

void GrabText() {
  ScreenImage picture;
  GetCells(1, 1, sizeof picture, picture.data());
  // The marks are drawn on copies; the screen goes back from this one.
  const ScreenImage kept = picture;
  if (!selectionPlaced) {
    selection.top = screen.TerminalTop;
    selectionPlaced = true;
  }
  KeepOnScreen(selection);
  for (;;) {
    ShowMarked(picture);
    // K, M, H and P move as Left, Right, Up and Down do, whose scan codes
    // they share; Enter and Esc end the grab as characters only.
    const WholeKey key = ReadWholeKey();
    if (key.Is(kEnter) || key.Is(kEsc)) break;
    // Shift decides between moving and resizing.
    if (ShiftHeld()) {
      Resize(selection, key.code);
    } else {
      Move(selection, key.code);
    }
  }
  TakeText(picture);
  ShowImage(kept);
}

void PasteGrab() {
  if (grabCount == 0 || pasteText == nullptr || pasteByte == nullptr) return;
  // A single line goes as typed text the user finishes; several lines are
  // typed out each with its Enter.
  if (grabCount == 1) {
    pasteText(grabLines[0].view());
    return;
  }
  for (int i = 0; i < grabCount; ++i) {
    pasteText(grabLines[i].view());
    pasteByte(kCarriageReturn);
  }
}

bool SaveGrab(const ShortString& fileName) {
  // An empty name is what the prompt gives back on Esc: the user changed
  // their mind, so nothing is created.
  if (grabCount == 0 || fileName.empty()) return false;
  std::string path = fileName.str();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = true;
  for (int i = 0; i < grabCount && written; ++i) {
    std::string_view line = grabLines[i].view();
    written = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
              std::fwrite("\r\n", 1, 2, file) == 2;
  }
  // A full disk shows up here at the latest. What was written stays: the
  // name is the user's, and removing whatever it names is not ours to do.
  return std::fclose(file) == 0 && written;
}

GrabRect& GrabSelection() {
  // Whoever sets the rectangle through here has placed it.
  selectionPlaced = true;
  return selection;
}

int GrabCount() {
  return grabCount;
}

const ShortString& GrabLine(int number) {
  static const ShortString kNone;
  if (number < 1 || number > grabCount) return kNone;
  return grabLines[number - 1];
}

void ResetGrab() {
  selection = GrabRect{};
  selectionPlaced = false;
  grabCount = 0;
  for (ShortString& line : grabLines) line.clear();
}

void SetPasteSender(PasteTextProc sendText, PasteByteProc putByte) {
  pasteText = sendText;
  pasteByte = putByte;
}

}  // namespace corvane
