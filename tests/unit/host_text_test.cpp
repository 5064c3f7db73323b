#include "net/host_text.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// Short aliases keep each table row on one line. T is the scheme expected for plain and telnet
// texts, and also for most failed ones.
constexpr auto T = HostText::kTelnet;
constexpr auto S = HostText::kSsh;

// One expected parse. User, host and port are checked only when error is empty.
struct Case {
  const char* text;
  HostText::Scheme scheme;
  const char* user;
  const char* host;
  int32_t port;
  const char* error;  // empty: the text is valid
};

TEST(ParseHostText, SplitsEveryFormOfHostText) {
  const Case cases[] = {
      // Telnet, the way host texts have always been read.
      {"bbs.example.com", T, "", "bbs.example.com", 0, ""},
      {"  bbs.example.com  ", T, "", "bbs.example.com", 0, ""},
      {"bbs.example.com:2323", T, "", "bbs.example.com", 2323, ""},
      {"bbs.example.com    2323", T, "", "bbs.example.com", 2323, ""},
      {"bbs.example.com:", T, "", "bbs.example.com", 0, ""},
      {"bbs.example.com 23x", T, "", "bbs.example.com", 0, ""},  // no number: 0
      {"bbs.example.com telnet", T, "", "bbs.example.com", 0, ""},
      {"bbs.example.com:$10", T, "", "bbs.example.com", 16, ""},
      {"TELNET://bbs.example.com:2323/", T, "", "bbs.example.com", 2323, ""},
      {"telnet://bbs.example.com//", T, "", "bbs.example.com", 0, ""},
      // A link's user and password are dropped: the board asks for them.
      {"telnet://guest@bbs.example.com:2323/", T, "", "bbs.example.com", 2323, ""},
      {"telnet://guest:secret@[::1]:23", T, "", "::1", 23, ""},
      {"telnet:// bbs", T, "", "", 0, ""},  // the blank ends the host, as it always did
      {"10.0.0.1:23", T, "", "10.0.0.1", 23, ""},
      {"user@bbs", T, "", "user@bbs", 0, ""},  // no user part in telnet texts
      {"", T, "", "", 0, ""},
      // Telnet with an IPv6 address in brackets.
      {"[::1]", T, "", "::1", 0, ""},
      {"[::1]:2323", T, "", "::1", 2323, ""},
      {"[::1] 2323", T, "", "::1", 2323, ""},
      {"telnet://[::1]:2323/", T, "", "::1", 2323, ""},
      {"Telnet://[fe80::1%eth0]/", T, "", "fe80::1%eth0", 0, ""},
      {"[2001:db8::7]:", T, "", "2001:db8::7", 0, ""},
      // Ssh.
      {"ssh://bbs.example.com", S, "", "bbs.example.com", 22, ""},
      {"SSH://bbs.example.com/", S, "", "bbs.example.com", 22, ""},
      {"ssh://sysop@bbs.example.com:2222", S, "sysop", "bbs.example.com", 2222, ""},
      {"ssh://sysop@bbs.example.com 2222", S, "sysop", "bbs.example.com", 2222, ""},
      {"ssh://bbs.example.com:", S, "", "bbs.example.com", 22, ""},
      {"ssh://a@b@bbs", S, "a@b", "bbs", 22, ""},
      {"ssh://[::1]", S, "", "::1", 22, ""},
      {"ssh://user@[::1]:2222", S, "user", "::1", 2222, ""},
      {"ssh://user@[::1]:2222/", S, "user", "::1", 2222, ""},
      {"ssh://127.0.0.1:65535", S, "", "127.0.0.1", 65535, ""},
      // Bad forms.
      {"ftp://bbs.example.com", T, "", "", 0, "Unknown protocol"},
      {"https://bbs", T, "", "", 0, "Unknown protocol"},
      {"[::1", T, "", "", 0, "Unclosed bracket"},
      {"telnet://[::1:23", T, "", "", 0, "Unclosed bracket"},
      {"ssh://user@[::1:22", S, "", "", 0, "Unclosed bracket"},
      {"[]:23", T, "", "", 0, "No host name"},
      {"[::1]x", T, "", "", 0, "Bad text after ]"},
      {"ssh://[::1]2222", S, "", "", 0, "Bad text after ]"},
      {"ssh://user@", S, "", "", 0, "No host name"},
      {"ssh://", S, "", "", 0, "No host name"},
      {"ssh://user@:22", S, "", "", 0, "No host name"},
      {"ssh://@bbs", S, "", "", 0, "No user name"},
      {"bbs:65536", T, "", "", 0, "Bad port number"},
      {"bbs -1", T, "", "", 0, "Bad port number"},
      {"[::1]:99999", T, "", "", 0, "Bad port number"},
      {"ssh://bbs:65536", S, "", "", 0, "Bad port number"},
      {"ssh://bbs:0", S, "", "", 0, "Bad port number"},
      {"ssh://bbs:22x", S, "", "", 0, "Bad port number"},
  };
  for (const Case& c : cases) {
    // Quotes around the text make leading and trailing blanks visible in a failure message, as in
    // the padded host row.
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    HostText parsed = ParseHostText(c.text);
    // An empty error string marks the row as valid, so this one field decides both the expected
    // valid flag and whether the remaining checks run.
    bool valid = c.error[0] == 0;
    EXPECT_EQ(parsed.valid, valid);
    EXPECT_EQ(parsed.scheme, c.scheme);
    // Error is compared even for valid rows, so a successful parse must leave it empty.
    EXPECT_EQ(parsed.error.view(), c.error);
    if (valid) {
      EXPECT_EQ(parsed.user.view(), c.user);
      EXPECT_EQ(parsed.host.view(), c.host);
      EXPECT_EQ(parsed.port, c.port);
    }
  }
}

}  // namespace
}  // namespace corvane
