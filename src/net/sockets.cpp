#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <random>
#include <system_error>
#include <thread>

#include "platform/clock.h"
#include "util/session.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr uint32_t kConnectLimitSeconds = 20;
constexpr int kConnectPollMillis = 10;

int PendingError(int sock) {
  int value = 0;
  socklen_t length = sizeof value;
  if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &value, &length) != 0) value = errno;
  return value == 0 ? 0 : SocketErrorCode(value);
}

// The connect loop. `closed` tells the caller whether the socket is gone,
// so that it is closed exactly once: a second close could hit a handle
// that another thread has been given meanwhile.
// The limit counts from start, which the caller takes: an attempt that tries
// several addresses gives all of them together the one limit.
int ConnectPolling(int sock, const sockaddr* address, socklen_t length, Clock& clock,
                   uint32_t start, uint32_t limit, ConnectAttempt* attempt, bool& closed) {
  closed = false;
  SetBlocking(sock, false);
  // An attempt that is under way is reported by the pending error below. An
  // error the kernel knows at once (no route to the network, for one) comes
  // back from connect() itself and never shows up as a pending error, so it
  // is kept here; otherwise the loop would wait out the whole limit and call
  // it a time-out.
  int immediate = 0;
  if (connect(sock, address, length) != 0 && errno != EINPROGRESS && errno != EINTR &&
      errno != EALREADY && errno != EISCONN) {
    immediate = SocketErrorCode(errno);
  }
  int error = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kConnectPollMillis));
    if (attempt && attempt->cancelled) {
      error = SocketErrorCode(ECANCELED);
      break;
    }
    error = PendingError(sock);
    if (error == 0) error = immediate;
    if (attempt) attempt->error = error;
    if (SocketWritable(sock)) break;
    if (TimeLimitReached(clock, start, limit)) break;
    if (error > 0) break;
  }
  if (TimeLimitReached(clock, start, limit)) {
    CloseSocket(sock);
    closed = true;
    return kErrorTimedOut;
  }
  SetBlocking(sock, true);
  return error;
}

void FinishAttempt(ConnectAttempt& attempt, ConnectResult result) {
  std::lock_guard lock(attempt.handoverMutex);
  if (attempt.cancelled) {
    int sock = attempt.socket.exchange(0);
    if (sock > 0) CloseSocket(sock);
  }
  attempt.result = result;
  attempt.done = true;
}

}  // namespace

ShortString ConnectAttempt::Status() const {
  std::lock_guard lock(statusMutex);
  return statusText;
}

void ConnectAttempt::SetStatus(std::string_view text) {
  std::lock_guard lock(statusMutex);
  statusText = ShortString(text);
}

