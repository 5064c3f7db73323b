// The yes/no question, the two-second message and the one-second on/off
// notice. Each draws over whatever is on screen after saving it in its own
// slot, so the caller gets its picture, colour, window and cursor back as they
// were. Positions are relative to the terminal window, which keeps the boxes
// clear of the status bar when it is shown.
#include "config/prompt_boxes.h"

#include <cstring>
#include <string>

#include "screen/keyboard.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "util/key_codes.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr char kTopLeft = static_cast<char>(218);
constexpr char kHorizontal = static_cast<char>(196);
constexpr char kTopRight = static_cast<char>(191);
constexpr char kVertical = static_cast<char>(179);
constexpr char kBottomLeft = static_cast<char>(192);
constexpr char kBottomRight = static_cast<char>(217);

// Scan codes of Left and Right; they arrive after a zero and are taken as the
// letters with the same codes, so K and M move the selection as well.
constexpr uint8_t kSelectYes = 'K';
constexpr uint8_t kSelectNo = 'M';

// The choice with the selected word highlighted light blue on blue. The No
// form ends on a black background so nothing after it inherits the blue.
constexpr const char* kYesSelected = "|17|09 Yes |16 |01No ";
constexpr const char* kNoSelected = "|16|01 Yes |17 |09No |16";

// A frame row: colour code, left corner, run of fill, right corner.
std::string FrameRow(const char* colour, char left, char fill, int width, char right) {
  std::string row = colour;
  row += left;
  row.append(static_cast<size_t>(width), fill);
  row += right;
  return row;
}

void UseTerminalWindow() {
  SetWindow(1, screen.TerminalTop, 80, 25);
}

void WriteRowAt(int column, int row, std::string_view text) {
  MoveInWindow(column, row);
  WritePipeText(text);
}

uint8_t UpperCase(uint8_t key) {
  return key >= 'a' && key <= 'z' ? static_cast<uint8_t>(key - 'a' + 'A') : key;
}

}  // namespace

void DrawPromptFrame() {
  UseTerminalWindow();
  SetBackground(0);
  WriteRowAt(13, 9, FrameRow("|03", kTopLeft, kHorizontal, 52, kTopRight));
  WriteRowAt(13, 10, FrameRow("|03", kVertical, ' ', 52, kVertical));
  WriteRowAt(13, 11, FrameRow("|03", kBottomLeft, kHorizontal, 52, kBottomRight));
}

bool YesNoBox(const ShortString& prompt, bool keepCursorSize) {
  SaveScreen(2);
  UseTerminalWindow();
  if (keepCursorSize) HideCursorKeepSize();
  DrawPromptFrame();
  // Light magenta unless the prompt brings its own colours.
  WriteRowAt(15, 10, (ShortString("|13") + prompt).view());

  const int choiceColumn = 15 + VisibleLength(prompt);
  WriteRowAt(choiceColumn, 10, kYesSelected);
  bool answer = true;

  uint8_t key = 0;
  do {
    // The zero that announces an extended key matches nothing and is passed
    // over; its scan code is then read as if it were a character.
    key = UpperCase(ReadKey());
    if (key == kSelectYes) {
      WriteRowAt(choiceColumn, 10, kYesSelected);
      answer = true;
    } else if (key == kSelectNo) {
      WriteRowAt(choiceColumn, 10, kNoSelected);
      answer = false;
    }
  } while (key != kEnter && key != kEsc && key != 'N' && key != 'Y');

  if (key == 'Y') answer = true;
  if (key == 'N' || key == kEsc) answer = false;

  if (keepCursorSize) ShowCursorKeptSize();
  RestoreScreen(2);
  return answer;
}

void MessageBox(const ShortString& text) {
  HideCursor();
  SaveScreen(3);
  UseTerminalWindow();

  WriteRowAt(14, 12, FrameRow("|08", kTopLeft, kHorizontal, 55, kTopRight));
  // The text, a blank and padding fill the 54 cells inside; a longer text is
  // shown whole and pushes the right edge out rather than being cut.
  ShortString middle = ShortString("|08") + std::string_view(&kVertical, 1) + " |15";
  middle +=
      PadVisible(text + " |13", ShortString("|08") + std::string_view(&kVertical, 1), ' ', 53);
  WriteRowAt(14, 13, middle.view());
  WriteRowAt(14, 14, FrameRow("|08", kBottomLeft, kHorizontal, 55, kBottomRight));

  // A key ends the wait early but stays for whoever reads next.
  WaitForKey(2);

  RestoreScreen(3);
  ShowCursor();
}

void SaveFailedBox(std::string_view path, int errorNumber) {
  if (size_t slash = path.find_last_of('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  ShortString text = "Could not save ";
  text += path;
  text += ": ";
  text += std::strerror(errorNumber);
  MessageBox(text);
}

void ToggleNotice(std::string_view text, bool on) {
  const char* word = on ? "on" : "off";
  HideCursor();
  SaveScreen(1);
  UseTerminalWindow();

  WriteRowAt(27, 12, FrameRow("|08", kTopLeft, kHorizontal, 24, kTopRight));
  ShortString middle = ShortString("|08") + std::string_view(&kVertical, 1) + "   |15";
  middle += PadVisible(ShortString(text) + " |13" + word,
                       ShortString("|08") + std::string_view(&kVertical, 1), ' ', 20);
  WriteRowAt(27, 13, middle.view());
  WriteRowAt(27, 14, FrameRow("|08", kBottomLeft, kHorizontal, 24, kBottomRight));

  WaitForKey(1);

  RestoreScreen(1);
  ShowCursor();
}

}  // namespace corvane
