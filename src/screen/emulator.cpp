#include "screen/emulator.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/console.h"
#include "screen/colour_map.h"
#include "screen/screen.h"
#include "screen/text_runs.h"
#include "util/colours.h"
#include "util/cp437.h"
#include "util/screen_types.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {

namespace {

constexpr uint8_t kEscape = 27;

// Numbers from the remote side saturate here, well inside int, so no sum of
// a parameter and a screen coordinate can overflow.
constexpr int kNumberLimit = 999'999'999;

// Bytes that end a run of printable text outside a sequence; everything
// else (the other control codes and 128-255 included) is drawn as it is.
// Carriage return and backspace end a run too, so that a run holds nothing
// the output driver must look for.
constexpr RunStops MakeRunStops() {
  std::array<bool, 256> stops{};
  for (uint8_t byte : {0, 7, 8, 9, 10, 12, 13, 14, 15, 27}) stops[byte] = true;
  return stops;
}
constexpr RunStops kRunStop = MakeRunStops();
static_assert(OnlyControlStops(kRunStop));

// VT100 special graphics letters with a CP437 counterpart; other bytes map
// to themselves.
constexpr std::array<uint8_t, 256> MakeLineDrawing() {
  std::array<uint8_t, 256> map{};
  for (int byte = 0; byte < 256; ++byte) map[byte] = static_cast<uint8_t>(byte);
  map['j'] = kBoxBottomRight;
  map['k'] = kBoxTopRight;
  map['l'] = kBoxTopLeft;
  map['m'] = kBoxBottomLeft;
  map['n'] = kBoxCross;
  map['q'] = kBoxHorizontal;
  map['t'] = kBoxTeeRight;
  map['u'] = kBoxTeeLeft;
  map['v'] = kBoxTeeUp;
  map['w'] = kBoxTeeDown;
  map['x'] = kBoxVertical;
  map['~'] = kSquare;
  return map;
}
constexpr std::array<uint8_t, 256> kLineDrawing = MakeLineDrawing();

// What a byte does inside a control sequence.
enum class CsiByte : uint8_t {
  kParameter,  // collected into Params (digits, ";", ":", "?", "=", other bytes)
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

constexpr int kPendingColumn = kScreenColumns + 1;

void CallHook(const ScreenHook& hook) {
  if (hook) hook();
}

}  // namespace

// One Emulator's state and hooks with the work on them. The Emulator holds
// it by pointer, so that every access here is an offset from `this`, as
// cheap as the one object the program used to have.
struct Emulator::Engine {
  EmulatorState emulator;
  EmulatorHooks hooks;

  void SendReply(std::string_view reply) {
    if (hooks.reply) hooks.reply(reply);
  }

  void Flush() {
    if (!emulator.OutputRun.empty()) {
      WriteText(emulator.OutputRun.view());
      emulator.OutputRun.clear();
    }
  }

  // A run of printable bytes from the input, readable of them to the end of
  // the block. Without line drawing the bytes go to the output driver straight
  // from the input, a whole run per call; with it they are translated through
  // OutputRun.
  void WriteRun(const uint8_t* bytes, size_t count, size_t readable) {
    emulator.LastChar = bytes[count - 1];
    if (!emulator.LineDrawing) {
      Flush();
      WritePrintable(bytes, count, readable);
      return;
    }
    for (size_t i = 0; i < count; ++i) {
      if (emulator.OutputRun.full()) Flush();
      emulator.OutputRun.push_back(kLineDrawing[bytes[i]]);
    }
  }

  // --- Parameters -----------------------------------------------------------

  using Params = ControlParams;

  // Ends the value being collected: a value that was not a signed number reads
  // as 0, the way a board's stray text in a parameter always has.
  void EndValue() {
    Params& p = emulator.Params;
    const int i = p.count - 1;
    if (p.flags[i] & Params::kBad) {
      p.values[i] = 0;
    } else if (p.flags[i] & Params::kNegative) {
      p.values[i] = -p.values[i];
    }
  }

  void ClearParams() {
    Params& p = emulator.Params;
    p.values[0] = 0;
    p.flags[0] = 0;
    p.count = 1;
    p.bytes = 0;
    p.marker = 0;
    p.question = false;
    p.colon = false;
  }

