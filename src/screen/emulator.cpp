#include "screen/emulator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "screen/screen.h"
#include "util/colours.h"
#include "util/screen_types.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {

EmulatorState emulator;

namespace {

NoticeProc noticeRoutine = nullptr;
ReplyProc replyRoutine = nullptr;

void SendReply(std::string_view reply) {
  if (replyRoutine != nullptr) replyRoutine(reply);
}

constexpr uint8_t kEscape = 27;

// Numbers from the remote side saturate here, well inside int, so no sum of
// a parameter and a screen coordinate can overflow.
constexpr int kNumberLimit = 999'999'999;

// Bytes that end a run of printable text outside a sequence; everything
// else (carriage return, backspace, the other control codes and 128-255
// included) goes to the output driver as it is.
constexpr std::array<bool, 256> MakeRunStops() {
  std::array<bool, 256> stops{};
  for (uint8_t byte : {0, 7, 9, 10, 12, 14, 15, 27}) stops[byte] = true;
  return stops;
}
constexpr std::array<bool, 256> kRunStop = MakeRunStops();

// VT100 special graphics letters with a CP437 counterpart; other bytes map
// to themselves.
constexpr std::array<uint8_t, 256> MakeLineDrawing() {
  std::array<uint8_t, 256> map{};
  for (int byte = 0; byte < 256; ++byte) map[byte] = static_cast<uint8_t>(byte);
  map['j'] = 217;  // ┘
  map['k'] = 191;  // ┐
  map['l'] = 218;  // ┌
  map['m'] = 192;  // └
  map['n'] = 197;  // ┼
  map['q'] = 196;  // ─
  map['t'] = 195;  // ├
  map['u'] = 180;  // ┤
  map['v'] = 193;  // ┴
  map['w'] = 194;  // ┬
  map['x'] = 179;  // │
  map['~'] = 254;  // ■
  return map;
}
constexpr std::array<uint8_t, 256> kLineDrawing = MakeLineDrawing();

// What a byte does inside a control sequence.
enum class CsiByte : uint8_t {
  kParameter,  // collected into ParamText (digits, ";", "?", "=", other bytes)
  kFinal,      // ends the sequence and runs its command, if it has one
  kAbort,      // ends the sequence with no other effect
  kEscape,     // ends the sequence and starts a new one
};

// Every byte from "@" to "~" ends a sequence, whether or not it names a
// command here. Art from current ANSI editors sends sequences this emulator
// has no use for, such as the 24-bit colours of CSI 1;R;G;B t; collecting
// their final as a parameter would swallow the text after it and run some
// later letter as a command.
constexpr std::array<CsiByte, 256> MakeCsiClasses() {
  std::array<CsiByte, 256> classes{};
  for (int byte = '@'; byte <= '~'; ++byte) classes[byte] = CsiByte::kFinal;
  for (uint8_t byte : {' ', '\n', '\r', '<', '!'}) classes[byte] = CsiByte::kAbort;
  classes[27] = CsiByte::kEscape;
  return classes;
}
constexpr std::array<CsiByte, 256> kCsiClass = MakeCsiClasses();

constexpr std::string_view kDeviceAttributes = "\x1b[?128;1;2c";

void Flush() {
  if (!emulator.OutputRun.empty()) {
    WriteText(emulator.OutputRun.view());
    emulator.OutputRun.clear();
  }
}

void CallHook(ScreenHookProc hook) {
  if (hook != nullptr) hook();
}

// A run of printable bytes from the input. Without line drawing the bytes go
// to the output driver straight from the input, a whole run per call; with it
// they are translated through OutputRun.
void WriteRun(const uint8_t* bytes, size_t count) {
  emulator.LastChar = bytes[count - 1];
  if (!emulator.LineDrawing) {
    Flush();
    while (count > 0) {
      size_t piece = std::min<size_t>(count, ShortString::kMaxLength);
      WriteText(std::string_view(reinterpret_cast<const char*>(bytes), piece));
      bytes += piece;
      count -= piece;
    }
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    if (emulator.OutputRun.full()) Flush();
    emulator.OutputRun.push_back(kLineDrawing[bytes[i]]);
  }
}

// --- Parameters -----------------------------------------------------------

// The whole text as one decimal number, leading blanks and a sign allowed;
// anything that is not entirely a number counts as 0. A board may send a
// negative count, and the commands tell "below 1" from "0" for it. Large
// numbers saturate.
int Number(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  int value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value >= kNumberLimit / 10 ? kNumberLimit : value * 10 + (c - '0');
  }
  value = std::min(value, kNumberLimit);
  return negative ? -value : value;
}

