#include "net/host_text.h"

#include <string_view>

#include "util/strings.h"

namespace corvane {

namespace {

constexpr int32_t kHighestPort = 65535;

HostText Invalid(HostText::Scheme scheme, const char* why) {
  HostText result;
  result.scheme = scheme;
  result.valid = false;
  result.error = why;
  return result;
}

// A word before "://" that looks like a URL scheme. Only such a word counts
// as a scheme, so a telnet text with blanks before the colon (host and port
// the old way) is never mistaken for one.
bool LooksLikeScheme(std::string_view word) {
  if (word.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(word[0])) return false;
  for (char c : word) {
    bool digit = c >= '0' && c <= '9';
    if (!letter(c) && !digit && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

void DropTrailingSlashes(ShortString& text) {
  while (!text.empty() && text[text.size() - 1] == '/') text.pop_back();
}

// "[address]rest": the address goes into host and what follows the bracket
// into rest. False (with the reason in error) for a missing "]" or an empty
// address.
bool SplitBracketed(const ShortString& text, ShortString& host, ShortString& rest,
                    const char*& error) {
  std::string_view view = text.view();
  size_t close = view.find(']');
  if (close == std::string_view::npos) {
    error = "Unclosed bracket";
    return false;
  }
  host = Trim(ShortString(view.substr(1, close - 1)));
  if (host.empty()) {
    error = "No host name";
    return false;
  }
  rest = ShortString(view.substr(close + 1));
  return true;
}

HostText ParseTelnet(ShortString text) {
  HostText result;
  if (!text.empty() && text[0] == '[') {
    ShortString rest;
    const char* error = nullptr;
    if (!SplitBracketed(text, result.host, rest, error)) return Invalid(HostText::kTelnet, error);
    ReplaceChar(rest, ':', ' ');
    DropTrailingSlashes(rest);
    // Only a separator may follow the bracket: "[::1]x" is a typing error,
    // not a host.
    if (!rest.empty() && rest[0] != ' ') return Invalid(HostText::kTelnet, "Bad text after ]");
    result.port = StrToIntOrZero(Trim(rest));
  } else {
    ReplaceChar(text, ':', ' ');
    DropTrailingSlashes(text);
    result.host = CutToken(text, ' ');
    result.port = StrToIntOrZero(Trim(text));
  }
  if (result.port < 0 || result.port > kHighestPort) {
    return Invalid(HostText::kTelnet, "Bad port number");
  }
  return result;
}

HostText ParseSsh(ShortString text) {
  HostText result;
  result.scheme = HostText::kSsh;
  result.port = kSshDefaultPort;
  DropTrailingSlashes(text);

  // The user ends at the last "@": a host never holds one.
  std::string_view view = text.view();
  size_t at = view.rfind('@');
  if (at != std::string_view::npos) {
    result.user = ShortString(view.substr(0, at));
    if (result.user.empty()) return Invalid(HostText::kSsh, "No user name");
    view.remove_prefix(at + 1);
  }
  ShortString target(view);
  if (target.empty()) return Invalid(HostText::kSsh, "No host name");

  ShortString rest;
  if (target[0] == '[') {
    const char* error = nullptr;
    if (!SplitBracketed(target, result.host, rest, error)) return Invalid(HostText::kSsh, error);
  } else {
    std::string_view targetView = target.view();
    size_t end = targetView.find_first_of(": ");
    result.host = ShortString(targetView.substr(0, end));
    if (end != std::string_view::npos) rest = ShortString(targetView.substr(end));
  }
  if (result.host.empty()) return Invalid(HostText::kSsh, "No host name");
  if (rest.empty()) return result;
  if (rest[0] != ':' && rest[0] != ' ') return Invalid(HostText::kSsh, "Bad text after ]");

  // A new kind of text has no old habits to keep: the port is a number in
  // range or the text is refused. An empty one ("host:") means the default.
  ShortString portText = Trim(ShortString(rest.view().substr(1)));
  if (portText.empty()) return result;
  int32_t port = 0;
  if (!ParseNumber(portText.view(), port) || port < 1 || port > kHighestPort) {
    return Invalid(HostText::kSsh, "Bad port number");
  }
  result.port = port;
  return result;
}

// A telnet link (a web page's or a BBS list's) may name a user, and even a
// password, before an "@". Telnet has no way to hand them to the board,
// which asks for them itself, so they are dropped and the link still
// reaches it. A host text typed without "telnet://" keeps its old reading.
ShortString WithoutUserInfo(const ShortString& rest) {
  std::string_view view = rest.view();
  size_t at = view.rfind('@');
  if (at == std::string_view::npos) return rest;
  return ShortString(view.substr(at + 1));
}

}  // namespace

HostText ParseHostText(const ShortString& original) {
  ShortString text = Trim(original);
  std::string_view view = text.view();
  size_t mark = view.find("://");
  if (mark != std::string_view::npos && LooksLikeScheme(view.substr(0, mark))) {
    ShortString scheme(view.substr(0, mark));
    ShortString rest(view.substr(mark + 3));
    if (SameText(scheme, "telnet")) return ParseTelnet(WithoutUserInfo(rest));
    if (SameText(scheme, "ssh")) return ParseSsh(rest);
    return Invalid(HostText::kTelnet, "Unknown protocol");
  }
  return ParseTelnet(text);
}

}  // namespace corvane