  // One parameter byte. Digits build the value (saturating); a sign counts only
  // before the first digit; "?", "=" or ">" as the very first byte is the
  // private marker; anything else spoils the value it falls in.
  void CollectParam(uint8_t byte) {
    Params& p = emulator.Params;
    if (p.bytes >= Params::kMaxBytes) return;  // beyond the kept bytes: dropped
    ++p.bytes;
    const int i = p.count - 1;
    if (byte >= '0' && byte <= '9') {
      int& value = p.values[i];
      value = value >= kNumberLimit / 10 ? kNumberLimit : value * 10 + (byte - '0');
      p.flags[i] |= Params::kStarted;
      return;
    }
    switch (byte) {
      case ';':
      case ':':
        EndValue();
        // The byte limit keeps count below kMaxValues.
        p.values[p.count] = 0;
        p.flags[p.count] = byte == ':' ? Params::kSub : 0;
        ++p.count;
        if (byte == ':') p.colon = true;
        return;
      case '-':
      case '+':
        if (!(p.flags[i] & Params::kStarted)) {
          p.flags[i] |= Params::kStarted | (byte == '-' ? Params::kNegative : 0);
          return;
        }
        break;
      case '?':
      case '=':
      case '>':
        if (byte == '?') p.question = true;
        if (p.bytes == 1) {
          p.marker = byte;
          return;
        }
        break;
      default:
        break;
    }
    p.flags[i] |= Params::kBad;
  }

  // A run of parameter bytes up to the first byte that is not one. Digits and
  // ";" (nearly all that boards send) are taken here with the value being
  // collected held in locals; every other byte goes through CollectParam.
  const uint8_t* CollectParamRun(const uint8_t* p, const uint8_t* end) {
    Params& params = emulator.Params;
    int bytes = params.bytes;
    int i = params.count - 1;
    int value = params.values[i];
    uint8_t flags = params.flags[i];
    for (; p < end; ++p) {
      const uint8_t byte = *p;
      if (kCsiClass[byte] != CsiByte::kParameter) break;
      if (bytes >= Params::kMaxBytes) continue;  // beyond the kept bytes: dropped
      const unsigned digit = static_cast<unsigned>(byte) - '0';
      if (digit <= 9) {
        ++bytes;
        value = value >= kNumberLimit / 10 ? kNumberLimit : value * 10 + static_cast<int>(digit);
        flags |= Params::kStarted;
      } else if (byte == ';') {
        ++bytes;
        params.values[i] = (flags & Params::kBad)        ? 0
                           : (flags & Params::kNegative) ? -value
                                                         : value;
        params.flags[i] = flags;
        i = params.count++;
        value = 0;
        flags = 0;
      } else {
        params.bytes = bytes;
        params.values[i] = value;
        params.flags[i] = flags;
        CollectParam(byte);
        bytes = params.bytes;
        i = params.count - 1;
        value = params.values[i];
        flags = params.flags[i];
      }
    }
    params.bytes = bytes;
    params.values[i] = value;
    params.flags[i] = flags;
    return p;
  }

  // Where parameter `index` (0-based, counting only ";"-separated ones) starts
  // among the values, or -1 when the sequence has fewer.
  int ParamStart(int index) {
    const Params& p = emulator.Params;
    if (!p.colon) return index < p.count ? index : -1;
    int found = -1;
    for (int i = 0; i < p.count; ++i) {
      if (p.flags[i] & Params::kSub) continue;
      if (++found == index) return i;
    }
    return -1;
  }

  bool HasSubParams(int i) {
    const Params& p = emulator.Params;
    return i + 1 < p.count && (p.flags[i + 1] & Params::kSub);
  }

  // The value that starts at position `i` as a command reads it: empty is 0,
  // and so is a value with a private marker in front or sub-parameters after
  // it.
  int ValueAt(int i) {
    const Params& p = emulator.Params;
    if (i == 0 && p.marker != 0) return 0;
    if (HasSubParams(i)) return 0;
    return p.values[i];
  }

  // Parameter `index`; a missing one is 0.
  int Param(int index) {
    const int i = ParamStart(index);
    return i < 0 ? 0 : ValueAt(i);
  }