// Field `index` (0-based) of the text split at semicolons; missing is "".
std::string_view Field(std::string_view text, int index, bool* present = nullptr) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    size_t semicolon = text.find(';', start);
    if (semicolon == std::string_view::npos) {
      if (present != nullptr) *present = false;
      return {};
    }
    start = semicolon + 1;
  }
  if (present != nullptr) *present = true;
  size_t end = text.find(';', start);
  return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// --- Cursor moves, bounded to the screen ----------------------------------

constexpr int kPendingColumn = kScreenColumns + 1;

int Column() {
  return WindowColumn();
}

// How far row 1 as MoveCursor reads it lies below terminal row 1: in origin
// mode rows count from the top of the scrolling region.
int RowOffset() {
  return screen.OriginMode ? screen.OutputWindow.top - screen.TerminalTop : 0;
}

// The cursor's row as MoveCursor reads it. A move that starts from the
// cursor's own row counts from this, or in origin mode every move along the
// row would also drop the cursor by the region's offset.
int CursorRow() {
  return TerminalRow() - RowOffset();
}

// Where a move that names a column lands. Column 81 is the pending wrap, one
// step past column 80: art that steps there and writes goes on at the start
// of the next row, as a terminal does. Anything further right stops at 80.
int TargetColumn(int column) {
  return column > kPendingColumn ? kScreenColumns : std::max(column, 1);
}

// MoveCursor with the target held on the terminal area. A row outside the
// scrolling region is honoured, in origin mode too; only rows off the
// terminal area are pulled back to its edge. Columns run to 81, so a move
// that keeps or restores the cursor's own column keeps a pending wrap.
void MoveClamped(int column, int row) {
  const int offset = RowOffset();
  const int lastRow = kScreenRows - screen.TerminalTop + 1;
  MoveCursor(std::clamp(column, 1, kPendingColumn), std::clamp(row, 1 - offset, lastRow - offset));
}

// --- Commands ---------------------------------------------------------------

void ClearRows(int firstRow, int lastRow) {
  firstRow = std::max(firstRow, 1);
  lastRow = std::min(lastRow, kScreenRows);
  if (firstRow > lastRow) return;
  std::array<ScreenCell, kScreenColumns> blank;
  blank.fill(ScreenCell{' ', screen.CurrentAttr});
  for (int row = firstRow; row <= lastRow; ++row) {
    PutCells(row, 1, kScreenColumns * 2, blank.data());
  }
}

void EraseDisplay(int mode) {
  if (mode < 0 || mode > 2) return;
  CallHook(screen.ClearHook);
  if (mode == 2) {
    ClearWindow();
    return;
  }
  emulator.SavedColumn = Column();
  emulator.SavedRow = TerminalRow();
  int cursorRow = screen.cursorRow;
  if (mode == 0) {
    ClearRows(std::max(cursorRow, screen.TerminalTop), kScreenRows);
  } else {
    ClearRows(screen.TerminalTop, cursorRow - 1);
  }
  SetWindow(1, screen.TerminalTop, kScreenColumns, kScreenRows);
  MoveClamped(emulator.SavedColumn, emulator.SavedRow);
}

// Line insert (down) or delete (up) from the cursor's row to the window's
// bottom; n repeats beyond the region's height change nothing more.
void ScrollFromCursor(int n, ScrollDirection direction) {
  const WindowRect& window = screen.OutputWindow;
  int top = screen.cursorRow;
  if (top < 1 || top > window.bottom) return;
  int lines = std::min(n, window.bottom - top + 1);
  ScrollRegion(window.left, top, window.right, window.bottom, lines, direction, ScreenCell{' ', 7});
}

void WriteRepeated(char byte, int count) {
  std::array<char, ShortString::kMaxLength> bytes;
  count = std::clamp(count, 0, ShortString::kMaxLength);
  std::fill_n(bytes.begin(), count, byte);
  WriteText(std::string_view(bytes.data(), count));
}

void SetMode(std::string_view p, bool on) {
  if (p == "?1") {
    emulator.CursorKeyMode = on;
  } else if (p == "?6") {
    screen.OriginMode = on;
  } else if (p == "?7") {
    screen.AutoWrap = on;
  } else if (p == "=255") {
    session.doorwayMode = on;
    if (noticeRoutine != nullptr) noticeRoutine("doorway mode is", on);
  }
}

