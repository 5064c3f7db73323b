#include "config/macros.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "config/settings_file.h"
#include "screen/keyboard.h"
#include "screen/line_field.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "util/colours.h"
#include "util/key_codes.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kMacroColumn = 7;
constexpr int kFieldWidth = 70;
constexpr int kMacroMaxLength = 80;

// A text being expanded, with a mark on every character that a token put
// there. A token is only ever made of unmarked characters, so a login name
// or password that holds "^L" or "^P" itself is sent as it is instead of
// being expanded again and again.
struct MarkedText {
  ShortString text;
  std::array<bool, ShortString::kMaxLength> inserted{};
};

char UpperCaseLetter(uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
}

int FindToken(const MarkedText& marked, char letter) {
  const ShortString& text = marked.text;
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '^' && UpperCaseLetter(text[i + 1]) == letter && !marked.inserted[i] &&
        !marked.inserted[i + 1])
      return i;
  }
  return -1;
}

// The two token characters at position give way to replacement; whatever
// goes beyond 255 characters is lost.
void ReplaceToken(MarkedText& marked, int position, const ShortString& replacement) {
  MarkedText result;
  result.text = ShortString(marked.text.view().substr(0, position));
  result.text += replacement;
  int tailStart = position + 2;
  result.text += marked.text.view().substr(tailStart);
  for (int i = 0; i < result.text.size(); ++i) {
    if (i < position)
      result.inserted[i] = marked.inserted[i];
    else if (i < position + replacement.size())
      result.inserted[i] = true;
    else
      result.inserted[i] = marked.inserted[i - replacement.size() + 2];
  }
  marked = result;
}

}  // namespace

bool HasToken(const ShortString& text) {
  const ShortString upper = UpperCaseText(text);
  for (std::string_view token : {"^M", "^L", "^P", "^J"})
    if (upper.view().find(token) != std::string_view::npos) return true;
  return false;
}

ShortString ExpandTokens(const ShortString& text) {
  struct Token {
    char letter;
    ShortString replacement;
  };
  const Token tokens[] = {
      {'M', ShortString("\r")},
      {'L', session.loginName},
      {'P', session.password},
      {'J', ShortString("\n")},
  };
  MarkedText marked;
  marked.text = text;
  // One occurrence of each token per pass, in the table's order, until none
  // is left: where a cut at 255 characters falls depends on that order. Each
  // replacement uses up two unmarked characters, so this ends.
  bool replaced = true;
  while (replaced) {
    replaced = false;
    for (const Token& token : tokens) {
      int position = FindToken(marked, token.letter);
      if (position < 0) continue;
      ReplaceToken(marked, position, token.replacement);
      replaced = true;
    }
  }
  return marked.text;
}

void MacroEditor() {
  SaveScreen(1);
  screen.CurrentAttr = kLightGrey;
  SetWindow(1, 1, 80, 25);
  ClearWindow();

  for (;;) {
    HideCursor();
    WriteAt(1, 1, "[ F-Key Macro Listing / Edit ]", kWhite, kCyan);
    if (settings.vt100FunctionKeys) {
      WriteAt(2, 2,
              "** warning, you have vt100 keys enabled, which disables the f-key macros!!! **",
              kLightRed, kBlack);
    }
    for (int n = 1; n <= 10; ++n) {
      WriteAt(1, n + 2, "F" + IntToStr(n) + (n < 10 ? "  -" : " -"), kLightGrey, kBlack);
      const ShortString& macro = settings.fkeyMacros[n - 1];
      ShortString shown = macro.empty() ? ShortString("(none)") : macro;
      // Blanks up to the edge, so a shortened macro leaves nothing of its
      // longer former text behind.
      int room = kScreenColumns - kMacroColumn + 1;
      if (shown.size() < room) shown += std::string(room - shown.size(), ' ');
      WriteAt(kMacroColumn, n + 2, shown, kWhite, kBlack);
    }
    MoveInWindow(1, 15);
    WritePipeLine("|11^M |03Is equal to Carriage Return (enter)");
    WritePipeLine("|11^L |03Is the current \"Login\" name");
    WritePipeLine("|11^P |03Is the current \"Password\"");
    WritePipeLine("");
    WritePipeLine("|15                       Press <ESC> to quit & save Macros!");

    // Only F1 to F10 edit and only Esc leaves; a key without a character
    // whose scan code is Esc's (Alt-]) is not Esc.
    const WholeKey key = ReadWholeKey();
    if (key.Is(kEsc)) break;
    if (key.extended && key.code >= kF1 && key.code <= kF10) {
      int n = key.code - (kF1 - 1);
      ShowCursor();
      ShortString edited =
          ReadLineField(kFieldWidth, kFieldWidth, kMacroColumn, static_cast<uint8_t>(n + 2),
                        kLightBlue, kLightBlue, ' ', settings.fkeyMacros[n - 1]);
      edited.resize(std::min(edited.size(), kMacroMaxLength));
      settings.fkeyMacros[n - 1] = edited;
      HideCursor();
    }
  }

  SaveSettings();
  ShowCursor();
  SetWindow(1, screen.TerminalTop, 80, 25);
  RestoreScreen(1);
}

}  // namespace corvane