  bool HasParam(int index) { return ParamStart(index) >= 0; }

  // The parameters read as one number, for the commands that take a count: a
  // second parameter or a sub-parameter makes the whole of them 0, as text
  // with a separator in it always read.
  int WholeNumber() { return emulator.Params.count == 1 ? Param(0) : 0; }

  // Whether the parameters are exactly `form`, a marker and a number written
  // plainly (as in "?7"). The value alone cannot tell: "?07" and "?+7" read 7
  // too, and a board that sends them has not asked for the mode. With one
  // value that is only a number after the marker, the byte count rules out a
  // sign and leading zeros.
  bool IsMode(std::string_view form) {
    const Params& p = emulator.Params;
    if (p.marker != static_cast<uint8_t>(form[0]) || p.count != 1 ||
        p.flags[0] != Params::kStarted || p.bytes != static_cast<int>(form.size())) {
      return false;
    }
    int mode = 0;
    for (char digit : form.substr(1)) mode = mode * 10 + (digit - '0');
    return p.values[0] == mode;
  }

  // --- Cursor moves, bounded to the screen ----------------------------------

  int Column() { return WindowColumn(); }

  // How far row 1 as MoveCursor reads it lies below terminal row 1: in origin
  // mode rows count from the top of the scrolling region.
  int RowOffset() { return screen.OriginMode ? screen.OutputWindow.top - screen.TerminalTop : 0; }

  // The cursor's row as MoveCursor reads it. A move that starts from the
  // cursor's own row counts from this, or in origin mode every move along the
  // row would also drop the cursor by the region's offset.
  int CursorRow() { return TerminalRow() - RowOffset(); }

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
    MoveCursor(std::clamp(column, 1, kPendingColumn),
               std::clamp(row, 1 - offset, lastRow - offset));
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
    ScrollRegion(window.left, top, window.right, window.bottom, lines, direction,
                 ScreenCell{' ', 7});
  }

  void WriteRepeated(char byte, int count) {
    std::array<char, ShortString::kMaxLength> bytes;
    count = std::clamp(count, 0, ShortString::kMaxLength);
    std::fill_n(bytes.begin(), count, byte);
    WriteText(std::string_view(bytes.data(), count));
  }

  void SetMode(bool on) {
    if (IsMode("?1")) {
      emulator.CursorKeyMode = on;
    } else if (IsMode("?6")) {
      screen.OriginMode = on;
    } else if (IsMode("?7")) {
      screen.AutoWrap = on;
    } else if (IsMode("?33")) {
      SetIceColours(on);
    } else if (IsMode("=255")) {
      session.doorwayMode = on;
      if (hooks.notice) hooks.notice("doorway mode is", on);
    }
  }

  void ApplyColour(int value) {
    // The eight colours each way come first: they are most of what art sends.
    if (static_cast<unsigned>(value - 30) < 8) {
      emulator.Fg = AnsiToPcColour(value - 30) | (emulator.Bold ? 8 : 0);
      return;
    }
    if (static_cast<unsigned>(value - 40) < 8) {
      emulator.Bg = AnsiToPcColour(value - 40);
      if (emulator.Bold) emulator.Fg |= 8;
      return;
    }
    if (!ApplyStyle(value)) ApplyReset(value);
    if (emulator.Bold) emulator.Fg |= 8;
  }

  // Intensity, blink, and the inverse and underline colours. Returns false
  // for any other value.
  bool ApplyStyle(int value) {
    const uint8_t normal = settings.vt100NormalColor & 15;
    switch (value) {
      case 0:
        emulator.Bold = false;
        emulator.Fg = normal;
        emulator.Bg = 0;
        emulator.Blink = false;
        return true;
      case 1:
        emulator.Bold = true;
        return true;
      case 2:
        emulator.Bold = false;
        return true;
      case 4:
        emulator.Fg = settings.vt100IntenseColor & 15;
        emulator.Bold = false;
        return true;
      case 7:
        emulator.Bg = normal & 7;
        if (emulator.Fg == normal) emulator.Fg = 0;
        return true;
      case 5:
        emulator.Blink = true;
        return true;
      case 25:
        emulator.Blink = false;
        return true;
      default:
        return false;
    }
  }