bool StartSockets() {
  // A peer that closes while we send must not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

bool IsDottedAddress(const ShortString& text) {
  std::string_view rest = text.view();
  int dots = 0;
  for (char c : rest) dots += c == '.';
  if (dots != 3) return false;
  for (int part = 0; part < 4; ++part) {
    size_t dot = rest.find('.');
    std::string_view number = part < 3 ? rest.substr(0, dot) : rest;
    int32_t value = 0;
    if (!ParseNumber(number, value)) return false;
    if (part < 3) rest.remove_prefix(dot + 1);
  }
  return true;
}

bool ResolveHost(const ShortString& host, sockaddr_in& address) {
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  std::string name = host.str();
  if (IsDottedAddress(host)) {
    // Taken as it stands, also when the conversion calls it invalid.
    address.sin_addr.s_addr = inet_addr(name.c_str());
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  bool resolved = false;
  for (addrinfo* entry = found; entry; entry = entry->ai_next) {
    if (entry->ai_family == AF_INET && entry->ai_addr) {
      address.sin_addr = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
      resolved = true;
      break;
    }
  }
  freeaddrinfo(found);
  return resolved;
}

bool ResolveAddresses(const ShortString& host, int32_t port, std::vector<HostAddress>& addresses) {
  addresses.clear();
  uint16_t networkPort = PortToNetwork(static_cast<uint16_t>(port));
  if (IsDottedAddress(host)) {
    HostAddress entry;
    sockaddr_in address{};
    ResolveHost(host, address);
    address.sin_port = networkPort;
    std::memcpy(&entry.address, &address, sizeof address);
    entry.length = sizeof address;
    addresses.push_back(entry);
    return true;
  }
  std::string name = host.str();
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // No AI_ADDRCONFIG: a machine whose only IPv6 address is the loopback
  // would then lose "::1", the one address a local test can reach.
  addrinfo* found = nullptr;
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
  for (addrinfo* item = found; item; item = item->ai_next) {
    if (!item->ai_addr) continue;
    HostAddress entry;
    if (item->ai_family == AF_INET && item->ai_addrlen >= sizeof(sockaddr_in)) {
      std::memcpy(&entry.address, item->ai_addr, sizeof(sockaddr_in));
      reinterpret_cast<sockaddr_in*>(&entry.address)->sin_port = networkPort;
      entry.length = sizeof(sockaddr_in);
    } else if (item->ai_family == AF_INET6 && item->ai_addrlen >= sizeof(sockaddr_in6)) {
      std::memcpy(&entry.address, item->ai_addr, sizeof(sockaddr_in6));
      reinterpret_cast<sockaddr_in6*>(&entry.address)->sin6_port = networkPort;
      entry.length = sizeof(sockaddr_in6);
    } else {
      continue;
    }
    addresses.push_back(entry);
  }
  freeaddrinfo(found);
  return !addresses.empty();
}

ConnectResult ConnectResultFor(int error) {
  switch (error) {
    case 0:
      return kConnected;
    case kErrorNetworkUnreachable:
      return kNetworkUnreachable;
    case kErrorTimedOut:
      return kTimedOut;
    case kErrorRefused:
      return kRefused;
    case kErrorHostUnreachable:
      return kHostUnreachable;
    default:
      return kCannotConnect;
  }
}

ConnectResult ConnectHost(ConnectAttempt& attempt, int32_t port, const ShortString& host) {
  attempt.SetStatus("resolving");
  std::vector<HostAddress> addresses;
  if (!ResolveAddresses(host, port, addresses)) return kUnresolvable;
  // The one cancel check before a socket exists: a dialer that gave up
  // during the lookup gets no connection made behind its back.
  if (attempt.cancelled) return kCannotConnect;
  return ConnectAddresses(attempt, addresses);
}

ConnectResult ConnectAddresses(ConnectAttempt& attempt, const std::vector<HostAddress>& addresses) {
  bool anySocket = false;
  uint32_t start = 0;
  int error = 0;
  for (const HostAddress& address : addresses) {
    int sock = ::socket(address.family(), SOCK_STREAM, 0);
    // A family this machine cannot speak (IPv6 switched off, say) only
    // rules out its own addresses.
    if (sock < 0) continue;
    if (sock == 0) {
      // Handle 0 means "no connection" to the whole program. It stays open
      // on purpose: holding the slot lets the next attempt get a usable
      // handle.
      return kSocketFailed;
    }
    attempt.socket = sock;
    if (!anySocket) {
      anySocket = true;
      attempt.SetStatus("connecting");
      start = SecondCount(*attempt.clock);
    }
    bool closed = false;
    error =
        ConnectPolling(sock, reinterpret_cast<const sockaddr*>(&address.address), address.length,
                       *attempt.clock, start, kConnectLimitSeconds, &attempt, closed);
    if (error == 0) return kConnected;
    if (!closed) CloseSocket(sock);
    attempt.socket = 0;
    // The limit was for all the addresses together, and a cancel ends them
    // all.
    if (error == kErrorTimedOut || attempt.cancelled) break;
  }
  if (!anySocket) return kSocketFailed;
  return ConnectResultFor(error);
}

int ConnectWithTimeout(int sock, const sockaddr_in& address, uint32_t limitSeconds,
                       ConnectAttempt* attempt) {
  bool closed = false;
  Clock& clock = attempt ? *attempt->clock : CurrentClock();
  uint32_t start = SecondCount(clock);
  return ConnectPolling(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address, clock,
                        start, limitSeconds, attempt, closed);
}

std::shared_ptr<ConnectAttempt> ConnectAttempts::Begin(std::shared_ptr<ConnectAttempt> attempt) {
  std::lock_guard lock(mutex_);
  attempt->attemptId = FreshId();
  if (current_) {
    // A worker still running for an attempt nobody waits for any more
    // would hand over a connection that no one takes: it stops instead.
    std::lock_guard handover(current_->handoverMutex);
    if (!current_->done) current_->cancelled = true;
  }
  current_ = attempt;
  return attempt;
}

std::shared_ptr<ConnectAttempt> ConnectAttempts::Current() {
  std::lock_guard lock(mutex_);
  if (!current_) current_ = Idle();
  return current_;
}

void ConnectAttempts::CancelCurrent() {
  std::lock_guard lock(mutex_);
  if (current_) {
    ConnectAttempt& attempt = *current_;
    std::lock_guard handover(attempt.handoverMutex);
    attempt.cancelled = true;
    if (attempt.done) {
      int sock = attempt.socket.exchange(0);
      if (sock > 0) {
        if (session.socket == sock) session.socket = 0;
        CloseSocket(sock);
      }
    }
  }
  current_ = Idle();
}

uint32_t ConnectAttempts::FreshId() {
  uint32_t id;
  do {
    id = random_();
  } while (id == lastId_);
  lastId_ = id;
  return id;
}

std::shared_ptr<ConnectAttempt> ConnectAttempts::Idle() {
  auto attempt = std::make_shared<ConnectAttempt>();
  attempt->attemptId = FreshId();
  attempt->result = kCannotConnect;
  attempt->done = true;
  return attempt;
}

std::shared_ptr<ConnectAttempt> ConnectAttempts::StartWorker() {
  auto attempt = std::make_shared<ConnectAttempt>();
  attempt->done = false;
  Begin(attempt);
  // The worker gets its own copies of the target, so the dialer may change
  // the session while an abandoned worker is still running.
  ShortString host = session.dialHost;
  int32_t port = session.dialPort;
  try {
    std::thread([attempt, host, port] {
      FinishAttempt(*attempt, ConnectHost(*attempt, port, host));
    }).detach();
  } catch (const std::system_error&) {
    FinishAttempt(*attempt, kCannotConnect);
  }
  return attempt;
}

void SetBlocking(int sock, bool blocking) {
  if (sock <= 0) return;
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) return;
  flags = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  (void)fcntl(sock, F_SETFL, flags);
}

bool SocketReadable(int sock) {
  if (sock <= 0) return false;
  pollfd entry{sock, POLLIN, 0};
  if (poll(&entry, 1, 0) <= 0) return false;
  return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

bool SocketWritable(int sock) {
  if (sock <= 0) return false;
  pollfd entry{sock, POLLOUT, 0};
  if (poll(&entry, 1, 0) <= 0) return false;
  return (entry.revents & POLLOUT) != 0 && (entry.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
}

void SendString(int sock, std::string_view text) {
  if (sock <= 0 || text.empty()) return;
  (void)send(sock, text.data(), text.size(), MSG_NOSIGNAL);
}

void CloseSocket(int sock) {
  if (sock > 0) close(sock);
}

namespace {

// Host errors and their numbers in the socket numbering; EAGAIN and
// EWOULDBLOCK are one value on Linux, and a second row would never match.
struct ErrorNumber {
  int host;
  int code;
};
constexpr ErrorNumber kSocketErrorNumbers[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {EWOULDBLOCK, kErrorWouldBlock},
    {EAGAIN, kErrorWouldBlock},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, kErrorNetworkUnreachable},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, kErrorConnectionReset},
    {ENOBUFS, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETIMEDOUT, kErrorTimedOut},
    {ECONNREFUSED, kErrorRefused},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, kErrorHostUnreachable},
};

}  // namespace

