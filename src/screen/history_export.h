// The viewer's rows (history plus the screen) as a file's bytes, in one of
// three forms picked by the file name's extension.
#pragma once

#include <string>
#include <string_view>

namespace corvane {

class Backscroll;

enum class ExportForm { kText, kAnsi, kHtml, kUnknown };

// ".txt", ".ans" or ".html"/".htm", letter case ignored; anything else is
// kUnknown.
ExportForm ExportFormFor(std::string_view fileName);

// Plain text as this system's text files are: the glyphs in UTF-8, trailing
// blanks cut, each row ended by LF.
std::string HistoryAsText(const Backscroll& history);

// ANSI art: CP437 bytes with the colours as SGR sequences, CR LF between
// rows; fed back through the emulator it gives the same cells.
std::string HistoryAsAnsi(const Backscroll& history);

// One HTML page: a <pre> of spans coloured with the 16 PC colours by CSS
// classes, the glyphs as UTF-8.
std::string HistoryAsHtml(const Backscroll& history);

// The bytes of the form; empty for kUnknown.
std::string ExportHistory(const Backscroll& history, ExportForm form);

}  // namespace corvane