  // The default colours back, the values taken without effect, and the
  // unknown ones.
  void ApplyReset(int value) {
    const uint8_t normal = settings.vt100NormalColor & 15;
    switch (value) {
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
      case 39:
        emulator.Fg = normal;
        break;
      case 49:
        emulator.Bg = 0;
        emulator.Blink = false;  // no bright background either
        break;
      default:
        WriteText("\x07");  // an unknown value beeps once
        break;
    }
  }

  // The colours as the attribute for what is written next: what
  // SetForeground and SetBackground would leave, set at once (this runs for
  // every colour change of the art).
  void ApplyAttribute() {
    screen.CurrentAttr = static_cast<uint8_t>((emulator.Fg & 15) | (emulator.Bg & 7) << 4 |
                                              (emulator.Blink ? 0x80 : 0));
  }

  // A colour from the 256-colour palette or RGB, as the nearest PC colour. A
  // foreground is bright through its intensity bit (and Bold still adds it); a
  // background is one of the 8 dark colours, or of all 16 with iCE colours,
  // where the blink bit is its brightness.
  PcChoice BackgroundChoice() { return emulator.IceColours ? PcChoice::kAll16 : PcChoice::kDark8; }

  void SetMappedColour(bool background, uint8_t colour) {
    if (!background) {
      emulator.Fg = colour | (emulator.Bold ? 8 : 0);
      return;
    }
    emulator.Bg = colour & 7;
    if (emulator.IceColours) emulator.Blink = colour >= 8;
  }

  void SetPaletteColour(bool background, int index) {
    if (index < 0 || index > 255) return;  // no such entry: ignored
    const PcChoice choice = background ? BackgroundChoice() : PcChoice::kAll16;
    SetMappedColour(background, PaletteToPcColour(static_cast<uint8_t>(index), choice));
  }

  void SetRgbColour(bool background, int red, int green, int blue) {
    const PcChoice choice = background ? BackgroundChoice() : PcChoice::kAll16;
    SetMappedColour(background, emulator.RgbColours.Nearest(red, green, blue, choice));
  }

  // 38 or 48 followed by ";5;n" or ";2;r;g;b": `values` are the `count`
  // parameters after the 38 or 48. Returns how many of them belong to the
  // colour; a colour cut short by the end of the sequence is ignored, and an
  // unknown kind takes only its own number, so what follows still applies.
  int SemicolonColour(bool background, const int* values, int count) {
    if (count == 0) return 0;
    switch (values[0]) {
      case 5:
        if (count >= 2) SetPaletteColour(background, values[1]);
        return std::min(count, 2);
      case 2:
        if (count >= 4) SetRgbColour(background, values[1], values[2], values[3]);
        return std::min(count, 4);
      default:
        return 1;
    }
  }

  // 38 or 48 with its sub-parameters ("38:5:n", "38:2:r:g:b", or with a
  // colour-space number before r, as in "38:2::r:g:b"); anything else is
  // ignored.
  void ColonColour(bool background, const int* values, int count) {
    if (count >= 2 && values[0] == 5) {
      SetPaletteColour(background, values[1]);
    } else if (count >= 4 && values[0] == 2) {
      const int* rgb = values + (count >= 5 ? 2 : 1);
      SetRgbColour(background, rgb[0], rgb[1], rgb[2]);
    }
  }

  // Applies each parameter in order. The colours reach the screen once at the
  // end: Fg and Bg are always in range, so setting them after every value would
  // leave the same attribute.
  void SelectGraphicRendition() {
    const Params& p = emulator.Params;
    if (!p.colon && p.marker == 0) {
      PlainRendition();
      return;
    }
    MarkedRendition();
    ApplyAttribute();
  }

