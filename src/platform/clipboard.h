// The system clipboard, read through whichever helper the desktop offers.
#pragma once

#include <string>

namespace corvane {

// The clipboard's text in code page 437 (characters the code page lacks are
// dropped, a no-break space becomes a blank); empty when there is no
// clipboard helper, no display, or no text.
std::string ReadClipboardText();

// The conversion on its own: UTF-8 in, CP437 out.
std::string Utf8ToCp437(const std::string& utf8);

}  // namespace corvane