void ApplyColour(int value) {
  const uint8_t normal = settings.vt100NormalColor & 15;
  const uint8_t intense = settings.vt100IntenseColor & 15;
  switch (value) {
    case 0:
      emulator.Bold = false;
      emulator.Fg = normal;
      emulator.Bg = 0;
      break;
    case 1:
      emulator.Bold = true;
      break;
    case 2:
      emulator.Bold = false;
      break;
    case 4:
      emulator.Fg = intense;
      emulator.Bold = false;
      break;
    case 7:
      emulator.Bg = normal & 7;
      if (emulator.Fg == normal) emulator.Fg = 0;
      break;
    case 5:
    case 8:
    case 9:
    case 10:
    case 26:
      break;
    case 11:
      emulator.LineDrawing = false;
      break;
    case 27:
      emulator.Fg = normal;
      emulator.Bg = 0;
      break;
    case 38:
    case 39:
      emulator.Fg = normal;
      break;
    case 49:
      emulator.Bg = 0;
      break;
    default:
      if (value >= 30 && value <= 37) {
        emulator.Fg = AnsiToPcColour(value - 30);
      } else if (value >= 40 && value <= 47) {
        emulator.Bg = AnsiToPcColour(value - 40);
      } else {
        WriteText("\x07");  // an unknown value beeps once
      }
      break;
  }
  if (emulator.Bold) emulator.Fg |= 8;
}

