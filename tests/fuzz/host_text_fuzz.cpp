// Any text as a typed host: whatever ParseHostText makes of it must be a
// target the dialer can use or a refusal it can show. A refusal names its
// reason in a few words that fit the dial window and carries no target; an
// accepted text has a port in range (ssh never 0), a host without blanks
// around it, and a user only for ssh, whose host never holds the "@" that
// ends the user. A telnet text without brackets is read exactly as the host
// and port fields always were (ParseHostPort), so old phonebooks dial the
// same place; only a telnet:// link's user and password, before its last
// "@", are dropped (no host holds an "@", so no old entry dialled one).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "net/host_text.h"
#include "phonebook/dialer.h"
#include "util/short_string.h"
#include "util/strings.h"

namespace {

using corvane::HostText;
using corvane::ShortString;
using corvane::fuzz::Check;

// The result field of the connect window has room for 26 characters.
constexpr int kLongestError = 26;

bool HasOuterBlank(const ShortString& text) {
  return !text.empty() && (text[0] == ' ' || text[text.size() - 1] == ' ');
}

// The text the old reading must agree with: a telnet:// link without the
// user and password it may name.
ShortString WithoutLinkUser(const ShortString& text) {
  constexpr std::string_view kScheme = "telnet://";
  const ShortString trimmed = corvane::Trim(text);
  const std::string_view view = trimmed.view();
  if (view.size() < kScheme.size() ||
      !corvane::SameText(ShortString(view.substr(0, kScheme.size())), ShortString(kScheme)))
    return text;
  const size_t at = view.rfind('@');
  if (at == std::string_view::npos) return text;
  return ShortString(std::string(kScheme) + std::string(view.substr(at + 1)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace corvane;
  const ShortString text(std::string_view(reinterpret_cast<const char*>(data), size));
  const HostText result = ParseHostText(text);

  if (!result.valid) {
    Check(!result.error.empty() && result.error.size() <= kLongestError);
    Check(result.host.empty() && result.user.empty());
    return 0;
  }
  Check(result.error.empty());
  Check(result.port >= 0 && result.port <= 65535);
  Check(!HasOuterBlank(result.host));
  if (result.scheme == HostText::kSsh) {
    const bool namesUser = text.view().find('@') != std::string_view::npos;
    Check(result.port >= 1);
    Check(!result.host.empty());
    Check(result.user.empty() != namesUser);
    Check(result.host.view().find('@') == std::string_view::npos);
    return 0;
  }
  Check(result.user.empty());

  if (text.view().find('[') == std::string_view::npos) {
    ShortString host;
    int32_t port = -1;
    ParseHostPort(WithoutLinkUser(text), host, port);
    Check(host == result.host);
    Check(port == result.port);
  }
  return 0;
}
