// The yes/no question, the two-second message and the one-second on/off
// notice. Each draws over whatever is on screen after saving it in its own
// slot, so the caller gets its picture, colour, window and cursor back as they
// were. Positions are relative to the terminal window, which keeps the boxes
// clear of the status bar when it is shown.
#include "config/prompt_boxes.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "screen/keyboard.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "util/cp437.h"
#include "util/key_codes.h"
#include "util/strings.h"

namespace corvane {

namespace {

// K and M choose as Left and Right do, whose scan codes they share.
constexpr char kSelectYesLetter = 'K';
constexpr char kSelectNoLetter = 'M';

// The choice with the selected word highlighted light blue on blue. The No
// form ends on a black background so nothing after it inherits the blue.
constexpr const char* kYesSelected = "|17|09 Yes |16 |01No ";
constexpr const char* kNoSelected = "|16|01 Yes |17 |09No |16";

// The emblem every prompt's text starts with: "|08|16█|23▀|07█|15▄█|16 |09".
constexpr std::string_view kPromptEmblem = "|08|16\xDB|23\xDF|07\xDB|15\xDC\xDB|16 |09";

// A frame row: colour code, left corner, run of fill, right corner.
std::string FrameRow(const char* colour, uint8_t left, uint8_t fill, int width, uint8_t right) {
  std::string row = colour;
  row += static_cast<char>(left);
  row.append(static_cast<size_t>(width), static_cast<char>(fill));
  row += static_cast<char>(right);
  return row;
}

// A colour code and the frame's side, to close a padded line with.
ShortString FrameSide(const char* colour) {
  ShortString side = colour;
  side.push_back(kBoxVertical);
  return side;
}

void UseTerminalWindow() {
  SetWindow(1, screen.TerminalTop, 80, 25);
}

void WriteRowAt(int column, int row, std::string_view text) {
  MoveInWindow(column, row);
  WritePipeText(text);
}

}  // namespace

ShortString PromptText(std::string_view question) {
  return ShortString(kPromptEmblem) + question;
}

void DrawPromptFrame() {
  UseTerminalWindow();
  SetBackground(0);
  WriteRowAt(13, 9, FrameRow("|03", kBoxTopLeft, kBoxHorizontal, 52, kBoxTopRight));
  WriteRowAt(13, 10, FrameRow("|03", kBoxVertical, ' ', 52, kBoxVertical));
  WriteRowAt(13, 11, FrameRow("|03", kBoxBottomLeft, kBoxHorizontal, 52, kBoxBottomRight));
}

bool YesNoBox(const ShortString& prompt, bool keepCursorSize, Preselect preselect) {
  SaveScreen(2);
  UseTerminalWindow();
  if (keepCursorSize) HideCursorKeepSize();
  DrawPromptFrame();
  // Light magenta unless the prompt brings its own colours.
  WriteRowAt(15, 10, (ShortString("|13") + prompt).view());

  const int choiceColumn = 15 + VisibleLength(prompt);
  bool answer = preselect == Preselect::kYes;
  WriteRowAt(choiceColumn, 10, answer ? kYesSelected : kNoSelected);

  for (;;) {
    // A key without a character answers nothing, even where its scan code
    // is the code of Y or N (Shift-F6, Alt-2): only the arrows move.
    const WholeKey key = ReadWholeKey();
    if (key.IsScan(kLeft) || key.IsLetter(kSelectYesLetter)) {
      WriteRowAt(choiceColumn, 10, kYesSelected);
      answer = true;
    } else if (key.IsScan(kRight) || key.IsLetter(kSelectNoLetter)) {
      WriteRowAt(choiceColumn, 10, kNoSelected);
      answer = false;
    } else if (key.IsLetter('Y')) {
      answer = true;
      break;
    } else if (key.IsLetter('N') || key.Is(kEsc)) {
      answer = false;
      break;
    } else if (key.Is(kEnter)) {
      break;
    }
  }

  if (keepCursorSize) ShowCursorKeptSize();
  RestoreScreen(2);
  return answer;
}

void MessageBox(const ShortString& text) {
  HideCursor();
  SaveScreen(3);
  UseTerminalWindow();

  WriteRowAt(14, 12, FrameRow("|08", kBoxTopLeft, kBoxHorizontal, 55, kBoxTopRight));
  // The text, a blank and padding fill the 54 cells inside; a longer text is
  // shown whole and pushes the right edge out rather than being cut.
  ShortString middle = FrameSide("|08") + " |15";
  middle += PadVisible(text + " |13", FrameSide("|08"), ' ', 53);
  WriteRowAt(14, 13, middle.view());
  WriteRowAt(14, 14, FrameRow("|08", kBoxBottomLeft, kBoxHorizontal, 55, kBoxBottomRight));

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

ShortString FittedPath(std::string_view path, int room) {
  std::string shown = Utf8ToCp437(path);
  if (room < 4) room = 4;
  if (static_cast<int>(shown.size()) > room)
    shown = "..." + shown.substr(shown.size() - static_cast<size_t>(room - 3));
  return ShortString(shown);
}

bool MayWriteFile(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return true;
  if (S_ISDIR(info.st_mode)) {
    SaveFailedBox(path, EISDIR);
    return false;
  }
  return YesNoBox(PromptText("File exists! Replace it  "), true, Preselect::kNo);
}

void ToggleNotice(std::string_view text, bool on) {
  const char* word = on ? "on" : "off";
  HideCursor();
  SaveScreen(1);
  UseTerminalWindow();

  WriteRowAt(27, 12, FrameRow("|08", kBoxTopLeft, kBoxHorizontal, 24, kBoxTopRight));
  ShortString middle = FrameSide("|08") + "   |15";
  middle += PadVisible(ShortString(text) + " |13" + word, FrameSide("|08"), ' ', 20);
  WriteRowAt(27, 13, middle.view());
  WriteRowAt(27, 14, FrameRow("|08", kBoxBottomLeft, kBoxHorizontal, 24, kBoxBottomRight));

  WaitForKey(1);

  RestoreScreen(1);
  ShowCursor();
}

}  // namespace corvane