// Applies each field in order, read as Number() reads it. The colours reach
// the screen once at the end: Fg and Bg are always in range, so setting them
// after every value would leave the same attribute.
void SelectGraphicRendition(std::string_view p) {
  size_t start = 0;
  for (;;) {
    size_t semicolon = p.find(';', start);
    ApplyColour(Number(p.substr(
        start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start)));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  SetForeground(emulator.Fg);
  SetBackground(emulator.Bg);
}

void ReportUnsupported(uint8_t final) {
  screen.CurrentAttr = 7;
  WriteLine();
  ShortString text = "UNSUPPORTED ANSI CODE: [";
  text.push_back(final);
  text += "]";
  WriteText(text);
  WriteLine();
  WriteLine("please report to zorbit!");
  WriteLine();
}

void ReportCursorPosition() {
  ShortString reply = "\x1b[";
  reply += std::to_string(TerminalRow());
  reply += ";";
  reply += std::to_string(Column());
  reply += "R";
  SendReply(reply.view());
}

// CUF with the cursor in the pending-wrap position first completes the wrap
// the way the output driver would (next row, scrolling on the window's
// bottom row), then moves right from column 1. Art that fills a row to
// column 80 and indents the next with CSI n C depends on this. Anywhere else
// at column 81 or beyond (the columns AutoWrap off leaves the cursor in), a
// move right leaves the cursor where it is rather than taking it back left.
void CursorForward(int n) {
  int column = Column();
  if (column == kScreenColumns) {
    MoveClamped(TargetColumn(n + 1), CursorRow() + 1);
  } else if (column == kPendingColumn && screen.PendingWrap && screen.AutoWrap) {
    const WindowRect& w = screen.OutputWindow;
    if (screen.cursorRow > w.bottom) {
      // Below the window the wrap scrolls the window and goes on on its
      // bottom row, as it does for text.
      CallHook(screen.ScrollHook);
      ScrollRegion(w.left, w.top, w.right, w.bottom, 1, ScrollDirection::kUp, ScreenCell{' ', 7});
      screen.cursorColumn = w.left;
      screen.cursorRow = w.bottom;
      screen.PendingWrap = false;
    } else {
      WriteText("\r\n");
    }
    MoveClamped(TargetColumn(1 + n), CursorRow());
  } else if (column < kPendingColumn) {
    MoveClamped(TargetColumn(column + n), CursorRow());
  }
}

void RunControlSequence(uint8_t final, std::string_view p) {
  switch (final) {
    case 'A':  // cursor up
      MoveClamped(Column(), CursorRow() - std::max(1, Number(p)));
      break;
    case 'B':  // cursor down as line feeds, scrolling at the bottom
    case 'e': {
      int n = Number(p);
      if (n == 0) n = 1;
      WriteRepeated('\n', n);
      break;
    }
    case 'C':
    case 'a':
      CursorForward(std::max(1, Number(p)));
      break;
    case 'D': {  // cursor back; a move past column 1 is ignored
      int n = std::max(1, Number(p));
      int column = Column();
      if (n <= kScreenColumns && n < column) MoveClamped(TargetColumn(column - n), CursorRow());
      break;
    }
    case 'd':  // line position absolute
      MoveClamped(Column(), std::max(1, Number(p)));
      break;
    case 'G': {  // column absolute
      if (!p.empty() && p.front() == '=') break;
      int n = Number(p);
      MoveClamped(TargetColumn(n == 0 ? 1 : n), CursorRow());
      break;
    }
    case 'H':  // cursor position
    case 'f': {
      int row = Number(Field(p, 0));
      bool hasColumn = false;
      std::string_view columnField = Field(p, 1, &hasColumn);
      int column = hasColumn ? Number(columnField) : 1;
      if (row == 0) {
        MoveClamped(1, 1);
      } else if (column <= kScreenColumns && row <= kScreenRows) {
        MoveClamped(TargetColumn(column), row);
      }
      break;
    }
    case 'r': {  // scrolling region
      int top = Number(Field(p, 0));
      int bottom = Number(Field(p, 1));
      if (top > 0 && bottom > 0) {
        SetWindow(1, top + screen.TerminalTop - 1, kScreenColumns, bottom + screen.TerminalTop - 1);
      } else {
        SetWindow(1, screen.TerminalTop, kScreenColumns, kScreenRows);
      }
      break;
    }
    case 's':
      emulator.SavedColumn = Column();
      emulator.SavedRow = TerminalRow();
      break;
    case 'u':
      MoveClamped(emulator.SavedColumn, emulator.SavedRow);
      break;
    case 'J':
      EraseDisplay(Number(p));
      break;
    case 'K':
      ClearToLineEnd();
      break;
    case 'L':
    case 'M': {
      int n = Number(p);
      ScrollFromCursor(n == 0 ? 1 : n,
                       final == 'L' ? ScrollDirection::kDown : ScrollDirection::kUp);
      break;
    }
    case 'X': {  // erase characters by writing blanks, cursor kept
      int n = std::min(Number(p), kScreenColumns);
      if (n <= 0) break;
      int column = Column();
      int row = CursorRow();
      WriteRepeated(' ', n);
      MoveClamped(column, row);
      break;
    }
    case 'b': {  // repeat the last character
      int n = Number(p);
      if (n >= 1 && n <= 149) WriteRepeated(static_cast<char>(emulator.LastChar), n);
      break;
    }
    case 'n':
      ReportCursorPosition();
      break;
    case 'c':
      if (p.find('?') == std::string_view::npos) SendReply(kDeviceAttributes);
      break;
    case 'h':
    case 'l':
      SetMode(p, final == 'h');
      break;
    case 'm':
      SelectGraphicRendition(p);
      break;
    case 'E':
    case 'F':
    case 'x':
      ReportUnsupported(final);
      break;
    default:  // '@', 'P', 'g', 'p' and every final without a command here: ignored
      break;
  }
}

// The byte right after escape.
void RunEscape(uint8_t byte) {
  switch (byte) {
    case '#':
      emulator.HashSeen = true;
      return;
    case '[':
      emulator.CsiSeen = true;
      return;
    case '(':
    case ')':
      emulator.CharsetPending = true;
      return;
    case 'A':
      MoveClamped(Column(), CursorRow() - 1);
      break;
    case 'B':
      MoveClamped(Column(), CursorRow() + 1);
      break;
    case 'C':  // a step right; from column 81 or beyond there is none to take
      if (Column() < kPendingColumn) MoveClamped(Column() + 1, CursorRow());
      break;
    case 'D': {  // index: scroll the window up, cursor stays
      CallHook(screen.ScrollHook);
      const WindowRect& w = screen.OutputWindow;
      ScrollRegion(w.left, w.top, w.right, w.bottom, 1, ScrollDirection::kUp,
                   ScreenCell{' ', screen.CurrentAttr});
      break;
    }
    case 'E':
      WriteLine();
      break;
    case 'H':
      MoveClamped(1, 1);
      break;
    case 'K':
      ClearToLineEnd();
      break;
    case 'M': {  // reverse index: scroll the window down, cursor to its top
      const WindowRect& w = screen.OutputWindow;
      ScrollRegion(w.left, w.top, w.right, w.bottom, 1, ScrollDirection::kDown,
                   ScreenCell{' ', screen.CurrentAttr});
      MoveInWindow(1, 1);
      break;
    }
    case '7':
      emulator.SavedColumn = Column();
      emulator.SavedRow = TerminalRow();
      emulator.SavedAttr = screen.CurrentAttr;
      break;
    case '8':
      MoveClamped(emulator.SavedColumn, emulator.SavedRow);
      screen.CurrentAttr = emulator.SavedAttr;
      break;
    default:  // no action: the byte is dropped
      break;
  }
  AbandonSequence();
}

// One byte while a sequence is in progress.
void SequenceByte(uint8_t byte) {
  Flush();
  if (emulator.HashSeen) {
    AbandonSequence();
    return;
  }
  if (emulator.CsiSeen) {
    switch (kCsiClass[byte]) {
      case CsiByte::kParameter:
        emulator.ParamText.push_back(byte);  // beyond 255 bytes: dropped
        break;
      case CsiByte::kFinal:
        // ParamText never holds the final byte here, so a sequence that
        // overflowed the 255 kept bytes still runs with its parameters.
        RunControlSequence(byte, emulator.ParamText.view());
        AbandonSequence();
        break;
      case CsiByte::kAbort:
        AbandonSequence();
        break;
      case CsiByte::kEscape:
        AbandonSequence();
        emulator.EscSeen = true;
        break;
    }
    return;
  }
  if (emulator.CharsetPending) {
    if (byte == 'B' || byte == 'A') emulator.LineDrawing = false;
    emulator.SoArmed = true;
    AbandonSequence();
    return;
  }
  RunEscape(byte);
}

}  // namespace

