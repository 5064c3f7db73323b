// The closing logo. The screen model gets it first, as every picture does;
// but the terminal's alternate screen disappears with curses, so the same
// rows are printed to standard output afterwards, where they stay in the
// user's shell above the next prompt.
#include "config/logo.h"

#include <langinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/program_exit.h"
#include "platform/terminal_front_end.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "util/colours.h"
#include "util/cp437.h"

namespace corvane {

namespace {

constexpr int kLogoRows = 5;

// The emblem: a green ring open to the right around a white eye, a blue
// underside and a grey shadow. '#' stands for a full block, '^' for the upper
// half and '_' for the lower half; each row is ten columns wide. The texts
// after rows 2 and 3 are plain.
struct LogoRow {
  const char* emblem;
  const char* text;
};
constexpr LogoRow kRows[kLogoRows] = {
    {"|02 _######_ ", ""},
    {"|02##^ |15__|02 ^##", "|07  Corvane v1.0 (beta 8) - written by the Corvane developers"},
    {"|02##  |15^^|02    ", "|03  (c) 2026 the Corvane developers"},
    {"|09##_    _##", ""},
    {"|08 ^######^ ", ""},
};

std::string Blocks(std::string_view emblem) {
  std::string out;
  for (size_t i = 0; i < emblem.size(); ++i) {
    // Pipe codes pass untouched; only the drawing characters are replaced.
    if (emblem[i] == '|' && i + 2 < emblem.size()) {
      out.append(emblem.substr(i, 3));
      i += 2;
      continue;
    }
    out += static_cast<char>(BlockArtGlyph(emblem[i]));
  }
  return out;
}

std::string ColourSequence(uint8_t attribute) {
  const int foreground = PcToAnsiColour(attribute & 15);
  const int background = PcToAnsiColour((attribute >> 4) & 7);
  std::string out = "\x1b[0;";
  out += std::to_string(foreground >= 8 ? 90 + (foreground - 8) : 30 + foreground);
  out += ';';
  out += std::to_string(40 + background);
  out += 'm';
  return out;
}

bool LocaleIsUtf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

}  // namespace

void DrawClosingLogo() {
  ShowCursor();
  SetBackground(0);
  SetForeground(7);
  SetWindow(1, 1, 80, 25);
  ClearWindow();
  for (const LogoRow& row : kRows) WritePipeLine(Blocks(row.emblem) + row.text);
}

std::string ClosingLogoForShell(bool colour, bool utf8) {
  std::string out;
  for (int row = 1; row <= kLogoRows; ++row) {
    ScreenCell cells[kScreenColumns];
    GetCells(row, 1, sizeof(cells), cells);
    int length = kScreenColumns;
    while (length > 0 && cells[length - 1].character == ' ') --length;
    int shownAttribute = -1;
    for (int i = 0; i < length; ++i) {
      if (colour && cells[i].attribute != shownAttribute) {
        shownAttribute = cells[i].attribute;
        out += ColourSequence(cells[i].attribute);
      }
      const uint8_t byte = cells[i].character;
      if (byte >= 32 && byte < 127)
        out += static_cast<char>(byte);
      else if (utf8)
        AppendUtf8(out, Cp437ToUnicode(byte));
      else
        out += Cp437ToAscii(byte);
    }
    if (colour && shownAttribute != -1) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

void ExitWithLogo() {
  DrawClosingLogo();
  PresentScreen();
  StopTerminalFrontEnd();
  const std::string text = ClosingLogoForShell(isatty(STDOUT_FILENO) != 0, LocaleIsUtf8());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  ExitProgram(0);
}

}  // namespace corvane
