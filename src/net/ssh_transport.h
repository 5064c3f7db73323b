// Connections over SSH, through libssh: the connect attempt (resolving,
// connecting, the host key check against the user's known_hosts, logging
// in, a pty and a shell), and the transport that carries the session once
// it is open. The TCP part is the same as for telnet (ConnectHost), so
// IPv6, the 20-second limit and cancelling work alike for both.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "net/host_text.h"
#include "net/sockets.h"
#include "net/transport.h"
#include "util/short_string.h"

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_event_struct;

namespace corvane {

// Results of an SSH attempt beyond the ConnectResult codes 0-7, which keep
// their meaning (2 unresolvable, 4 timed out, 5 refused, ...).
constexpr uint8_t kSshAuthFailed = 8;        // the server took none of our credentials
constexpr uint8_t kSshHostKeyChanged = 9;    // known_hosts holds another key for the host
constexpr uint8_t kSshHostKeyRejected = 10;  // the user said no to an unknown key
constexpr uint8_t kSshFailed = 11;           // key exchange, channel or shell failed
constexpr uint8_t kSshHostKeyError = 12;     // known_hosts could not be read
constexpr uint8_t kSshNotSsh = 13;           // the server's first words are not SSH's

// The dial window's text for the codes above; nullptr for any other code.
const char* SshResultText(uint8_t result);

// Everything an SSH attempt needs to know.
struct SshTarget {
  ShortString host;  // bare, without brackets
  int32_t port = kSshDefaultPort;
  ShortString user;
  ShortString password;  // empty: log in with the user's keys and agent
  ShortString terminalType = "vt100";
  int columns = 80;
  int rows = 24;
  // Each SSH stage (key exchange, each login step, the channel) gets this
  // long; the TCP connect has its own 20 seconds.
  uint32_t limitSeconds = 20;
  // Empty means libssh's defaults, the same files OpenSSH uses: ~/.ssh for
  // identities, ~/.ssh/known_hosts, /etc/ssh/ssh_known_hosts.
  std::string sshDirectory;
  std::string knownHostsFile;
  std::string globalKnownHostsFile;
};

// What the first bytes a server has sent say about it. An SSH server sends
// a line starting "SSH-", perhaps after lines of other text (which libssh
// skips); a telnet server opens with a command (IAC, 255), which no such
// text holds. kUndecided: text so far, but no "SSH-" line yet.
enum class FirstWords { kSsh, kNotSsh, kUndecided };
FirstWords JudgeFirstWords(std::string_view bytes);

// The user an SSH login goes in as: the one in the host text, else the
// entry's login name, else the local user's.
ShortString SshUserName(const HostText& text, const ShortString& loginName);
ShortString LocalUserName();

enum class HostKeyStatus { kKnown, kUnknown, kChanged, kError };
struct HostKeyCheck {
  HostKeyStatus status = HostKeyStatus::kError;
  ShortString keyType;      // "ssh-ed25519", ...
  ShortString fingerprint;  // "SHA256:" and base64, as ssh-keygen -l prints it
};
// The server's key of a session past its key exchange, against known_hosts.
// A key of another type than the one recorded counts as changed, as OpenSSH
// treats it: it may be an attack just the same.
HostKeyCheck CheckHostKey(ssh_session_struct* session);
// Adds the server's key to the user's known_hosts (the file and ~/.ssh are
// created when missing). Only after the user has said yes.
bool RememberHostKey(ssh_session_struct* session);

// A socket handed to libssh, told apart from a later socket that happens to
// get the same number. libssh closes the socket it was given on some paths
// (a read error) and leaves it open on others (a time-out, a plain
// disconnect), so we close it afterwards only if it is still this one.
struct SocketIdentity {
  int fd = -1;
  uint64_t device = 0;
  uint64_t inode = 0;
  static SocketIdentity Of(int fd);
  bool StillOpen() const;
  void CloseIfStillOpen();
};

// An open SSH session with its shell channel. Used on one thread only.
class SshTransport final : public Transport {
 public:
  SshTransport(ssh_session_struct* session, ssh_channel_struct* channel, SocketIdentity socket);
  ~SshTransport() override;
  SshTransport(const SshTransport&) = delete;
  SshTransport& operator=(const SshTransport&) = delete;

