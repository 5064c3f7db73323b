// Function-key macros with the login tokens ^M ^L ^P ^J, and their editor.
#pragma once

#include "util/short_string.h"

namespace corvane {

// The text with ^M (CR), ^L (login name), ^P (password) and ^J (LF)
// replaced, letters in either case; always ends, even when the login name or
// password holds a token itself.
ShortString ExpandTokens(const ShortString& text);
bool HasToken(const ShortString& text);

// Alt-M: lists F1-F10 and edits one with its F-key; Esc saves and leaves.
void MacroEditor();

}  // namespace corvane
