// The system clipboard, read through whichever helper the desktop offers.
#pragma once

#include <string>

namespace corvane {

// The clipboard's text in code page 437 (characters the code page lacks are
// dropped); empty when there is no
// clipboard helper, no display, or no text.
std::string ReadClipboardText();

// The conversion on its own: UTF-8 in, CP437 out; what the code page lacks
// is dropped, not approximated (unlike Utf8ToCp437, which shows names).
std::string ClipboardTextToCp437(const std::string& utf8);

}  // namespace corvane
