// The host text a caller types (phonebook host field, host prompt, command
// line) split into protocol, user, host and port. One text names both the
// protocol and the target, because the phonebook record has no room for a
// protocol byte of its own: "ssh://" selects SSH, anything else is telnet.
#pragma once

#include <cstdint>

#include "util/short_string.h"

namespace corvane {

struct HostText {
  enum Scheme { kTelnet, kSsh };
  Scheme scheme = kTelnet;
  ShortString user;  // only ever set for ssh ("ssh://user@host")
  ShortString host;  // without brackets: "[::1]" gives "::1"
  // Telnet: 0 when the text names none (the dialer then uses 23). Ssh: 22
  // when the text names none.
  int32_t port = 0;
  bool valid = true;
  ShortString error;  // why the text is not valid, short enough for the dial window
};

constexpr int32_t kSshDefaultPort = 22;

// Telnet texts come out as they always have: host and port split at the
// first ":" or blank, an optional "telnet://" in any letter case, slashes at
// the end dropped, a port text that is no number giving 0. On top of that a
// host in brackets may hold colons ("[::1]:2323", "telnet://[::1] 2323/"),
// and a port outside 0..65535 makes the text invalid.
// Ssh texts: "ssh://[user@]host[:port][/]", the host in brackets when it is
// an IPv6 address.
HostText ParseHostText(const ShortString& text);

}  // namespace corvane
