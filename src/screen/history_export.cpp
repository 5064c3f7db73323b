#include "screen/history_export.h"

#include <cstdio>

#include "screen/backscroll.h"
#include "util/colours.h"
#include "util/cp437.h"
#include "util/screen_types.h"

namespace corvane {

namespace {

constexpr uint8_t kPlainAttribute = 7;
constexpr uint8_t kBlinkBit = 0x80;

// A cell as it shows: cells never written hold zero bytes and show as the
// blank a cleared screen has.
ScreenCell Shown(ScreenCell cell) {
  if (cell.character == 0 && cell.attribute == 0) return ScreenCell{' ', kPlainAttribute};
  if (cell.character == 0) cell.character = ' ';
  return cell;
}

bool PlainBlank(ScreenCell cell) {
  cell = Shown(cell);
  return cell.character == ' ' && cell.attribute == kPlainAttribute;
}

// Cells up to the last that is not a plain blank.
int UsedWidth(const ScreenCell* row) {
  int width = kScreenColumns;
  while (width > 0 && PlainBlank(row[width - 1])) --width;
  return width;
}

// Rows up to the last with anything on it: the empty rows under the cursor
// do not belong to what scrolled by.
int UsedRows(const Backscroll& history) {
  int rows = history.HistoryRowTotal();
  while (rows > 0 && UsedWidth(history.HistoryRowAt(rows)) == 0) --rows;
  return rows;
}

// The full SGR for an attribute byte, from a reset, so nothing depends on
// what came before.
void AppendSgr(std::string& out, uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  out += "\x1b[0";
  if (foreground & 8) out += ";1";
  if (attribute & kBlinkBit) out += ";5";
  out += ";3";
  out += static_cast<char>('0' + PcToAnsiColour(foreground & 7));
  out += ";4";
  out += static_cast<char>('0' + PcToAnsiColour(background));
  out += 'm';
}

// Control codes would act instead of showing; what the emulator puts in a
// cell is never one, and a stray one goes out as a blank.
char AnsiByte(uint8_t character) {
  return character < 32 || character == 127 ? ' ' : static_cast<char>(character);
}

void AppendHtmlGlyph(std::string& out, uint8_t character) {
  switch (character) {
    case '&':
      out += "&amp;";
      return;
    case '<':
      out += "&lt;";
      return;
    case '>':
      out += "&gt;";
      return;
    default:
      AppendUtf8(out, Cp437ToUnicode(character));
  }
}

void AppendSpanStart(std::string& out, uint8_t attribute) {
  char classes[32];
  std::snprintf(classes, sizeof classes, "<span class=\"f%d b%d%s\">", attribute & 0x0F,
                (attribute >> 4) & 0x07, (attribute & kBlinkBit) ? " k" : "");
  out += classes;
}

}  // namespace

ExportForm ExportFormFor(std::string_view fileName) {
  const size_t dot = fileName.find_last_of('.');
  const size_t slash = fileName.find_last_of('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return ExportForm::kUnknown;
  std::string extension;
  for (char c : fileName.substr(dot + 1))
    extension.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
  if (extension == "txt") return ExportForm::kText;
  if (extension == "ans") return ExportForm::kAnsi;
  if (extension == "html" || extension == "htm") return ExportForm::kHtml;
  return ExportForm::kUnknown;
}

std::string HistoryAsText(const Backscroll& history) {
  std::string out;
  const int rows = UsedRows(history);
  out.reserve(static_cast<size_t>(rows) * 40);
  for (int number = 1; number <= rows; ++number) {
    const ScreenCell* row = history.HistoryRowAt(number);
    int width = kScreenColumns;
    while (width > 0 && Shown(row[width - 1]).character == ' ') --width;
    // Read on this system, where text files are UTF-8 with LF line ends:
    // the glyphs as the screen showed them, box drawing and all.
    for (int i = 0; i < width; ++i) AppendUtf8(out, Cp437ToUnicode(Shown(row[i]).character));
    out += '\n';
  }
  return out;
}

std::string HistoryAsAnsi(const Backscroll& history) {
  std::string out;
  const int rows = UsedRows(history);
  out.reserve(static_cast<size_t>(rows) * 100);
  out += "\x1b[0m";
  uint8_t current = kPlainAttribute;
  for (int number = 1; number <= rows; ++number) {
    const ScreenCell* row = history.HistoryRowAt(number);
    const int width = UsedWidth(row);
    for (int i = 0; i < width; ++i) {
      const ScreenCell cell = Shown(row[i]);
      if (cell.attribute != current) {
        AppendSgr(out, cell.attribute);
        current = cell.attribute;
      }
      out += AnsiByte(cell.character);
    }
    // The row the line feed brings in is filled with the current colours:
    // plain ones, as the rest of the row was.
    if (current != kPlainAttribute) {
      out += "\x1b[0m";
      current = kPlainAttribute;
    }
    // No line end after the last row: it would scroll one more row away.
    if (number < rows) out += "\r\n";
  }
  return out;
}

std::string HistoryAsHtml(const Backscroll& history) {
  std::string out =
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Corvane backscroll</title>\n<style>\n";
  char rule[80];
  // The page shows as the screen does: light grey on black.
  std::snprintf(rule, sizeof rule,
                "pre { background: #%06x; color: #%06x; font-family: monospace; }\n",
                static_cast<unsigned>(kPcRgb[kBlack]), static_cast<unsigned>(kPcRgb[kLightGrey]));
  out += rule;
  for (int colour = 0; colour < 16; ++colour) {
    std::snprintf(rule, sizeof rule, ".f%d { color: #%06x; }\n", colour,
                  static_cast<unsigned>(kPcRgb[colour]));
    out += rule;
  }
  for (int colour = 0; colour < 8; ++colour) {
    std::snprintf(rule, sizeof rule, ".b%d { background: #%06x; }\n", colour,
                  static_cast<unsigned>(kPcRgb[colour]));
    out += rule;
  }
  out += ".k { text-decoration: blink; }\n</style>\n</head>\n<body>\n<pre>";
  const int rows = UsedRows(history);
  for (int number = 1; number <= rows; ++number) {
    const ScreenCell* row = history.HistoryRowAt(number);
    const int width = UsedWidth(row);
    int i = 0;
    while (i < width) {
      const uint8_t attribute = Shown(row[i]).attribute;
      AppendSpanStart(out, attribute);
      for (; i < width && Shown(row[i]).attribute == attribute; ++i)
        AppendHtmlGlyph(out, Shown(row[i]).character);
      out += "</span>";
    }
    out += '\n';
  }
  out += "</pre>\n</body>\n</html>\n";
  return out;
}

std::string ExportHistory(const Backscroll& history, ExportForm form) {
  switch (form) {
    case ExportForm::kText:
      return HistoryAsText(history);
    case ExportForm::kAnsi:
      return HistoryAsAnsi(history);
    case ExportForm::kHtml:
      return HistoryAsHtml(history);
    case ExportForm::kUnknown:
      break;
  }
  return {};
}

}  // namespace corvane