  int Receive(uint8_t* buffer, int capacity) override;
  bool Send(std::string_view data, SendCancelled cancelled = nullptr) override;
  // libssh reads ahead from the socket, so data can be waiting while the
  // descriptor is quiet: ask this before waiting on PollDescriptor().
  bool DataWaiting() override;
  // libssh decrypts more than one receive takes: after a receive that got
  // data, more may be waiting with nothing left on the socket.
  bool HoldsUnread() const override { return receivedLast_; }
  int PollDescriptor() const override;
  void SendBreak() override;
  void Resize(int columns, int rows) override;
  void Close() override;
  bool SpeaksTelnet() const override { return false; }

 private:
  ssh_session_struct* session_ = nullptr;
  ssh_channel_struct* channel_ = nullptr;
  SocketIdentity socket_;
  ssh_event_struct* events_ = nullptr;
  uint32_t largestWindow_ = 0;
  // How far Send may run ahead of what the server has passed on. OpenSSH's
  // sshd returns window once more than three 32 KB packets are unreturned,
  // so 160 KB keeps its returns flowing while its buffer stays small.
  static constexpr uint32_t kInFlightStart = 160 * 1024;
  uint32_t inFlightLimit_ = kInFlightStart;
  uint32_t windowAfterSend_ = 0;
  bool hasSent_ = false;
  bool receivedLast_ = false;  // the last Receive returned data
  // False when cancelled said to stop waiting.
  bool WaitForServerToCatchUp(SendCancelled cancelled);
  void LearnReturnStep(uint32_t before, uint32_t after);
};

// One SSH connect attempt, shared by the dialer and its worker thread. The
// ConnectAttempt part works as for telnet: poll done and Status() ("resolving",
// "connecting", "authenticating"), then read result.
struct SshAttempt : ConnectAttempt {
  // True while the worker waits for the user to accept an unknown host key;
  // HostKey() tells what to show, AnswerHostKey() lets the worker go on.
  std::atomic<bool> hostKeyQuestion{false};
  HostKeyCheck HostKey() const;
  void AnswerHostKey(bool accept);
  // The open connection after result kConnected; empty once taken, and after
  // any other result.
  std::unique_ptr<Transport> TakeTransport();

  // Worker side.
  void SetHostKey(const HostKeyCheck& check);
  std::atomic<int> answer{0};               // 0 none yet, 1 yes, 2 no
  std::unique_ptr<SshTransport> transport;  // guarded by handoverMutex
  // While the SSH stages run, a second descriptor of the session's socket
  // that only a cancel uses, to shut the socket down under a blocked libssh
  // call. It is the attempt's own: libssh may close the descriptor it was
  // given at any time, and its number may then go to another file, but this
  // one stays open until the worker closes it under sessionMutex. -1: none.
  std::mutex sessionMutex;
  int shutdownHandle = -1;  // guarded by sessionMutex

 private:
  HostKeyCheck hostKey_;  // guarded by statusMutex
};

// The whole attempt on the calling thread: ConnectHost, then the SSH
// stages. Returns the result and, on kConnected, leaves the transport in
// attempt.transport.
uint8_t RunSshAttempt(SshAttempt& attempt, const SshTarget& target);
// Runs RunSshAttempt on a detached worker thread.
std::shared_ptr<SshAttempt> StartSshAttempt(const SshTarget& target);
// Gives up the attempt from the dialer's thread at any stage: a connect
// stops at its next 10 ms poll, a blocked SSH step at once (its socket is
// shut down under it), a waiting host key question as if answered no; a
// transport not yet taken is closed.
void CancelSshAttempt(SshAttempt& attempt);

}  // namespace corvane
