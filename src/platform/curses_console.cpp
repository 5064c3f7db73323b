#include "platform/curses_console.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <term.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/cell_look.h"
#include "util/cp437.h"

// term.h defines short macros that clash with ordinary names.
#undef columns
#undef lines

namespace corvane {

namespace {

std::string TerminfoString(const char* capability) {
  char* value = tigetstr(capability);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return {};
  return value;
}

void WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
}

// Terminals known to take OSC 0 even when their terminfo entry does not say
// so (xterm's entries have no status line).
bool TerminalTakesTitles() {
  if (!TerminfoString("tsl").empty()) return true;
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  std::string_view name(term);
  for (std::string_view prefix : {"xterm", "tmux", "screen", "rxvt", "alacritty", "kitty", "foot",
                                  "st-", "vte", "gnome", "konsole", "wezterm", "putty"})
    if (name.starts_with(prefix)) return true;
  return false;
}

}  // namespace

bool CursesConsole::Start() {
  if (started_) return true;
  if (screen_ != nullptr) {
    // Coming back after Stop(): curses resumes where it left off.
    reset_prog_mode();
    started_ = true;
    RedrawAll();
    return true;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return false;

  std::setlocale(LC_ALL, "");
  const char* codeset = nl_langinfo(CODESET);
  utf8_ = codeset != nullptr &&
          (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);

  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) return false;
  set_term(screen_);
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  scrollok(stdscr, FALSE);

  colourCount_ = 0;
  pairs_.fill(-1);
  nextPair_ = 1;
  if (has_colors() && start_color() == OK) {
    colourCount_ = COLORS >= 16 ? 16 : 8;
    pairLimit_ = std::min(COLOR_PAIRS, 32767);
    // Pair 0 becomes light grey on black, the most used pair, so that an
    // 8-colour terminal with 64 pairs has room for every combination.
    if (assume_default_colors(COLOR_WHITE, COLOR_BLACK) == OK) pairs_[COLOR_WHITE * 16] = 0;
  }

  std::string shape = TerminfoString("Ss");
  if (!shape.empty()) {
    shapeSmall_ = tiparm(shape.c_str(), 4);  // steady underline
    shapeLarge_ = tiparm(shape.c_str(), 2);  // steady block
    shapeReset_ = TerminfoString("Se");
    if (shapeReset_.empty()) shapeReset_ = tiparm(shape.c_str(), 0);
  }
  titleSupported_ = TerminalTakesTitles();

  // The cursor is shown again after leaving the alternate screen: some
  // terminals (tmux among them) keep the visibility per screen.
  resetSequence_ = TerminfoString("sgr0") + TerminfoString("rmkx") + TerminfoString("rmcup") +
                   TerminfoString("cnorm") + shapeReset_;

  shownValid_ = false;
  shownVisibility_ = -1;
  shownShape_ = CursorSize::kHidden;
  started_ = true;
  erase();
  return true;
}

void CursesConsole::Stop() {
  if (!started_) return;
  started_ = false;
  if (shapeChanged_ && !shapeReset_.empty()) WriteOut(shapeReset_);
  shapeChanged_ = false;
  shownShape_ = CursorSize::kHidden;
  endwin();
}

int CursesConsole::PairFor(int foreground, int background) {
  int key = foreground * 16 + background;
  if (pairs_[key] >= 0) return pairs_[key];
  // Out of pairs: the terminal's default pair is better than nothing.
  if (nextPair_ >= pairLimit_) return 0;
  init_pair(static_cast<short>(nextPair_), static_cast<short>(foreground),
            static_cast<short>(background));
  pairs_[key] = nextPair_;
  return nextPair_++;
}

void CursesConsole::DrawCell(int row, int column, ScreenCell cell) {
  const CellLook look = LookOfAttribute(cell.attribute, colourCount_, brightBackgrounds_);
  attr_t attributes = A_NORMAL;
  if (look.bold) attributes |= A_BOLD;
  if (look.reverse) attributes |= A_REVERSE;
  const int pair = colourCount_ >= 8 ? PairFor(look.foreground, look.background) : 0;
  wchar_t text[2] = {
      utf8_ ? static_cast<wchar_t>(Cp437ToUnicode(cell.character))
            : static_cast<wchar_t>(static_cast<unsigned char>(Cp437ToAscii(cell.character))),
      0};
  cchar_t glyph;
  setcchar(&glyph, text, attributes, static_cast<short>(pair), nullptr);
  // The bottom-right cell of the terminal reports an error because the cursor
  // cannot move on from it; the cell is drawn all the same.
  mvwadd_wch(stdscr, row, column, &glyph);
}

