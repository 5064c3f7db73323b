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

}  // namespace

void Grab::ShowMarked(const ScreenImage& picture) const {
  ScreenImage marked = picture;
  for (int row = selection_.top; row < selection_.top + selection_.height; ++row) {
    for (int column = selection_.left; column < selection_.left + selection_.width; ++column)
      CellAt(marked, column, row).attribute ^= kMarkBits;
  }
  ShowImage(marked);
}

void Grab::TakeText(ScreenImage& picture) {
  grabCount_ = 0;
  for (int row = selection_.top; row < selection_.top + selection_.height; ++row) {
    ShortString& line = grabLines_[grabCount_++];
    line.clear();
    for (int column = selection_.left; column < selection_.left + selection_.width; ++column) {
      // Rows of the history never filled hold zero bytes; on screen they are
      // blanks, and so they are in the text.
      uint8_t character = CellAt(picture, column, row).character;
      line.push_back(character == 0 ? ' ' : character);
    }
    while (!line.empty() && line[line.size() - 1] == ' ') line.pop_back();
  }
}

void Grab::GrabText() {
  ScreenImage picture;
  GetCells(1, 1, sizeof picture, picture.data());
  // The marks are drawn on copies; the screen goes back from this one.
  const ScreenImage kept = picture;
  if (!selectionPlaced_) {
    selection_.top = screen.TerminalTop;
    selectionPlaced_ = true;
  }
  KeepOnScreen(selection_);
  for (;;) {
    ShowMarked(picture);
    // K, M, H and P move as Left, Right, Up and Down do, whose scan codes
    // they share; Enter and Esc end the grab as characters only.
    const WholeKey key = ReadWholeKey();
    if (key.Is(kEnter) || key.Is(kEsc)) break;
    // Shift decides between moving and resizing.
    if (ShiftHeld()) {
      Resize(selection_, key.code);
    } else {
      Move(selection_, key.code);
    }
  }
  TakeText(picture);
  ShowImage(kept);
}

void Grab::PasteGrab() const {
  if (grabCount_ == 0 || !paste_.sendText || !paste_.putByte) return;
  // A single line goes as typed text the user finishes; several lines are
  // typed out each with its Enter.
  if (grabCount_ == 1) {
    paste_.sendText(grabLines_[0].view());
    return;
  }
  for (int i = 0; i < grabCount_; ++i) {
    paste_.sendText(grabLines_[i].view());
    paste_.putByte(kCarriageReturn);
  }
}

bool Grab::SaveGrab(const ShortString& fileName) const {
  // An empty name is what the prompt gives back on Esc: the user changed
  // their mind, so nothing is created.
  if (grabCount_ == 0 || fileName.empty()) return false;
  std::string path = fileName.str();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  bool written = true;
  for (int i = 0; i < grabCount_ && written; ++i) {
    std::string_view line = grabLines_[i].view();
    written = std::fwrite(line.data(), 1, line.size(), file) == line.size() &&
              std::fwrite("\r\n", 1, 2, file) == 2;
  }
  // A full disk shows up here at the latest. What was written stays: the
  // name is the user's, and removing whatever it names is not ours to do.
  return std::fclose(file) == 0 && written;
}

GrabRect& Grab::GrabSelection() {
  // Whoever sets the rectangle through here has placed it.
  selectionPlaced_ = true;
  return selection_;
}

const ShortString& Grab::GrabLine(int number) const {
  static const ShortString kNone;
  if (number < 1 || number > grabCount_) return kNone;
  return grabLines_[number - 1];
}

void Grab::ResetGrab() {
  selection_ = GrabRect{};
  selectionPlaced_ = false;
  grabCount_ = 0;
  for (ShortString& line : grabLines_) line.clear();
}

}  // namespace corvane