int SocketErrorCode(int errnoValue) {
  if (errnoValue == 0) return 0;
  for (const ErrorNumber& row : kSocketErrorNumbers)
    if (row.host == errnoValue) return row.code;
  return kErrorOtherBase + errnoValue;
}

int LastSocketError() {
  return SocketErrorCode(errno);
}

bool TimeLimitReached(uint32_t startSecond, uint32_t limit) {
  return TimeLimitReached(CurrentClock(), startSecond, limit);
}

bool TimeLimitReached(Clock& clock, uint32_t startSecond, uint32_t limit) {
  uint32_t elapsed = SecondCount(clock) - startSecond;
  return elapsed >= limit && elapsed != 0;
}

uint16_t PortToNetwork(uint16_t port) {
  return htons(port);
}

int ReceiveBlock(int sock, uint8_t* buffer, int capacity) {
  if (sock <= 0 || capacity <= 0) return -1;
  ssize_t received = recv(sock, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT);
  if (received < 0 && errno == ECONNRESET) return 0;
  return static_cast<int>(received);
}

long SendWithoutWaiting(int sock, const uint8_t* data, size_t length, bool& failed) {
  failed = false;
  if (sock <= 0) {
    failed = true;
    return -1;
  }
  ssize_t n = send(sock, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) failed = true;
  return static_cast<long>(n);
}

void WaitUntilReadable(int sock, int millis) {
  if (sock <= 0) return;
  pollfd entry{sock, POLLIN, 0};
  (void)poll(&entry, 1, millis);
}

void WaitUntilWritable(int sock, int millis) {
  if (sock <= 0) return;
  pollfd entry{sock, POLLOUT, 0};
  (void)poll(&entry, 1, millis);
}

}  // namespace corvane
