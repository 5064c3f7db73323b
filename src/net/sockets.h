// TCP connections over IPv4: host lookup, the connect attempt with its
// 20-second limit and worker thread, and the small socket primitives.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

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

// Connect error values in the numbering the rest of the program speaks.
constexpr int kErrorTimedOut = 10060;
constexpr int kErrorConnectionReset = 10054;

// The state one connect attempt shares with the dialer. Each attempt has its
// own record, so a worker that was abandoned can only ever write into its
// own, never into a later attempt's.
struct ConnectAttempt {
  uint32_t attemptId = 0;
  std::atomic<bool> done{false};
  std::atomic<uint8_t> result{kConnected};
  std::atomic<int> socket{0};
  std::atomic<int> error{0};
  mutable std::mutex statusMutex;  // guards statusText, which is not one word
  ShortString statusText;

  ShortString Status() const;
  void SetStatus(std::string_view text);
};

bool StartSockets();
bool IsDottedAddress(const ShortString& text);
bool ResolveHost(const ShortString& host, sockaddr_in& address);
// The whole attempt, run on the worker thread. On kConnected the connection
// is in attempt.socket, in blocking mode.
ConnectResult ConnectHost(ConnectAttempt& attempt, int32_t port, const ShortString& host);
int ConnectWithTimeout(int sock, const sockaddr_in& address, uint32_t limitSeconds,
                       ConnectAttempt* attempt = nullptr);
// Starts a worker thread for session.dialHost / session.dialPort and returns
// the attempt's record; the dialer polls done and reads result and socket.
std::shared_ptr<ConnectAttempt> ConnectWorker();
// The attempt the dialer is waiting for; replaced by every new attempt and
// by a cancel.
std::shared_ptr<ConnectAttempt> CurrentAttempt();
void CancelCurrentAttempt();

void SetBlocking(int sock, bool blocking);
bool SocketReadable(int sock);
bool SocketWritable(int sock);
void SendString(int sock, std::string_view text);
inline void SendString(int sock, const ShortString& text) {
  SendString(sock, text.view());
}
void CloseSocket(int sock);
// The last error of a socket call on this thread, in the numbering above
// (ECONNRESET as 10054, ETIMEDOUT as 10060, ...), 0 for none.
int LastSocketError();
bool TimeLimitReached(uint32_t startSecond, uint32_t limit);
uint16_t PortToNetwork(uint16_t port);

// One non-blocking receive for the main loop: bytes read, 0 on an orderly
// close or a connection reset, negative when nothing is waiting or on error.
int ReceiveBlock(int sock, uint8_t* buffer, int capacity);

}  // namespace corvane