  // What nearly every board sends: plain numbers. The common values work on
  // the colours held in locals; any other is applied to the state. The
  // attribute is set from the locals at the end.
  void PlainRendition() {
    const Params& p = emulator.Params;
    uint8_t fg = emulator.Fg;
    uint8_t bg = emulator.Bg;
    bool bold = emulator.Bold;
    bool blink = emulator.Blink;
    for (int i = 0; i < p.count; ++i) {
      const int value = p.values[i];
      if (static_cast<unsigned>(value - 30) < 8) {
        fg = AnsiToPcColour(value - 30) | (bold ? 8 : 0);
      } else if (static_cast<unsigned>(value - 40) < 8) {
        bg = AnsiToPcColour(value - 40);
        if (bold) fg |= 8;
      } else if (value == 0) {
        bold = false;
        fg = settings.vt100NormalColor & 15;
        bg = 0;
        blink = false;
      } else if (value == 1) {
        bold = true;
        fg |= 8;
      } else {
        emulator.Fg = fg;
        emulator.Bg = bg;
        emulator.Bold = bold;
        emulator.Blink = blink;
        if (value == 38 || value == 48) {
          i += SemicolonColour(value == 48, &p.values[i + 1], p.count - i - 1);
        } else {
          ApplyColour(value);
        }
        fg = emulator.Fg;
        bg = emulator.Bg;
        bold = emulator.Bold;
        blink = emulator.Blink;
      }
    }
    emulator.Fg = fg;
    emulator.Bg = bg;
    emulator.Bold = bold;
    emulator.Blink = blink;
    ApplyAttribute();
  }

