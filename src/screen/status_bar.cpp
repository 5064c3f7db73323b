/*
 * Draws the status bar on screen row 1 through WriteAt and keeps the terminal window below it, so
 * the markers and the clock draw only while TerminalTop is 2. ShowStatusBar repaints the whole bar
 * from settings, session and the remembered capture flag, then puts the cursor back. UpdateClock
 * throttles clock redraws by SecondCount, which StartClock seeds. SetWindowTitle sends the
 * connected host name to the console title.
 */
#include "screen/status_bar.h"

#include "platform/clock.h"
#include "platform/console.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "util/cp437.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kHintColumn = 2;
constexpr int kEmulationColumn = 24;
constexpr int kConnectedColumn = 50;
constexpr int kCaptureColumn = 60;
constexpr int kClockColumn = 70;

void WriteClock() {
  WriteAt(kClockColumn, 1, ClockText(), settings.clockColor, settings.statusBarBackground);
}

}  // namespace

void StatusBar::ShowStatusBar(bool shown) {
  // Read before SetWindow, which homes the cursor; the window-relative position is then shifted a
  // row because the window's top moves by one.
  int column = WindowColumn();
  int row = WindowRow();
  screen.TerminalTop = shown ? 2 : 1;
  SetWindow(1, screen.TerminalTop, 80, 25);
  const ShortString blanks(std::string(80, ' '));
  if (!shown) {
    WriteAt(1, 1, blanks, 0, 0);
    // The same screen row, now counted from row 1.
    if (row + 1 <= 25) ++row;
  } else {
    WriteAt(1, 1, blanks, 0, settings.statusBarBackground);
    WriteAt(kHintColumn, 1, "Alt-Z - Help!", settings.helpHintColor, settings.statusBarBackground);
    if (session.emulationOn) {
      WriteAt(kEmulationColumn, 1, "ANSi/VT100 Emulation", settings.statusColor,
              settings.statusBarBackground);
    }
    WriteClock();
    // The bar is drawn afresh: what it says about the connection too.
    if (session.socket != 0) ShowConnectedMarker(true);
    if (captureMarked_) ShowCaptureMarker(true);
    // The window now starts at row 2, so screen row 5 (window row 5) becomes window row 4; a
    // cursor on row 1, now under the bar, goes to window row 1.
    if (row - 1 >= 1) --row;
  }
  MoveInWindow(column, row);
}

void StatusBar::UpdateClock() {
  if (screen.TerminalTop != 2) return;
  uint32_t now = SecondCount();
  // Redraws once at least 4 seconds have passed: drawn at 100, the next comes at 104.
  if (lastClockSecond_ + 3 < now) {
    lastClockSecond_ = now;
    WriteClock();
  }
}

ShortString ClockText() {
  LocalTime now = CurrentClock().Now();
  int hour = now.hour;
  const char* suffix = "Am";
  if (hour >= 12) {
    suffix = "Pm";
    // Hour 12 stays "12 Pm", 13 becomes "1 Pm"; hour 0 becomes "12 Am" below.
    if (hour > 12) hour -= 12;
  }
  if (hour == 0) hour = 12;
  // The leading space pads a one-digit hour so the text stays 10 characters.
  ShortString text = hour < 10 ? " [" : "[";
  text += IntToStr(hour);
  text += ":";
  if (now.minute < 10) text += "0";
  text += IntToStr(now.minute);
  text += " ";
  text += suffix;
  text += "]";
  return text;
}

void SetWindowTitle() {
  Console* console = InstalledConsole();
  if (console == nullptr) return;
  if (session.connectedHost.empty()) {
    console->SetTitle("Corvane!");
    return;
  }
  // A host name comes from the user or a phonebook file: control bytes in it
  // must never reach the terminal, where they could end the title sequence
  // and start another.
  ShortString title = "Cv[";
  title += WithoutControlCodes(session.connectedHost.view());
  title += "]";
  console->SetTitle(title.view());
}

void ShowConnectedMarker(bool connected) {
  if (screen.TerminalTop != 2) return;
  if (connected) {
    WriteAt(kConnectedColumn, 1, "Connected", settings.statusColor, settings.statusBarBackground);
  } else {
    WriteAt(kConnectedColumn, 1, "         ", 0, settings.statusBarBackground);
  }
}

void StatusBar::StartClock() {
  lastClockSecond_ = SecondCount() - 1;
}

void StatusBar::ShowCaptureMarker(bool capturing) {
  captureMarked_ = capturing;
  if (screen.TerminalTop != 2) return;
  WriteAt(kCaptureColumn, 1, capturing ? "Capture" : "       ", settings.statusColor,
          settings.statusBarBackground);
}

}  // namespace corvane