void Emulate(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* end = p + text.size();
  while (p < end) {
    if (emulator.EscSeen) {
      if (emulator.CsiSeen && kCsiClass[*p] == CsiByte::kParameter) {
        // Parameter bytes are taken as a run.
        const uint8_t* start = p;
        while (p < end && kCsiClass[*p] == CsiByte::kParameter) ++p;
        emulator.ParamText.append(
            std::string_view(reinterpret_cast<const char*>(start), static_cast<size_t>(p - start)));
        continue;
      }
      SequenceByte(*p++);
      continue;
    }
    const uint8_t* start = p;
    while (p < end && !kRunStop[*p]) ++p;
    if (p > start) WriteRun(start, static_cast<size_t>(p - start));
    if (p == end) break;
    switch (*p++) {
      case 14:  // shift out
        if (emulator.SoArmed) emulator.LineDrawing = true;
        break;
      case 15:  // shift in
        emulator.LineDrawing = false;
        break;
      case kEscape:
        Flush();
        emulator.EscSeen = true;
        break;
      case 9: {  // tab
        Flush();
        int column = Column();
        int stop = kScreenColumns;
        if (column < kScreenColumns - 1) {
          for (int c = std::max(column, 0) + 1; c <= kScreenColumns; ++c) {
            if (emulator.TabStops[c - 1]) {
              stop = c;
              break;
            }
          }
        }
        MoveClamped(stop, CursorRow());
        break;
      }
      case 12:  // form feed
        Flush();
        CallHook(screen.ClearHook);
        ClearWindow();
        break;
      case 10:  // line feed
        Flush();
        WriteText("\n");
        break;
      default:  // 0 and bell: ignored
        break;
    }
  }
  Flush();
}

void Emulate(const ShortString& text) {
  Emulate(text.view());
}

void ResetEmulator() {
  emulator.TabStops = DefaultTabStops();
  emulator.Fg = 7;
  emulator.Bg = 0;
  SetForeground(7);
  SetBackground(0);
  emulator.Bold = false;
  emulator.LineDrawing = false;
  emulator.SoArmed = false;
  emulator.CursorKeyMode = false;
  emulator.HashSeen = false;
  emulator.LastChar = ' ';
  screen.OriginMode = false;
  screen.AutoWrap = true;
}

void AbandonSequence() {
  emulator.EscSeen = false;
  emulator.CsiSeen = false;
  emulator.CharsetPending = false;
  emulator.HashSeen = false;
  emulator.ParamText.clear();
}

void SetEmulatorNotice(NoticeProc notice) {
  noticeRoutine = notice;
}

void SetEmulatorReply(ReplyProc reply) {
  replyRoutine = reply;
}

}  // namespace corvane
