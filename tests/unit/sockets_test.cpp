#include "net/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/loopback_listener.h"
#include "util/session.h"

namespace corvane {
namespace {

using Seconds = std::chrono::duration<double>;

bool HandleOpen(int fd) {
  return fd > 0 && fcntl(fd, F_GETFD) != -1;
}

bool IsBlocking(int fd) {
  return (fcntl(fd, F_GETFL) & O_NONBLOCK) == 0;
}

// A name the resolver refuses before any query leaves the machine: a label
// of 64 characters cannot be put into a DNS question.
ShortString UnresolvableName() {
  return ShortString(std::string(64, 'x') + ".invalid");
}

bool WaitDone(const ConnectAttempt& attempt, double limitSeconds) {
  auto start = std::chrono::steady_clock::now();
  while (!attempt.done) {
    if (Seconds(std::chrono::steady_clock::now() - start).count() > limitSeconds) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

TEST(IsDottedAddress, FollowsTheNumberRules) {
  struct Case {
    const char* text;
    bool dotted;
  } cases[] = {
      {"10.0.0.1", true},
      {"127.0.0.1", true},
      {"300.1.1.1", true},  // no range check on the parts
      {"10.0.0", false},
      {"1.2.3.4.5", false},
      {"", false},
      {"...", false},
      {"1..2.3", false},
      {"1.2.3.", false},
      {"$7f.0.0.$1", true},
      {"$FF.$ab.0.1", true},
      {"$.0.0.1", false},
      {"$g.0.0.1", false},
      {" 1.  2.   3. 4", true},  // leading blanks
      {"1 .2.3.4", false},       // but nothing after the number
      {"+1.-2.3.4", true},
      {"-.1.2.3", false},
      {"+-1.2.3.4", false},
      {"2147483647.0.0.0", true},
      {"2147483648.0.0.0", false},
      {"-2147483648.0.0.0", true},
      {"-2147483649.0.0.0", false},
      {"$7FFFFFFF.0.0.0", true},
      {"$80000000.0.0.0", false},
      {"99999999999999999999.0.0.0", false},
      {"a.b.c.d", false},
      {"host.example.com", false},
      {"1.2.3.4x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsDottedAddress(c.text), c.dotted) << '"' << c.text << '"';
  }
}

TEST(ResolveHost, DottedTextIsConvertedAsItStands) {
  sockaddr_in address;
  ASSERT_TRUE(ResolveHost("10.0.0.1", address));
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(address.sin_port, 0);
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), 0x0A000001u);

  // Dotted but invalid for the conversion: still an answer.
  ASSERT_TRUE(ResolveHost("300.1.1.1", address));
  EXPECT_EQ(address.sin_addr.s_addr, INADDR_NONE);
}

TEST(ResolveHost, NamesGoToTheResolver) {
  sockaddr_in address;
  ASSERT_TRUE(ResolveHost("localhost", address));
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_FALSE(ResolveHost(UnresolvableName(), address));
  EXPECT_FALSE(ResolveHost("", address));
}

TEST(ConnectHost, ConnectsToALoopbackListenerInBlockingMode) {
  Listener listener;
  ConnectAttempt attempt;
  EXPECT_EQ(ConnectHost(attempt, listener.port(), "127.0.0.1"), kConnected);
  int sock = attempt.socket;
  ASSERT_TRUE(HandleOpen(sock));
  EXPECT_TRUE(IsBlocking(sock));
  EXPECT_EQ(attempt.Status().view(), "connecting");
  EXPECT_EQ(attempt.error, 0);
  int peer = accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(peer, 0);
  SendString(sock, "hi");
  char buffer[2];
  EXPECT_EQ(recv(peer, buffer, 2, MSG_WAITALL), 2);
  close(peer);
  CloseSocket(sock);
}

TEST(ConnectHost, RefusedConnectionFailsFast) {
  Listener closedPort(-1);  // bound, never listening
  ConnectAttempt attempt;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectHost(attempt, closedPort.port(), "127.0.0.1"), kRefused);
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 2.0);
  EXPECT_EQ(attempt.socket, 0);
  EXPECT_EQ(attempt.error, kErrorRefused);
}

TEST(ConnectHost, UnresolvableNameCreatesNoSocket) {
  ConnectAttempt attempt;
  EXPECT_EQ(ConnectHost(attempt, 23, UnresolvableName()), kUnresolvable);
  EXPECT_EQ(attempt.socket, 0);
  EXPECT_EQ(attempt.Status().view(), "resolving");
}

TEST(ResolveAddresses, GivesEveryFamilyAndSkipsTheLookupForDottedText) {
  std::vector<HostAddress> addresses;
  ASSERT_TRUE(ResolveAddresses("::1", 2323, addresses));
  ASSERT_EQ(addresses.size(), 1u);
  ASSERT_EQ(addresses[0].family(), AF_INET6);
  const auto& six = reinterpret_cast<const sockaddr_in6&>(addresses[0].address);
  EXPECT_EQ(ntohs(six.sin6_port), 2323);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&six.sin6_addr));

  // 300.1.1.1 is no address a resolver would give; only the dotted rule
  // lets it through.
  ASSERT_TRUE(ResolveAddresses("300.1.1.1", 23, addresses));
  ASSERT_EQ(addresses.size(), 1u);
  EXPECT_EQ(addresses[0].family(), AF_INET);
  EXPECT_EQ(reinterpret_cast<const sockaddr_in&>(addresses[0].address).sin_addr.s_addr,
            INADDR_NONE);

  EXPECT_FALSE(ResolveAddresses(UnresolvableName(), 23, addresses));
  EXPECT_FALSE(ResolveAddresses("", 23, addresses));
}

