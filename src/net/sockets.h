// TCP connections over IPv4 and IPv6: host lookup, the connect attempt with
// its 20-second limit and worker thread, and the small socket primitives.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "util/short_string.h"

namespace corvane {

// Result of a connect attempt.
enum ConnectResult : uint8_t {
  kConnected = 0,
  kSocketFailed = 1,
  kUnresolvable = 2,
  kNetworkUnreachable = 3,
  kTimedOut = 4,
  kRefused = 5,
  kHostUnreachable = 6,
  kCannotConnect = 7,
};

// Socket error values in the numbering the rest of the program speaks
// (the classic WSA numbers). Host errors without a classic number come out
// as kErrorOtherBase + errno.
constexpr int kErrorWouldBlock = 10035;
constexpr int kErrorNetworkUnreachable = 10051;
constexpr int kErrorConnectionReset = 10054;
constexpr int kErrorTimedOut = 10060;
constexpr int kErrorRefused = 10061;
constexpr int kErrorHostUnreachable = 10065;
constexpr int kErrorOtherBase = 11000;

// The state one connect attempt shares with the dialer. Each attempt has its
// own record, so a worker that was abandoned can only ever write into its
// own, never into a later attempt's. The worker owns `socket` until `done`:
// a cancel only raises `cancelled`, and whichever of the two comes second
// (the worker finishing, or the cancel of a finished attempt) closes it.
struct ConnectAttempt {
  uint32_t attemptId = 0;
  std::atomic<bool> done{false};
  std::atomic<uint8_t> result{kConnected};
  std::atomic<int> socket{0};
  std::atomic<int> error{0};
  std::atomic<bool> cancelled{false};
  // The clock the connect limit is counted on, fixed when the attempt is
  // made: the worker never looks up the installed clock, which the thread
  // that started it may replace or destroy while the worker still runs.
  Clock* clock = &RealClock();
  std::mutex handoverMutex;        // orders the worker's finish against a cancel
  mutable std::mutex statusMutex;  // guards statusText, which is not one word
  ShortString statusText;

  ShortString Status() const;
  void SetStatus(std::string_view text);
};

bool StartSockets();
bool IsDottedAddress(const ShortString& text);
// The first IPv4 address of host (a dotted address is converted as it
// stands, without a lookup), port left 0.
bool ResolveHost(const ShortString& host, sockaddr_in& address);

// One address a host name stands for, of either family, port filled in.
struct HostAddress {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family() const { return address.ss_family; }
};
// Every address of host in the resolver's order of preference, both
// families. A dotted address is taken as it stands (one IPv4 address, no
// lookup); anything else goes to getaddrinfo, which also reads IPv6
// literals ("::1", without brackets). False when nothing was found.
bool ResolveAddresses(const ShortString& host, int32_t port, std::vector<HostAddress>& addresses);
// The whole attempt, run on the worker thread: each address of host is tried
// in turn until one connects, all of them within the one 20-second limit. On
// kConnected the connection is in attempt.socket, in blocking mode; on any
// other result every socket it created is closed again (except a socket()
// result of 0, see below) and attempt.socket is 0. When every address
// fails, the result is that of the last one tried. It never touches
// session.socket.
ConnectResult ConnectHost(ConnectAttempt& attempt, int32_t port, const ShortString& host);
// The connecting half of ConnectHost: the addresses in turn, sharing the
// limit, status "connecting" once the first socket exists.
ConnectResult ConnectAddresses(ConnectAttempt& attempt, const std::vector<HostAddress>& addresses);
// Connects sock with a limit in whole seconds of SecondCount(), polling every
// 10 ms, on the attempt's clock (the installed one without an attempt). Returns 0 or the connect
// error (kErrorTimedOut when the limit was reached; the socket is then closed). With an attempt,
// the pending error is kept in attempt->error and a cancel of the attempt ends the wait.
int ConnectWithTimeout(int sock, const sockaddr_in& address, uint32_t limitSeconds,
                       ConnectAttempt* attempt = nullptr);
// The connect result for a connect error value (0 -> kConnected, 3-7).
ConnectResult ConnectResultFor(int error);
// The attempts of a connection: the one the dialer watches now, and the ids
// that tell one attempt from the next. Worker threads never touch it (each
// holds its own attempt's record), so it may go before a worker ends; the
// mutex keeps the dialer's thread and a test's threads apart.
class ConnectAttempts {
 public:
  // Starts a detached worker thread for session.dialHost / session.dialPort
  // and returns the attempt's record, which is also the current attempt. The
  // dialer polls done (and Status()), then reads result; on kConnected it
  // takes socket out of the attempt into the telnet connection it installs.
  std::shared_ptr<ConnectAttempt> StartWorker();
  // Makes attempt the current one under a fresh id; a running worker of the
  // attempt it replaces is told to stop.
  std::shared_ptr<ConnectAttempt> Begin(std::shared_ptr<ConnectAttempt> attempt);
  // The attempt the dialer is waiting for; replaced by every new attempt
  // and by a cancel.
  std::shared_ptr<ConnectAttempt> Current();
  // Gives up the current attempt: a running worker stops at its next poll
  // and closes its own socket; a finished attempt's socket is closed here
  // (and session.socket cleared if it holds it). A fresh idle record with a
  // new attempt id becomes the current attempt.
  void CancelCurrent();

 private:
  // Both called with mutex_ held.
  uint32_t FreshId();
  std::shared_ptr<ConnectAttempt> Idle();

  std::mutex mutex_;
  std::shared_ptr<ConnectAttempt> current_;
  std::mt19937 random_{std::random_device{}()};
  uint32_t lastId_ = 0;
};

// The primitives below take a handle of 0 (or less) as "no connection": they
// do nothing, or answer false or an error at once.
void SetBlocking(int sock, bool blocking);
// Zero-wait readiness tests. Readable includes a close or an error waiting;
// writable means the socket can send, so a connect that failed is not.
bool SocketReadable(int sock);
bool SocketWritable(int sock);
// One send call with the whole text; the result is not looked at.
void SendString(int sock, std::string_view text);
inline void SendString(int sock, const ShortString& text) {
  SendString(sock, text.view());
}
inline void SendString(int sock, const char* text) {
  SendString(sock, std::string_view(text));
}
void CloseSocket(int sock);
// The last error of a socket call on this thread, in the numbering above
// (ECONNRESET as 10054, ETIMEDOUT as 10060, ...), 0 for none.
int LastSocketError();
// One host errno in that numbering.
int SocketErrorCode(int errnoValue);
bool TimeLimitReached(uint32_t startSecond, uint32_t limit);
bool TimeLimitReached(Clock& clock, uint32_t startSecond, uint32_t limit);
uint16_t PortToNetwork(uint16_t port);

// One non-blocking receive for the main loop: bytes read, 0 on an orderly
// close or a connection reset, negative when nothing is waiting or on error.
int ReceiveBlock(int sock, uint8_t* buffer, int capacity);

// One send that never waits: what send() returned (bytes taken, or -1 when
// the socket could take nothing now or failed). failed is set only when the
// connection itself has failed, so that retrying would never end.
long SendWithoutWaiting(int sock, const uint8_t* data, size_t length, bool& failed);
// Wait up to millis for the socket to have input (or a close) / room to send.
void WaitUntilReadable(int sock, int millis);
void WaitUntilWritable(int sock, int millis);

}  // namespace corvane
