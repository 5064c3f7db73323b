#include "net/telnet_transport.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

#include "net/sockets.h"
#include "net/telnet_codec.h"
#include "platform/clock.h"

namespace corvane {

namespace {

// How long one wait for room lasts before a cancel is asked again.
constexpr int kRoomWaitMillis = 50;

}  // namespace

// The socket as the read-ahead under the telnet session reads it: raw bytes,
// with the quick acknowledgement a transfer wants.
class TelnetSocket final : public Transport {
 public:
  explicit TelnetSocket(int socket) : socket_(socket) {}

  int Receive(uint8_t* buffer, int capacity) override;
  bool Send(std::string_view, SendCancelled) override { return false; }
  bool DataWaiting() override { return SocketReadable(socket_); }
  int PollDescriptor() const override { return socket_; }
  void SendBreak() override {}
  void Resize(int, int) override {}
  void Close() override {
    CloseSocket(socket_);
    socket_ = 0;
  }
  bool SpeaksTelnet() const override { return true; }

  // While a transfer runs (on) small writes go out at once and every
  // receive is acknowledged at once: a transfer's headers are answers the
  // peer waits for. Off again, typing is joined into fewer packets as before.
  void SetTransferMode(bool on) {
    if (socket_ <= 0) return;
    int value = on ? 1 : 0;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
    inTransfer_ = on;
  }

 private:
  int socket_;
  bool inTransfer_ = false;
  // When the transfer's quick acknowledgement was last renewed.
  uint64_t quickAckRenewed_ = 0;
};

int TelnetSocket::Receive(uint8_t* buffer, int capacity) {
  int n = ReceiveBlock(socket_, buffer, capacity);
  // A server that holds back the rest of a message until its first part is
  // acknowledged would wait out the delayed acknowledgement (40 ms) on
  // every file; during a transfer each receive is acknowledged at once.
  // The kernel drops the setting after a while, so it is renewed: after
  // every short receive (a header, the end of a stream), and within a
  // stream every few milliseconds, not at each of its receives.
  if (n > 0 && inTransfer_) {
    constexpr int kShortReceive = 4096;
    constexpr uint64_t kRenewMillis = 2;
    const uint64_t now = CurrentClock().MonotonicMillis();
    if (n < kShortReceive || now - quickAckRenewed_ >= kRenewMillis) {
      int on = 1;
      setsockopt(socket_, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
      quickAckRenewed_ = now;
    }
  }
  return n;
}

namespace {

std::unique_ptr<TelnetSocket> OpenSocketSide(int socket, TelnetSocket*& side) {
  auto owned = std::make_unique<TelnetSocket>(socket);
  side = owned.get();
  return owned;
}

}  // namespace

TelnetTransport::TelnetTransport(int socket, TelnetTerminal* terminal)
    : socket_(socket), raw_(OpenSocketSide(socket, socketSide_)), session_(terminal) {
  SetBlocking(socket_, false);
  // A server's Data Mark comes as urgent data; in line it stays a telnet
  // command the session knows, where out of band it would leave a bare IAC
  // that takes the board's next character with it.
  int on = 1;
  setsockopt(socket_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
}

int TelnetTransport::Receive(uint8_t* buffer, int capacity) {
  const int n = raw_.Receive(buffer, capacity);
  if (n <= 0) return n;
  replies_.clear();
  const TelnetNulRule rule =
      byteStream_ ? TelnetNulRule::kDropStuffedOnly : TelnetNulRule::kDropAll;
  const size_t data = session_.Receive(buffer, static_cast<size_t>(n), rule, replies_);
  SendReplies();
  // Commands alone are no data, but no close either.
  return data > 0 ? static_cast<int>(data) : -1;
}

void TelnetTransport::SendReplies() {
  if (!replies_.empty()) SendAll(replies_, nullptr);
}

bool TelnetTransport::Send(std::string_view data, SendCancelled cancelled) {
  if (std::memchr(data.data(), IAC, data.size()) == nullptr) return SendAll(data, cancelled);
  escaped_.clear();
  AppendTelnetData(escaped_, data);
  return SendAll(escaped_, cancelled);
}

void TelnetTransport::SendKey(uint8_t ch, SendCancelled cancelled) {
  session_.SendKey(ch, *this, cancelled);
}

bool TelnetTransport::SendAll(std::string_view bytes, SendCancelled cancelled) {
  if (socket_ <= 0) return false;
  while (!bytes.empty()) {
    bool failed = false;
    long n = SendWithoutWaiting(socket_, reinterpret_cast<const uint8_t*>(bytes.data()),
                                bytes.size(), failed);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (failed) return false;
    if (cancelled && cancelled()) return false;
    // Returns the moment the socket can take more.
    WaitUntilWritable(socket_, kRoomWaitMillis);
  }
  return true;
}

void TelnetTransport::SendBreak() {
  SendAll(kTelnetBreak, nullptr);
}

void TelnetTransport::Resize(int columns, int rows) {
  if (session_.WindowSizeAsked()) SendAll(TelnetWindowSize(columns, rows), nullptr);
}

void TelnetTransport::BeginTransfer() {
  replies_ = session_.PrepareTransferBinary();
  SendReplies();
  socketSide_->SetTransferMode(true);
}

void TelnetTransport::EndTransfer() {
  socketSide_->SetTransferMode(false);
}

void TelnetTransport::Close() {
  raw_.Close();
  socket_ = 0;
}

}  // namespace corvane