TEST(ConnectHost, ReachesIpv6LoopbackAndReportsItsRefusal) {
  Listener listener(8, AF_INET6);
  ConnectAttempt attempt;
  ASSERT_EQ(ConnectHost(attempt, listener.port(), "::1"), kConnected);
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  ASSERT_EQ(getpeername(attempt.socket, reinterpret_cast<sockaddr*>(&peer), &length), 0);
  EXPECT_EQ(peer.ss_family, AF_INET6);
  EXPECT_TRUE(IsBlocking(attempt.socket));
  CloseSocket(attempt.socket);

  Listener closedPort(-1, AF_INET6);
  ConnectAttempt refused;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectHost(refused, closedPort.port(), "::1"), kRefused);
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - start).count(), 2.0);
  EXPECT_EQ(refused.socket, 0);
}

TEST(ConnectHost, MovesOnToTheNextAddressAfterARefusal) {
  Listener refusing(-1, AF_INET6);
  Listener listener(8, AF_INET, refusing.port());
  std::vector<HostAddress> six, four;
  ASSERT_TRUE(ResolveAddresses("::1", refusing.port(), six));
  ASSERT_TRUE(ResolveAddresses("127.0.0.1", listener.port(), four));
  ConnectAttempt attempt;
  ASSERT_EQ(ConnectAddresses(attempt, {six[0], four[0]}), kConnected);
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  ASSERT_EQ(getpeername(attempt.socket, reinterpret_cast<sockaddr*>(&peer), &length), 0);
  EXPECT_EQ(peer.ss_family, AF_INET);
  CloseSocket(attempt.socket);

  // All refused: the last one's result, every socket closed.
  Listener refusingFour(-1, AF_INET);
  ASSERT_TRUE(ResolveAddresses("127.0.0.1", refusingFour.port(), four));
  ConnectAttempt failed;
  EXPECT_EQ(ConnectAddresses(failed, {six[0], four[0]}), kRefused);
  EXPECT_EQ(failed.socket, 0);
}

// A loopback name with addresses of both families, if the machine has one.
ShortString DualFamilyName(std::vector<HostAddress>& addresses) {
  for (const char* name : {"localhost", "ip6-localhost", "localhost6"}) {
    if (!ResolveAddresses(name, 0, addresses)) continue;
    bool four = false, six = false;
    for (const HostAddress& address : addresses) {
      four |= address.family() == AF_INET;
      six |= address.family() == AF_INET6;
    }
    if (four && six) return name;
  }
  return "";
}

TEST(ConnectHost, TriesTheNextAddressWhenTheFirstRefuses) {
  std::vector<HostAddress> addresses;
  ShortString name = DualFamilyName(addresses);
  if (name.empty()) GTEST_SKIP() << "no host name here resolves to both 127.0.0.1 and ::1";
  // Listen only in the family the resolver puts last, so the first address
  // is refused and the attempt has to move on.
  int lastFamily = addresses.back().family();
  int firstFamily = addresses.front().family();
  ASSERT_NE(lastFamily, firstFamily);
  Listener listener(8, lastFamily);
  ConnectAttempt attempt;
  ASSERT_EQ(ConnectHost(attempt, listener.port(), name), kConnected);
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  ASSERT_EQ(getpeername(attempt.socket, reinterpret_cast<sockaddr*>(&peer), &length), 0);
  EXPECT_EQ(peer.ss_family, lastFamily);
  CloseSocket(attempt.socket);
}

TEST(ConnectHost, SilentHostTimesOutAfterTwentySeconds) {
  Listener silent(0);
  ASSERT_TRUE(silent.FillBacklog()) << "could not fill the listener's accept queue";
  ConnectAttempt attempt;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ConnectHost(attempt, silent.port(), "127.0.0.1"), kTimedOut);
  double elapsed = Seconds(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(elapsed, 19.0);
  EXPECT_LE(elapsed, 20.5);
  EXPECT_EQ(attempt.socket, 0);
}

