// Display text with pipe colour codes: |00-|31 set colours, |cr starts a new
// line, and the control pairs |\x0f\x0e / |\x0e\x0f switch the codes on and off.
#pragma once

#include <string_view>

#include "util/short_string.h"

namespace corvane {

void WritePipeText(std::string_view text);
void WritePipeLine(std::string_view text);
inline void WritePipeText(const ShortString& text) {
  WritePipeText(text.view());
}
inline void WritePipeLine(const ShortString& text) {
  WritePipeLine(text.view());
}
// Literals would otherwise be ambiguous between the two forms above.
inline void WritePipeText(const char* text) {
  WritePipeText(std::string_view(text));
}
inline void WritePipeLine(const char* text) {
  WritePipeLine(std::string_view(text));
}

}  // namespace corvane