bool CursesConsole::TooSmall() const {
  return LINES < kScreenRows || COLS < kScreenColumns;
}

// A part of the screen would only mislead (a form cut in half, a menu whose
// choices are off the edge), so a small terminal shows the notice alone,
// broken into lines that fit, in the middle of an otherwise empty screen.
void CursesConsole::DrawTooSmallNotice() {
  werase(stdscr);
  int width = std::max(COLS, 1);
  std::vector<std::string_view> lines;
  std::string_view rest = kTooSmallMessage;
  while (!rest.empty()) {
    size_t take = rest.size();
    if (take > static_cast<size_t>(width)) {
      take = rest.rfind(' ', static_cast<size_t>(width));
      if (take == std::string_view::npos || take == 0) take = static_cast<size_t>(width);
    }
    lines.push_back(rest.substr(0, take));
    rest.remove_prefix(take);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
  int top = std::max(0, (LINES - static_cast<int>(lines.size())) / 2);
  wattrset(stdscr, A_REVERSE);
  for (size_t i = 0; i < lines.size() && top + static_cast<int>(i) < LINES; ++i) {
    int left = std::max(0, (width - static_cast<int>(lines[i].size())) / 2);
    mvwaddnstr(stdscr, top + static_cast<int>(i), left, lines[i].data(),
               static_cast<int>(lines[i].size()));
  }
  wattrset(stdscr, A_NORMAL);
}

void CursesConsole::Present(const ScreenImage& image, int cursorColumn, int cursorRow,
                            CursorSize cursor) {
  if (!started_) return;
  cursorColumn_ = cursorColumn;
  cursorRow_ = cursorRow;
  cursor_ = cursor;
  haveImage_ = true;
  if (TooSmall()) {
    // Kept whole for the moment the terminal is large enough again, when
    // every cell is drawn afresh.
    shown_ = image;
    shownValid_ = false;
    DrawTooSmallNotice();
    PlaceCursor();
    return;
  }
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      int index = row * kScreenColumns + column;
      if (shownValid_ && image[index] == shown_[index]) continue;
      DrawCell(row, column, image[index]);
    }
  }
  shown_ = image;
  shownValid_ = true;
  PlaceCursor();
}

void CursesConsole::PlaceCursor() {
  bool inside = !TooSmall();
  int column = std::clamp(cursorColumn_, 1, kScreenColumns) - 1;
  int row = std::clamp(cursorRow_, 1, kScreenRows) - 1;
  int visibility = cursor_ != CursorSize::kHidden && inside ? 1 : 0;
  if (visibility != shownVisibility_) {
    curs_set(visibility);
    shownVisibility_ = visibility;
  }
  if (inside) wmove(stdscr, row, column);
  wrefresh(stdscr);
  // The shape goes out after curses has flushed, so it lands between frames.
  if (visibility && !shapeSmall_.empty() && cursor_ != shownShape_) {
    WriteOut(cursor_ == CursorSize::kLarge ? shapeLarge_ : shapeSmall_);
    shownShape_ = cursor_;
    shapeChanged_ = true;
  }
}

void CursesConsole::RedrawAll() {
  if (!started_) return;
  wclear(stdscr);  // also repaints the terminal from scratch on the next refresh
  shownValid_ = false;
  if (haveImage_) {
    ScreenImage image = shown_;
    Present(image, cursorColumn_, cursorRow_, cursor_);
  } else {
    wrefresh(stdscr);
  }
}

void CursesConsole::SetBrightBackgrounds(bool on) {
  if (on == brightBackgrounds_) return;
  brightBackgrounds_ = on;
  // Cells with the blink bit change their look; the next picture is drawn
  // whole.
  shownValid_ = false;
}

void CursesConsole::Beep() {
  if (started_) beep();
}

void CursesConsole::SetTitle(std::string_view title) {
  if (!started_ || !titleSupported_) return;
  std::string out = "\x1b]0;";
  for (char c : WithoutControlCodes(title)) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 128)
      out += static_cast<char>(byte);
    else if (utf8_)
      AppendUtf8(out, Cp437ToUnicode(byte));
    else
      out += Cp437ToAscii(byte);
  }
  out += '\a';
  WriteOut(out);
}

}  // namespace corvane