// The monotonic time is whatever the test sets.
class SteppedClock final : public Clock {
 public:
  std::vector<uint64_t> readings;  // handed out in turn, the last one for ever
  size_t next = 0;
  uint64_t MonotonicMillis() override {
    uint64_t value = readings[next < readings.size() ? next : readings.size() - 1];
    if (next < readings.size()) ++next;
    return value;
  }
  LocalTime Now() override { return {}; }
  void SleepMillis(int) override {}
};

class WithSteppedClock : public testing::Test {
 protected:
  void SetUp() override { InstallClock(&clock_); }
  void TearDown() override { InstallClock(nullptr); }
  SteppedClock clock_;
};

TEST_F(WithSteppedClock, TimeLimitReachedNeedsTheSecondToMoveOn) {
  struct Case {
    uint32_t start, nowSecond, limit;
    bool reached;
  } cases[] = {
      {100, 100, 0, false},  // an elapsed time of 0 never counts
      {100, 101, 0, true},  {100, 119, 20, false}, {100, 120, 20, true},
      {100, 250, 20, true}, {100, 100, 20, false},
  };
  for (const Case& c : cases) {
    clock_.readings = {uint64_t{c.nowSecond} * 1000 + 999};
    clock_.next = 0;
    EXPECT_EQ(TimeLimitReached(c.start, c.limit), c.reached)
        << c.start << " " << c.nowSecond << " " << c.limit;
  }
}

TEST_F(WithSteppedClock, ConnectInTheSecondTheLimitIsReachedCountsAsTimedOut) {
  Listener listener;
  sockaddr_in address{};
  ASSERT_TRUE(ResolveHost("127.0.0.1", address));
  address.sin_port = PortToNetwork(static_cast<uint16_t>(listener.port()));
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  // The start reads second 5, every later reading second 6: the connect is
  // made, but the limit of 1 second has been reached by then.
  clock_.readings = {5000, 6000};
  EXPECT_EQ(ConnectWithTimeout(sock, address, 1), kErrorTimedOut);
  EXPECT_FALSE(HandleOpen(sock));  // closed on the time-out
}

TEST_F(WithSteppedClock, AnErrorConnectReportsAtOnceEndsTheWait) {
  // Some errors (no route to the network, say) come back from connect()
  // itself and are never pending on the socket. A wrong address family is
  // one of them that needs no network at all.
  sockaddr_in address{};
  ASSERT_TRUE(ResolveHost("127.0.0.1", address));
  address.sin_family = AF_INET6;
  address.sin_port = PortToNetwork(23);
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  // The limit is reached on the third pass unless the error ends it first.
  clock_.readings = {5000, 5000, 5000, 9000};
  EXPECT_EQ(ConnectWithTimeout(sock, address, 1), SocketErrorCode(EAFNOSUPPORT));
  EXPECT_TRUE(HandleOpen(sock));  // closed by the caller, as for any error
  CloseSocket(sock);
}

TEST(SocketErrors, HostErrorsComeOutInTheProgramsNumbering) {
  struct Case {
    int errnoValue, code;
    ConnectResult result;
  } cases[] = {
      {0, 0, kConnected},
      {ENETUNREACH, 10051, kNetworkUnreachable},
      {ETIMEDOUT, 10060, kTimedOut},
      {ECONNREFUSED, 10061, kRefused},
      {EHOSTUNREACH, 10065, kHostUnreachable},
      {ECONNRESET, 10054, kCannotConnect},
      {EACCES, 10013, kCannotConnect},
      {ENODATA, kErrorOtherBase + ENODATA, kCannotConnect},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SocketErrorCode(c.errnoValue), c.code) << c.errnoValue;
    EXPECT_EQ(ConnectResultFor(SocketErrorCode(c.errnoValue)), c.result) << c.errnoValue;
  }
  errno = EWOULDBLOCK;
  EXPECT_EQ(LastSocketError(), kErrorWouldBlock);
}

TEST(ReceiveBlock, TellsDataNothingAndCloseApart) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  uint8_t buffer[150];
  EXPECT_LT(ReceiveBlock(pair[0], buffer, sizeof buffer), 0);  // nothing waiting
  EXPECT_FALSE(SocketReadable(pair[0]));
  ASSERT_EQ(write(pair[1], "abc", 3), 3);
  EXPECT_TRUE(SocketReadable(pair[0]));
  EXPECT_EQ(ReceiveBlock(pair[0], buffer, 2), 2);
  EXPECT_EQ(ReceiveBlock(pair[0], buffer, sizeof buffer), 1);
  EXPECT_EQ(buffer[0], 'c');
  close(pair[1]);
  EXPECT_TRUE(SocketReadable(pair[0]));
  EXPECT_EQ(ReceiveBlock(pair[0], buffer, sizeof buffer), 0);
  close(pair[0]);
  EXPECT_LT(ReceiveBlock(0, buffer, sizeof buffer), 0);  // no connection
}

