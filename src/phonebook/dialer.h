// Dialling: a host text turned into a connection while the user watches, in
// the phonebook's dial box (DialEntry) or in a connect window of its own
// (CallHost, with a host prompt when the text is empty).
#pragma once

#include <cstdint>
#include <memory>

#include "net/host_text.h"
#include "util/short_string.h"

namespace corvane {

struct Phonebook;
struct AttemptFields;
struct ConnectAttempt;
class Clock;
class Connection;

// "host", "host port", "host:port", each optionally after "telnet://" and
// with slashes at the end; port 0 when none or not a number.
void ParseHostPort(ShortString text, ShortString& host, int32_t& port);

// True (after a two-second message box) when connection is already up.
bool AlreadyConnected(const Connection& connection);

// Blanks the first three value fields of the phonebook's dial box.
void ClearDialFields();

// Both forms of dialling, and what lasts from one attempt to the next.
class Dialer {
 public:
  // The clock times the attempts and dates the entries dialled; a
  // successful attempt is installed in connection, which also holds the
  // attempts.
  Dialer(Clock& clock, Connection& connection) : clock_(clock), connection_(connection) {}

  // The connection this dialer dials for.
  Connection& connection() { return connection_; }

  // One attempt at the phonebook's selected entry, reported in the dial
  // box; on success records today's date in the entry's lastOn.
  bool DialEntry(Phonebook& book);

  // Connects to hostText, prompting for a host when it is empty.
  bool CallHost(const ShortString& hostText);

  // The phonebook's redialling around a run of DialEntry calls: the dial box
  // numbers the attempts, says how to stop, and counts the seconds from the
  // first attempt; stopping puts the box's frame back.
  void StartRedialling();
  void StopRedialling();

  // Set when the user pressed Esc during an attempt, or an attempt failed in
  // a way another cannot mend; the phonebook clears it before dialling and
  // reads it to stop redialling.
  bool cancelled = false;

 private:
  // The phonebook's redialling, shown in the dial box: which attempt this
  // is, how to stop, and the seconds since the first attempt, counted
  // through the pauses between attempts too.
  struct Redialling {
    bool active = false;
    int attempt = 0;
    int32_t startSecond = 0;
  };

  enum class AttemptEnd { kConnected, kFailed, kCancelled };

  void ParseTarget(const ShortString& hostText);
  void ShowElapsed(const AttemptFields& fields, int32_t attemptStart);
  void WaitShowingElapsed(const AttemptFields& fields, int seconds);
  AttemptEnd Fail(const AttemptFields& fields, const char* message);
  AttemptEnd RunAttempt(const AttemptFields& fields);
  std::shared_ptr<ConnectAttempt> StartAttempt();
  void CancelAttempt(ConnectAttempt& attempt);

  // What the last host text named: the protocol, an ssh user, and whether
  // it could be read at all. The host and port are in
  // session.dialHost/dialPort.
  Clock& clock_;
  Connection& connection_;
  HostText target_;
  // The phonebook entry's login name and password for an ssh login; empty
  // for a host typed at the prompt or given on the command line.
  ShortString sshLoginName_;
  ShortString sshPassword_;
  Redialling redialling_;
};

// The text shown for a failed attempt's result code (empty for unknown codes).
const char* ConnectResultText(uint8_t result);

}  // namespace corvane
