/*
 * Reads the desktop clipboard by running an external helper and turns its UTF-8 output into code
 * page 437. ReadClipboardText tries the helpers the environment suggests, and the first one that
 * succeeds supplies the text for ClipboardTextToCp437 to convert.
 */
#include "platform/clipboard.h"

#include <cstdlib>
#include <vector>

#include "platform/child_process.h"
#include "util/cp437.h"

namespace corvane {

namespace {

constexpr size_t kClipboardLimit = 64 * 1024;
constexpr int kHelperTimeoutMillis = 2000;

bool HaveEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0';
}

// Decodes one UTF-8 character at text[i], advancing i; U+FFFD for a broken
// sequence.
char32_t NextCodePoint(const std::string& text, size_t& i) {
  uint8_t lead = static_cast<uint8_t>(text[i++]);
  if (lead < 0x80) return lead;
  // The lead byte's high bits give the count of continuation bytes, and the mask keeps its payload
  // bits; a stray continuation byte as lead gives -1.
  int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
  if (extra < 0) return 0xFFFD;
  // Example: C3 A9 gives 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t ch = lead & (0x3F >> extra);
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size() || (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) return 0xFFFD;
    ch = (ch << 6) | (static_cast<uint8_t>(text[i++]) & 0x3F);
  }
  return ch;
}

}  // namespace

std::string ClipboardTextToCp437(const std::string& utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    char32_t ch = NextCodePoint(utf8, i);
    if (ch < 128) {
      // NUL characters are dropped, not copied.
      if (ch != 0) out += static_cast<char>(ch);
      continue;
    }
    int byte = UnicodeToCp437(ch);
    // Code points the mapping gives no positive byte for are left out.
    if (byte > 0) out += static_cast<char>(byte);
  }
  return out;
}

std::string ReadClipboardText() {
  std::vector<std::vector<std::string>> helpers;
  // Wayland is tried before X; a helper that is missing, fails or runs out of time passes the turn
  // to the next.
  if (HaveEnvironment("WAYLAND_DISPLAY")) helpers.push_back({"wl-paste", "--no-newline"});
  if (HaveEnvironment("DISPLAY")) {
    helpers.push_back({"xclip", "-o", "-selection", "clipboard"});
    helpers.push_back({"xsel", "-ob"});
  }
  for (const std::vector<std::string>& helper : helpers) {
    if (!ProgramOnPath(helper[0])) continue;
    std::string text;
    if (CaptureOutput(helper, kClipboardLimit, kHelperTimeoutMillis, text))
      return ClipboardTextToCp437(text);
  }
  return {};
}

}  // namespace corvane