TEST(ReceiveBlock, AResetCountsAsAClose) {
  Listener listener;
  ConnectAttempt attempt;
  ASSERT_EQ(ConnectHost(attempt, listener.port(), "127.0.0.1"), kConnected);
  int sock = attempt.socket;
  SetBlocking(sock, false);
  EXPECT_FALSE(IsBlocking(sock));
  int peer = accept(listener.fd(), nullptr, nullptr);
  ASSERT_GE(peer, 0);
  linger abort{1, 0};
  setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  close(peer);  // sends a reset
  uint8_t buffer[16];
  int received = -1;
  for (int i = 0; i < 200 && received < 0; ++i) {
    received = ReceiveBlock(sock, buffer, sizeof buffer);
    if (received < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(received, 0);
  CloseSocket(sock);
}

class ConnectWorkerTest : public testing::Test {
 protected:
  void SetUp() override { ResetSession(); }
  void TearDown() override { ResetSession(); }
};

TEST_F(ConnectWorkerTest, RunsTheSessionTargetOnAThread) {
  ConnectAttempts attempts;
  Listener listener;
  session.dialHost = "localhost";
  session.dialPort = listener.port();
  std::shared_ptr<ConnectAttempt> attempt = attempts.StartWorker();
  EXPECT_EQ(attempts.Current(), attempt);
  ASSERT_TRUE(WaitDone(*attempt, 5));
  EXPECT_EQ(attempt->result, kConnected);
  EXPECT_EQ(attempt->Status().view(), "connecting");
  EXPECT_TRUE(HandleOpen(attempt->socket));
  EXPECT_EQ(session.socket, 0);  // the dialer takes it over, not the worker

  // Cancelling after the hand-over closes the connection and clears it.
  session.socket = attempt->socket;
  int sock = session.socket;
  uint32_t oldId = attempt->attemptId;
  attempts.CancelCurrent();
  EXPECT_EQ(session.socket, 0);
  EXPECT_FALSE(HandleOpen(sock));
  EXPECT_NE(attempts.Current(), attempt);
  EXPECT_NE(attempts.Current()->attemptId, oldId);
}

// A worker is abandoned by a cancel, or by a new attempt started while it
// still runs; either way it must never touch the later attempt.
void RunAbandonedWorker(bool cancelFirst) {
  ConnectAttempts attempts;
  Listener silent(0);
  ASSERT_TRUE(silent.FillBacklog());
  Listener good;

  session.dialHost = "127.0.0.1";
  session.dialPort = silent.port();
  std::shared_ptr<ConnectAttempt> first = attempts.StartWorker();
  // Let the first worker get into its connect loop with a socket of its own.
  for (int i = 0; i < 200 && first->Status().view() != "connecting"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(first->Status().view(), "connecting");
  if (cancelFirst) attempts.CancelCurrent();

  session.dialPort = good.port();
  std::shared_ptr<ConnectAttempt> second = attempts.StartWorker();
  ASSERT_TRUE(WaitDone(*second, 5));
  ASSERT_EQ(second->result, kConnected);
  session.socket = second->socket;
  SetBlocking(session.socket, false);

  // The abandoned worker stops at its next poll and closes its own socket.
  ASSERT_TRUE(WaitDone(*first, 2));
  EXPECT_EQ(first->socket, 0);
  EXPECT_NE(first->attemptId, second->attemptId);

  EXPECT_EQ(attempts.Current(), second);
  EXPECT_EQ(second->result, kConnected);
  EXPECT_EQ(second->socket, session.socket);
  ASSERT_TRUE(HandleOpen(session.socket));
  int peer = accept(good.fd(), nullptr, nullptr);
  ASSERT_GE(peer, 0);
  SendString(session.socket, "ok");
  char buffer[2];
  EXPECT_EQ(recv(peer, buffer, 2, MSG_WAITALL), 2);
  close(peer);
  CloseSocket(session.socket);
}

TEST_F(ConnectWorkerTest, AWorkerAbandonedByACancelNeverTouchesALaterAttempt) {
  RunAbandonedWorker(true);
}

TEST_F(ConnectWorkerTest, AWorkerAbandonedByANewAttemptNeverTouchesIt) {
  RunAbandonedWorker(false);
}

TEST_F(ConnectWorkerTest, CancelDuringTheLookupMakesNoSocket) {
  // A cancelled attempt that is still resolving must not create a socket.
  ConnectAttempt attempt;
  attempt.cancelled = true;
  EXPECT_NE(ConnectHost(attempt, 23, "127.0.0.1"), kConnected);
  EXPECT_EQ(attempt.socket, 0);
  EXPECT_EQ(attempt.Status().view(), "resolving");
}

}  // namespace
}  // namespace corvane