  // Parameters with a marker or sub-parameters; the caller sets the attribute.
  void MarkedRendition() {
    const Params& p = emulator.Params;
    for (int i = 0; i < p.count;) {
      const int value = i == 0 && p.marker != 0 ? 0 : p.values[i];
      const int next = i + 1;
      if (p.colon && HasSubParams(i)) {
        int end = next;
        while (end < p.count && (p.flags[end] & Params::kSub)) ++end;
        // Other values with sub-parameters (underline styles and the like)
        // mean nothing here and are skipped whole.
        if (value == 38 || value == 48) ColonColour(value == 48, &p.values[next], end - next);
        i = end;
      } else if (value == 38 || value == 48) {
        i = next + SemicolonColour(value == 48, &p.values[next], p.count - next);
      } else {
        ApplyColour(value);
        i = next;
      }
    }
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

  // --- Control sequence commands, by final byte ---------------------------

  // Every command gets its final byte, for the ones that share a handler.
  using Command = void (*)(Engine& engine, uint8_t final);

  // CUU: cursor up.
  void CursorUp(uint8_t) { MoveClamped(Column(), CursorRow() - std::max(1, WholeNumber())); }

  // CUD and VPR: cursor down as line feeds, scrolling at the bottom.
  void CursorDown(uint8_t) {
    int n = WholeNumber();
    WriteRepeated('\n', n == 0 ? 1 : n);
  }

  // CUF and HPR: cursor forward.
  void CursorRight(uint8_t) { CursorForward(std::max(1, WholeNumber())); }

  // CUB: cursor back; a move past column 1 is ignored.
  void CursorBack(uint8_t) {
    int n = std::max(1, WholeNumber());
    int column = Column();
    if (n <= kScreenColumns && n < column) MoveClamped(TargetColumn(column - n), CursorRow());
  }

  // VPA: line position absolute.
  void LinePosition(uint8_t) { MoveClamped(Column(), std::max(1, WholeNumber())); }

  // CHA: column absolute; with "=" in front it is some other terminal's
  // private command.
  void ColumnAbsolute(uint8_t) {
    if (emulator.Params.marker == '=') return;
    int n = WholeNumber();
    MoveClamped(TargetColumn(n == 0 ? 1 : n), CursorRow());
  }

  // CUP and HVP: cursor position; a target off the screen is no move.
  void CursorPosition(uint8_t) {
    int row = Param(0);
    int column = HasParam(1) ? Param(1) : 1;
    if (row == 0) {
      MoveClamped(1, 1);
    } else if (column <= kScreenColumns && row <= kScreenRows) {
      MoveClamped(TargetColumn(column), row);
    }
  }

  // DECSTBM: scrolling region; without both margins, the whole terminal area.
  void ScrollingRegion(uint8_t) {
    int top = Param(0);
    int bottom = Param(1);
    if (top > 0 && bottom > 0) {
      SetWindow(1, top + screen.TerminalTop - 1, kScreenColumns, bottom + screen.TerminalTop - 1);
    } else {
      SetWindow(1, screen.TerminalTop, kScreenColumns, kScreenRows);
    }
  }

  // SCOSC: save the cursor.
  void SaveCursor(uint8_t) {
    emulator.SavedColumn = Column();
    emulator.SavedRow = TerminalRow();
  }

  // SCORC: restore the cursor.
  void RestoreCursor(uint8_t) { MoveClamped(emulator.SavedColumn, emulator.SavedRow); }

  // ED: erase in display.
  void EraseInDisplay(uint8_t) { EraseDisplay(WholeNumber()); }

  // EL: erase in line, whatever the parameter.
  void EraseInLine(uint8_t) { ClearToLineEnd(); }

  // IL and DL: insert or delete lines at the cursor.
  void InsertOrDeleteLines(uint8_t final) {
    int n = WholeNumber();
    ScrollFromCursor(n == 0 ? 1 : n, final == 'L' ? ScrollDirection::kDown : ScrollDirection::kUp);
  }

  // ECH: erase characters by writing blanks, cursor kept.
  void EraseCharacters(uint8_t) {
    int n = std::min(WholeNumber(), kScreenColumns);
    if (n <= 0) return;
    int column = Column();
    int row = CursorRow();
    WriteRepeated(' ', n);
    MoveClamped(column, row);
  }

  // REP: repeat the last character.
  void RepeatCharacter(uint8_t) {
    int n = WholeNumber();
    if (n >= 1 && n <= 149) WriteRepeated(static_cast<char>(emulator.LastChar), n);
  }

  // DSR: device status report, answered with the cursor position whatever was
  // asked.
  void DeviceStatus(uint8_t) { ReportCursorPosition(); }

  // DA: device attributes; the secondary and private forms get no answer.
  void DeviceAttributes(uint8_t) {
    if (!emulator.Params.question) SendReply(kDeviceAttributes);
  }

  // SM and RM: set or reset a mode.
  void SetOrResetMode(uint8_t final) { SetMode(final == 'h'); }

  // SGR: select graphic rendition.
  void GraphicRendition(uint8_t) { SelectGraphicRendition(); }

  // The art editors' RGB colour: 0;r;g;b for the background, 1;r;g;b for the
  // foreground. Other uses of "t" (window operations) are ignored.
  void RgbColour(uint8_t) {
    const Params& p = emulator.Params;
    if (p.count != 4 || p.colon || p.marker != 0) return;
    const int which = p.values[0];
    if (which != 0 && which != 1) return;
    SetRgbColour(which == 0, p.values[1], p.values[2], p.values[3]);
    ApplyAttribute();
  }

  // CNL, CPL and DECREQTPARM: reported to the caller as unsupported.
  void Unsupported(uint8_t final) { ReportUnsupported(final); }

  void RunControlSequence(uint8_t final);
  const uint8_t* RunPlainSequence(const uint8_t* p, const uint8_t* end);
  static constexpr std::array<Command, 128> MakeCommands();
  static const std::array<Command, 128> kCommands;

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
          CollectParam(byte);
          break;
        case CsiByte::kFinal:
          // The final byte is never a parameter byte, so a sequence that
          // overflowed the kept bytes still runs with its parameters.
          RunControlSequence(byte);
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

  // Tab: to the next tab stop, or the last column when none is left.
  void Tab() {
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
  }

  // An escape outside a sequence, p just after it. A plain control sequence
  // wholly in this block runs at once; anything else goes byte by byte.
  const uint8_t* StartEscape(const uint8_t* p, const uint8_t* end) {
    Flush();
    if (p < end && *p == '[') {
      if (const uint8_t* next = RunPlainSequence(p + 1, end)) return next;
    }
    emulator.EscSeen = true;
    return p;
  }

  // The control byte that ended a run of text; p is just past it. Returns
  // where reading goes on.
  const uint8_t* ControlByte(const uint8_t* p, const uint8_t* end) {
    switch (p[-1]) {
      case 14:  // shift out
        if (emulator.SoArmed) emulator.LineDrawing = true;
        break;
      case 15:  // shift in
        emulator.LineDrawing = false;
        break;
      case kEscape:
        return StartEscape(p, end);
      case 9:
        Tab();
        break;
      case 12:  // form feed
        Flush();
        CallHook(screen.ClearHook);
        ClearWindow();
        break;
      case 10:  // line feed
        Flush();
        WriteText("\n");
        break;
      case 8:   // backspace and carriage return: moves of the output driver
      case 13:  // that count as the last character for CSI b
        Flush();
        emulator.LastChar = p[-1];
        WriteText(std::string_view(reinterpret_cast<const char*>(p - 1), 1));
        break;
      default:  // 0 and bell: ignored
        break;
    }
    return p;
  }

  // Printable text is written as runs up to the next control byte. The scan
  // for the run stays in this loop: it is the path nearly every byte takes.
  void Emulate(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* end = p + text.size();
    while (p < end) {
      if (emulator.EscSeen) {
        if (emulator.CsiSeen && kCsiClass[*p] == CsiByte::kParameter) {
          // Parameter bytes are taken as a run.
          p = CollectParamRun(p, end);
          continue;
        }
        SequenceByte(*p++);
        continue;
      }
      const uint8_t* start = p;
      p = FindRunStop(p, end, kRunStop);
      if (p > start)
        WriteRun(start, static_cast<size_t>(p - start), static_cast<size_t>(end - start));
      if (p == end) break;
      p = ControlByte(p + 1, end);
    }
    Flush();
  }

  void ResetEmulator() {
    emulator.TabStops = DefaultTabStops();
    emulator.Fg = 7;
    emulator.Bg = 0;
    emulator.Blink = false;
    SetIceColours(emulator.IceChosen);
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
    ClearParams();
  }

  void SetIceColours(bool on) {
    emulator.IceColours = on;
    if (Console* console = InstalledConsole()) console->SetBrightBackgrounds(on);
  }

  void ChooseIceColours(bool on) {
    emulator.IceChosen = on;
    SetIceColours(on);
  }
};

// Every final byte from "@" to "~"; the ones without an entry (ICH "@", DCH
// "P", TBC "g", and the rest) end their sequence and do nothing.
constexpr std::array<Emulator::Engine::Command, 128> Emulator::Engine::MakeCommands() {
  std::array<Command, 128> commands{};
  commands['A'] = [](Engine& e, uint8_t f) { e.CursorUp(f); };             // CUU
  commands['B'] = [](Engine& e, uint8_t f) { e.CursorDown(f); };           // CUD
  commands['e'] = [](Engine& e, uint8_t f) { e.CursorDown(f); };           // VPR
  commands['C'] = [](Engine& e, uint8_t f) { e.CursorRight(f); };          // CUF
  commands['a'] = [](Engine& e, uint8_t f) { e.CursorRight(f); };          // HPR
  commands['D'] = [](Engine& e, uint8_t f) { e.CursorBack(f); };           // CUB
  commands['d'] = [](Engine& e, uint8_t f) { e.LinePosition(f); };         // VPA
  commands['G'] = [](Engine& e, uint8_t f) { e.ColumnAbsolute(f); };       // CHA
  commands['H'] = [](Engine& e, uint8_t f) { e.CursorPosition(f); };       // CUP
  commands['f'] = [](Engine& e, uint8_t f) { e.CursorPosition(f); };       // HVP
  commands['r'] = [](Engine& e, uint8_t f) { e.ScrollingRegion(f); };      // DECSTBM
  commands['s'] = [](Engine& e, uint8_t f) { e.SaveCursor(f); };           // SCOSC
  commands['u'] = [](Engine& e, uint8_t f) { e.RestoreCursor(f); };        // SCORC
  commands['J'] = [](Engine& e, uint8_t f) { e.EraseInDisplay(f); };       // ED
  commands['K'] = [](Engine& e, uint8_t f) { e.EraseInLine(f); };          // EL
  commands['L'] = [](Engine& e, uint8_t f) { e.InsertOrDeleteLines(f); };  // IL
  commands['M'] = [](Engine& e, uint8_t f) { e.InsertOrDeleteLines(f); };  // DL
  commands['X'] = [](Engine& e, uint8_t f) { e.EraseCharacters(f); };      // ECH
  commands['b'] = [](Engine& e, uint8_t f) { e.RepeatCharacter(f); };      // REP
  commands['n'] = [](Engine& e, uint8_t f) { e.DeviceStatus(f); };         // DSR
  commands['c'] = [](Engine& e, uint8_t f) { e.DeviceAttributes(f); };     // DA
  commands['h'] = [](Engine& e, uint8_t f) { e.SetOrResetMode(f); };       // SM
  commands['l'] = [](Engine& e, uint8_t f) { e.SetOrResetMode(f); };       // RM
  commands['m'] = [](Engine& e, uint8_t f) { e.GraphicRendition(f); };     // SGR
  commands['t'] = [](Engine& e, uint8_t f) { e.RgbColour(f); };    // RGB colour from art editors
  commands['E'] = [](Engine& e, uint8_t f) { e.Unsupported(f); };  // CNL
  commands['F'] = [](Engine& e, uint8_t f) { e.Unsupported(f); };  // CPL
  commands['x'] = [](Engine& e, uint8_t f) { e.Unsupported(f); };  // DECREQTPARM
  return commands;
}
const std::array<Emulator::Engine::Command, 128> Emulator::Engine::kCommands = MakeCommands();

// The sequence's last parameter ends with the final byte.
inline void Emulator::Engine::RunControlSequence(uint8_t final) {
  EndValue();
  Command command = kCommands[final & 0x7F];
  if (command != nullptr) command(*this, final);
}

// Escape "[" followed by plain numbers and ";" up to the final byte, all in
// this block: nearly every sequence a board sends. It is collected and run in
// one pass from p, just after the "["; the end is returned. Anything else (a
// marker, a sub-parameter or other byte, the block ending first, more
// parameter bytes than are kept) returns nullptr with nothing changed, and
// the sequence goes through the byte-by-byte path from its escape, which
// reads it the same way.
inline const uint8_t* Emulator::Engine::RunPlainSequence(const uint8_t* p, const uint8_t* end) {
  Params& params = emulator.Params;
  const uint8_t* const start = p;
  const uint8_t* const limit = end - p > Params::kMaxBytes ? p + Params::kMaxBytes : end;
  int i = 0;
  int value = 0;
  uint8_t flags = 0;
  for (; p < limit; ++p) {
    const unsigned digit = static_cast<unsigned>(*p) - '0';
    if (digit <= 9) {
      value = value >= kNumberLimit / 10 ? kNumberLimit : value * 10 + static_cast<int>(digit);
      flags = Params::kStarted;
    } else if (*p == ';') {
      params.values[i] = value;
      params.flags[i] = flags;
      ++i;
      value = 0;
      flags = 0;
    } else {
      break;
    }
  }
  if (p == limit || kCsiClass[*p] != CsiByte::kFinal) {
    ClearParams();  // the values written so far
    return nullptr;
  }
  const uint8_t final = *p;
  params.values[i] = value;
  params.flags[i] = flags;
  params.count = i + 1;
  params.bytes = static_cast<int>(p - start);
  Command command = kCommands[final & 0x7F];
  if (command != nullptr) command(*this, final);
  ClearParams();
  return p + 1;
}

Emulator::Emulator() : engine_(std::make_unique<Engine>()) {}

Emulator::Emulator(EmulatorHooks hooks) : Emulator() {
  engine_->hooks = std::move(hooks);
}

Emulator::~Emulator() = default;

void Emulator::Emulate(std::string_view text) {
  engine_->Emulate(text);
}

void Emulator::Emulate(const ShortString& text) {
  engine_->Emulate(text.view());
}

void Emulator::ResetEmulator() {
  engine_->ResetEmulator();
}

void Emulator::AbandonSequence() {
  engine_->AbandonSequence();
}

void Emulator::SetIceColours(bool on) {
  engine_->SetIceColours(on);
}

void Emulator::ChooseIceColours(bool on) {
  engine_->ChooseIceColours(on);
}

void Emulator::SetHooks(EmulatorHooks hooks) {
  engine_->hooks = std::move(hooks);
}

const EmulatorState& Emulator::State() const {
  return engine_->emulator;
}

EmulatorState& Emulator::State() {
  return engine_->emulator;
}

}  // namespace corvane
