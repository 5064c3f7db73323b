#include "net/ssh_transport.h"

#include <fcntl.h>
#include <libssh/libssh.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace corvane {

namespace {

// How long a break lasts, in milliseconds; the server may round it.
constexpr uint32_t kBreakMillis = 300;
constexpr auto kWindowReturnWait = std::chrono::milliseconds(25);
// Writes are cut into pieces of this size so the limit is checked between.
constexpr size_t kSendPiece = 32 * 1024;
// A keyboard-interactive login that keeps asking after the password was
// given has refused it; past this many rounds it is given up.
constexpr int kMaxInteractiveRounds = 4;

using SteadyClock = std::chrono::steady_clock;

// How long the first bytes a server sends are looked at before libssh gets
// the socket, at most: a server that speaks first (as both sides should)
// has shown what it is by then; one that waits to hear from us first then
// gets libssh's banner, and the rest of the limit for its answer.
constexpr uint32_t kFirstWordsSeconds = 3;
// How much of the server's first bytes is looked at: more text than this
// without an "SSH-" line is a board's screen, not an SSH server's notice.
constexpr size_t kFirstWordsBytes = 4096;

// Owns a libssh session, and the socket it was given, until both are handed
// to the transport.
class SessionHolder {
 public:
  SessionHolder(ssh_session session, int fd) : session_(session), socket_(SocketIdentity::Of(fd)) {}
  ~SessionHolder() { Reset(); }
  ssh_session get() const { return session_; }
  const SocketIdentity& socket() const { return socket_; }
  ssh_session release() {
    ssh_session session = session_;
    session_ = nullptr;
    socket_ = SocketIdentity();
    return session;
  }
  void Reset() {
    if (session_) {
      ssh_set_blocking(session_, 0);  // a dead peer must not hold up the goodbye
      ssh_disconnect(session_);
      ssh_free(session_);
      session_ = nullptr;
    }
    socket_.CloseIfStillOpen();
    socket_ = SocketIdentity();
  }

 private:
  ssh_session session_;
  SocketIdentity socket_;
};

// The worker's socket becomes the session's: from here a cancel shuts it
// down, which wakes any libssh call blocked on it at once. Called before
// libssh has the descriptor in use, so fd is still surely ours here. With
// no descriptor to spare for the handle, a cancel is seen when the blocked
// step times out instead.
void ShareSocket(SshAttempt& attempt, int fd) {
  std::lock_guard lock(attempt.sessionMutex);
  attempt.shutdownHandle = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (attempt.cancelled) shutdown(fd, SHUT_RDWR);
}

void UnshareSocket(SshAttempt& attempt) {
  std::lock_guard lock(attempt.sessionMutex);
  if (attempt.shutdownHandle >= 0) close(attempt.shutdownHandle);
  attempt.shutdownHandle = -1;
}

// A libssh step that failed: cancelled, out of time, or refused by the
// server in some other way.
uint8_t FailureOf(const SshAttempt& attempt, SteadyClock::time_point start, uint32_t limitSeconds,
                  uint8_t otherwise) {
  if (attempt.cancelled) return kCannotConnect;
  // libssh gives up when its time-out ends; a little slack for its timer.
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start);
  if (elapsed.count() + 250 >= int64_t{limitSeconds} * 1000) return kTimedOut;
  return otherwise;
}

// A telnet board called with ssh:// opens with its telnet commands and then
// waits for answers that never come, while libssh waits for a line from it:
// without this look, the caller would see "connecting" for the whole limit
// and then a time-out. The bytes are peeked at, never taken, so libssh
// still reads them all. The server's first bytes decide at once; text with
// no "SSH-" line is judged once the server has had the whole look to send
// one. kUndecided: the server said nothing, libssh goes on.
FirstWords ListenToServer(const SshAttempt& attempt, int fd, std::chrono::seconds look) {
  const SteadyClock::time_point end = SteadyClock::now() + look;
  std::string bytes(kFirstWordsBytes, '\0');
  ssize_t seen = 0;
  while (!attempt.cancelled) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now());
    if (left.count() <= 0) break;
    // Short waits, so that a cancel is seen at once.
    pollfd entry{fd, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 10))) <= 0) continue;
    ssize_t got = recv(fd, bytes.data(), bytes.size(), MSG_PEEK | MSG_DONTWAIT);
    if (got <= 0) return FirstWords::kUndecided;  // closed or failed: libssh says so
    FirstWords verdict = JudgeFirstWords(std::string_view(bytes.data(), static_cast<size_t>(got)));
    if (verdict != FirstWords::kUndecided) return verdict;
    if (static_cast<size_t>(got) == bytes.size()) return FirstWords::kNotSsh;
    // The bytes stay waiting, so poll would return at once until more come.
    if (got == seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = got;
  }
  return seen > 0 ? FirstWords::kNotSsh : FirstWords::kUndecided;
}

bool SetTimeout(ssh_session session, uint32_t seconds) {
  long timeout = static_cast<long>(seconds);
  return ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout) == 0;
}

bool SetOptions(ssh_session session, const SshTarget& target, int fd) {
  std::string host = target.host.str();
  std::string user = target.user.str();
  unsigned int port = static_cast<unsigned int>(target.port);
  long timeout = static_cast<long>(target.limitSeconds);
  int verbosity = SSH_LOG_NOLOG;
  // The user's ~/.ssh/config is not read: its Host aliases, ports and user
  // names would make the target differ from what the phonebook shows, and
  // from the name the host key is filed under.
  int processConfig = 0;
  if (ssh_options_set(session, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) != 0 ||
      ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &processConfig) != 0 ||
      ssh_options_set(session, SSH_OPTIONS_HOST, host.c_str()) != 0 ||
      ssh_options_set(session, SSH_OPTIONS_PORT, &port) != 0 ||
      ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout) != 0) {
    return false;
  }
  if (!user.empty() && ssh_options_set(session, SSH_OPTIONS_USER, user.c_str()) != 0) return false;
  if (!target.sshDirectory.empty() &&
      ssh_options_set(session, SSH_OPTIONS_SSH_DIR, target.sshDirectory.c_str()) != 0) {
    return false;
  }
  if (!target.knownHostsFile.empty() &&
      ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, target.knownHostsFile.c_str()) != 0) {
    return false;
  }
  if (!target.globalKnownHostsFile.empty() &&
      ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS,
                      target.globalKnownHostsFile.c_str()) != 0) {
    return false;
  }
  // Last, so that a failure before it leaves the socket ours to close. We
  // connect the socket ourselves: the same lookup, IPv6 and limit as telnet,
  // and a connect that a cancel can stop.
  socket_t socket = fd;
  // Each packet goes out at once, as for an interactive OpenSSH session:
  // with Nagle on, the short packets of keys and window adjustments wait out
  // the peer's delayed acknowledgement (tens of milliseconds each).
  int on = 1;
  (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return ssh_options_set(session, SSH_OPTIONS_FD, &socket) == 0;
}

// Keyboard-interactive with the one password we have: hidden prompts get
// the password, visible ones (a user name, say) the user name. A second
// round of hidden prompts means the password was not taken.
int InteractiveLogin(ssh_session session, const std::string& user, const std::string& password) {
  int rc = ssh_userauth_kbdint(session, nullptr, nullptr);
  bool passwordGiven = false;
  for (int round = 0; rc == SSH_AUTH_INFO && round < kMaxInteractiveRounds; ++round) {
    int prompts = ssh_userauth_kbdint_getnprompts(session);
    bool hidden = false;
    for (int i = 0; i < prompts; ++i) {
      char echo = 0;
      (void)ssh_userauth_kbdint_getprompt(session, static_cast<unsigned int>(i), &echo);
      hidden |= !echo;
    }
    if (hidden && passwordGiven) return SSH_AUTH_DENIED;
    for (int i = 0; i < prompts; ++i) {
      char echo = 0;
      (void)ssh_userauth_kbdint_getprompt(session, static_cast<unsigned int>(i), &echo);
      const std::string& answer = echo ? user : password;
      if (ssh_userauth_kbdint_setanswer(session, static_cast<unsigned int>(i), answer.c_str()) <
          0) {
        return SSH_AUTH_ERROR;
      }
    }
    passwordGiven |= hidden;
    rc = ssh_userauth_kbdint(session, nullptr, nullptr);
  }
  return rc == SSH_AUTH_INFO ? SSH_AUTH_DENIED : rc;
}

// SSH_AUTH_SUCCESS, SSH_AUTH_DENIED when every way we have was refused, or
// SSH_AUTH_ERROR when the connection failed on the way.
int LogIn(ssh_session session, const SshTarget& target) {
  int rc = ssh_userauth_none(session, nullptr);
  if (rc == SSH_AUTH_SUCCESS || rc == SSH_AUTH_ERROR) return rc;
  int methods = ssh_userauth_list(session, nullptr);
  std::string password = target.password.str();
  rc = SSH_AUTH_DENIED;
  if (!password.empty()) {
    if (methods & SSH_AUTH_METHOD_PASSWORD) {
      rc = ssh_userauth_password(session, nullptr, password.c_str());
      if (rc == SSH_AUTH_SUCCESS || rc == SSH_AUTH_ERROR) return rc;
    }
    if (methods & SSH_AUTH_METHOD_INTERACTIVE) {
      char* user = nullptr;
      std::string userName;
      if (ssh_options_get(session, SSH_OPTIONS_USER, &user) == SSH_OK && user) {
        userName = user;
        ssh_string_free_char(user);
      }
      rc = InteractiveLogin(session, userName, password);
    }
  } else if (methods & SSH_AUTH_METHOD_PUBLICKEY) {
    // The agent first (when SSH_AUTH_SOCK names one), then ~/.ssh/id_*.
    rc = ssh_userauth_publickey_auto(session, nullptr, nullptr);
  }
  return rc == SSH_AUTH_PARTIAL ? SSH_AUTH_DENIED : rc;
}

// Waits for the user's answer to the host key question.
bool UserAcceptsKey(SshAttempt& attempt, const HostKeyCheck& check) {
  attempt.SetHostKey(check);
  attempt.hostKeyQuestion = true;
  while (attempt.answer == 0 && !attempt.cancelled) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  attempt.hostKeyQuestion = false;
  return attempt.answer == 1 && !attempt.cancelled;
}

uint8_t RunSshStages(SshAttempt& attempt, const SshTarget& target, SessionHolder& holder,
                     ssh_channel& channel) {
  ssh_session session = holder.get();
  // The look at the server's first bytes is part of the key exchange's
  // limit, so a silent server still times out after the limit in all.
  const uint32_t look = std::min(kFirstWordsSeconds, target.limitSeconds / 2);
  const FirstWords heard = ListenToServer(attempt, holder.socket().fd, std::chrono::seconds(look));
  if (attempt.cancelled) return kCannotConnect;
  if (heard == FirstWords::kNotSsh) return kSshNotSsh;
  const uint32_t connectLimit = target.limitSeconds - look;
  if (!SetTimeout(session, connectLimit)) return kSshFailed;
  SteadyClock::time_point start = SteadyClock::now();
  if (ssh_connect(session) != SSH_OK) {
    return FailureOf(attempt, start, connectLimit, kSshFailed);
  }
  if (!SetTimeout(session, target.limitSeconds)) return kSshFailed;

  HostKeyCheck check = CheckHostKey(session);
  switch (check.status) {
    case HostKeyStatus::kKnown:
      break;
    case HostKeyStatus::kChanged:
      return kSshHostKeyChanged;
    case HostKeyStatus::kError:
      return kSshHostKeyError;
    case HostKeyStatus::kUnknown:
      if (!UserAcceptsKey(attempt, check)) {
        return attempt.cancelled ? uint8_t{kCannotConnect} : kSshHostKeyRejected;
      }
      // A file that cannot be written only means the question comes again
      // next time; the user has accepted the key for this call.
      (void)RememberHostKey(session);
      break;
  }

  attempt.SetStatus("authenticating");
  start = SteadyClock::now();
  int login = LogIn(session, target);
  if (login != SSH_AUTH_SUCCESS) {
    return FailureOf(attempt, start, target.limitSeconds,
                     login == SSH_AUTH_DENIED ? kSshAuthFailed : kSshFailed);
  }

  start = SteadyClock::now();
  channel = ssh_channel_new(session);
  std::string terminalType = target.terminalType.str();
  if (!channel || ssh_channel_open_session(channel) != SSH_OK ||
      ssh_channel_request_pty_size(channel, terminalType.c_str(), target.columns, target.rows) !=
          SSH_OK ||
      ssh_channel_request_shell(channel) != SSH_OK) {
    return FailureOf(attempt, start, target.limitSeconds, kSshFailed);
  }
  return kConnected;
}

void FinishSshAttempt(SshAttempt& attempt, uint8_t result) {
  std::lock_guard lock(attempt.handoverMutex);
  if (attempt.cancelled) {
    attempt.transport.reset();
    if (result == kConnected) result = kCannotConnect;
  }
  attempt.result = result;
  attempt.done = true;
}

}  // namespace

const char* SshResultText(uint8_t result) {
  switch (result) {
    case kSshAuthFailed:
      return "Authentication failed";
    case kSshHostKeyChanged:
      return "Host key changed!";
    case kSshHostKeyRejected:
      return "Host key not accepted";
    case kSshFailed:
      return "SSH negotiation failed";
    case kSshHostKeyError:
      return "Can not read known_hosts";
    case kSshNotSsh:
      return "Not an SSH server";
    default:
      return nullptr;
  }
}

FirstWords JudgeFirstWords(std::string_view bytes) {
  if (bytes.empty()) return FirstWords::kUndecided;
  if (static_cast<uint8_t>(bytes[0]) == 255) return FirstWords::kNotSsh;
  constexpr std::string_view kBanner = "SSH-";
  for (size_t line = 0; line < bytes.size();) {
    std::string_view rest = bytes.substr(line);
    if (rest.starts_with(kBanner)) return FirstWords::kSsh;
    size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;
    line += end + 1;
  }
  return FirstWords::kUndecided;
}

ShortString LocalUserName() {
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
    return ShortString(entry->pw_name);
  }
  const char* user = std::getenv("USER");
  return ShortString(user ? user : "");
}

ShortString SshUserName(const HostText& text, const ShortString& loginName) {
  if (!text.user.empty()) return text.user;
  if (!loginName.empty()) return loginName;
  return LocalUserName();
}

HostKeyCheck CheckHostKey(ssh_session session) {
  HostKeyCheck check;
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK || !key) return check;
  check.keyType = ssh_key_type_to_char(ssh_key_type(key));
  unsigned char* hash = nullptr;
  size_t length = 0;
  if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &length) == SSH_OK) {
    if (char* text = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, length)) {
      check.fingerprint = ShortString(text);
      ssh_string_free_char(text);
    }
    ssh_clean_pubkey_hash(&hash);
  }
  ssh_key_free(key);
  if (check.fingerprint.empty()) return check;

  switch (ssh_session_is_known_server(session)) {
    case SSH_KNOWN_HOSTS_OK:
      check.status = HostKeyStatus::kKnown;
      break;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
      check.status = HostKeyStatus::kChanged;
      break;
    case SSH_KNOWN_HOSTS_UNKNOWN:
    case SSH_KNOWN_HOSTS_NOT_FOUND:  // no known_hosts file yet
      check.status = HostKeyStatus::kUnknown;
      break;
    case SSH_KNOWN_HOSTS_ERROR:
    default:
      check.status = HostKeyStatus::kError;
      break;
  }
  return check;
}

bool RememberHostKey(ssh_session session) {
  return ssh_session_update_known_hosts(session) == SSH_OK;
}

SocketIdentity SocketIdentity::Of(int fd) {
  SocketIdentity identity;
  struct stat status {};
  if (fd >= 0 && fstat(fd, &status) == 0) {
    identity.fd = fd;
    identity.device = status.st_dev;
    identity.inode = status.st_ino;
  }
  return identity;
}

bool SocketIdentity::StillOpen() const {
  struct stat status {};
  return fd >= 0 && fstat(fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

void SocketIdentity::CloseIfStillOpen() {
  if (StillOpen()) close(fd);
  fd = -1;
}

SshTransport::SshTransport(ssh_session session, ssh_channel channel, SocketIdentity socket)
    : session_(session), channel_(channel), socket_(socket), events_(ssh_event_new()) {
  if (events_ && ssh_event_add_session(events_, session_) != SSH_OK) {
    ssh_event_free(events_);
    events_ = nullptr;
  }
}

SshTransport::~SshTransport() {
  Close();
}

int SshTransport::Receive(uint8_t* buffer, int capacity) {
  receivedLast_ = false;
  if (!channel_) return 0;
  if (capacity <= 0) return -1;
  // With a pty the server sends everything on the one stream; stderr is read
  // too so that nothing a server sends there is left unread.
  for (int stream = 0; stream < 2; ++stream) {
    int received =
        ssh_channel_read_nonblocking(channel_, buffer, static_cast<uint32_t>(capacity), stream);
    if (received > 0) {
      receivedLast_ = true;
      return received;
    }
    // SSH_ERROR or SSH_EOF: the session is over either way, and the main
    // loop must hear of it as a close, or it would wait on a dead line.
    if (received < 0) return 0;
  }
  if (ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_)) return 0;
  return -1;
}

bool SshTransport::Send(std::string_view data, SendCancelled cancelled) {
  if (!channel_) return false;
  while (!data.empty()) {
    if (!WaitForServerToCatchUp(cancelled)) return false;
    size_t piece = std::min(data.size(), kSendPiece);
    // The session is blocking, so this waits while the server's window is
    // full, up to the session's time-out.
    int written = ssh_channel_write(channel_, data.data(), static_cast<uint32_t>(piece));
    if (written <= 0) return false;
    windowAfterSend_ = ssh_channel_window_size(channel_);
    hasSent_ = true;
    data.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

// A server holds what it has read but not yet passed on in a buffer of its
// own; sshd copies that whole buffer as it grows, so filling the 2 MB window
// of a pty channel slows an upload to a crawl. Send keeps at most
// inFlightLimit_ bytes unreturned instead, and learns from the server how far
// ahead it must run: one that returns window in small steps as it passes data
// on (sshd) keeps the starting limit, one that returns it in large steps gets
// twice its step. When nothing comes back for a while, the server may return
// window only beyond the limit, so one more piece may go; the next return
// sets the limit from its step again, so a server that merely stalled (as
// sshd does at the start of a transfer) does not leave it raised.
bool SshTransport::WaitForServerToCatchUp(SendCancelled cancelled) {
  uint32_t window = ssh_channel_window_size(channel_);
  largestWindow_ = std::max(largestWindow_, window);
  // Only returns change the window between one send and the next.
  if (hasSent_) LearnReturnStep(windowAfterSend_, window);
  if (!events_ || largestWindow_ - window <= inFlightLimit_) return true;
  auto lastReturn = SteadyClock::now();
  while (largestWindow_ - window > inFlightLimit_) {
    if (cancelled && cancelled()) return false;
    // Reads what arrives, window returns among it, even while channel data
    // that Receive has not taken yet is queued.
    if (ssh_event_dopoll(events_, 1) == SSH_ERROR) return true;
    uint32_t now = ssh_channel_window_size(channel_);
    if (now > window) {
      LearnReturnStep(window, now);
      lastReturn = SteadyClock::now();
    } else if (SteadyClock::now() - lastReturn >= kWindowReturnWait) {
      inFlightLimit_ = std::min(largestWindow_, inFlightLimit_ + static_cast<uint32_t>(kSendPiece));
      return true;
    }
    window = now;
  }
  return true;
}

void SshTransport::LearnReturnStep(uint32_t before, uint32_t after) {
  if (after <= before) return;
  uint64_t twoSteps = 2 * static_cast<uint64_t>(after - before);
  inFlightLimit_ = static_cast<uint32_t>(
      std::clamp<uint64_t>(twoSteps, kInFlightStart, std::max(largestWindow_, kInFlightStart)));
}

bool SshTransport::DataWaiting() {
  if (!channel_) return false;
  return ssh_channel_poll(channel_, 0) != 0 || ssh_channel_poll(channel_, 1) != 0;
}

int SshTransport::PollDescriptor() const {
  return session_ ? ssh_get_fd(session_) : -1;
}

void SshTransport::SendBreak() {
  if (channel_) (void)ssh_channel_request_send_break(channel_, kBreakMillis);
}

void SshTransport::Resize(int columns, int rows) {
  if (channel_) (void)ssh_channel_change_pty_size(channel_, columns, rows);
}

void SshTransport::Close() {
  if (events_) {
    ssh_event_remove_session(events_, session_);
    ssh_event_free(events_);
    events_ = nullptr;
  }
  if (session_) ssh_set_blocking(session_, 0);
  if (channel_) {
    ssh_channel_free(channel_);
    channel_ = nullptr;
  }
  if (session_) {
    ssh_disconnect(session_);
    ssh_free(session_);
    session_ = nullptr;
  }
  socket_.CloseIfStillOpen();
}

HostKeyCheck SshAttempt::HostKey() const {
  std::lock_guard lock(statusMutex);
  return hostKey_;
}

void SshAttempt::SetHostKey(const HostKeyCheck& check) {
  std::lock_guard lock(statusMutex);
  hostKey_ = check;
}

void SshAttempt::AnswerHostKey(bool accept) {
  answer = accept ? 1 : 2;
}

std::unique_ptr<Transport> SshAttempt::TakeTransport() {
  std::lock_guard lock(handoverMutex);
  return std::move(transport);
}

uint8_t RunSshAttempt(SshAttempt& attempt, const SshTarget& target) {
  ConnectResult connected = ConnectHost(attempt, target.port, target.host);
  if (connected != kConnected) return connected;
  int fd = attempt.socket.exchange(0);
  if (attempt.cancelled) {
    CloseSocket(fd);
    return kCannotConnect;
  }

  ssh_session session = ssh_new();
  if (!session) {
    CloseSocket(fd);
    return kSshFailed;
  }
  if (!SetOptions(session, target, fd)) {
    // The socket is not yet the session's.
    ssh_free(session);
    CloseSocket(fd);
    return kSshFailed;
  }
  SessionHolder holder(session, fd);
  ShareSocket(attempt, fd);
  ssh_channel channel = nullptr;
  uint8_t result = RunSshStages(attempt, target, holder, channel);
  UnshareSocket(attempt);
  if (result != kConnected) {
    if (channel) ssh_channel_free(channel);
    return result;
  }
  SocketIdentity socket = holder.socket();
  std::lock_guard lock(attempt.handoverMutex);
  attempt.transport = std::make_unique<SshTransport>(holder.release(), channel, socket);
  return kConnected;
}

std::shared_ptr<SshAttempt> StartSshAttempt(const SshTarget& target) {
  auto attempt = std::make_shared<SshAttempt>();
  attempt->done = false;
  attempt->result = kCannotConnect;
  try {
    std::thread([attempt, target] {
      FinishSshAttempt(*attempt, RunSshAttempt(*attempt, target));
    }).detach();
  } catch (const std::system_error&) {
    FinishSshAttempt(*attempt, kCannotConnect);
  }
  return attempt;
}

void CancelSshAttempt(SshAttempt& attempt) {
  {
    std::lock_guard lock(attempt.sessionMutex);
    attempt.cancelled = true;
    // Only the attempt's own handle: the session's descriptor belongs to
    // the worker, which may have closed it already.
    if (attempt.shutdownHandle >= 0) shutdown(attempt.shutdownHandle, SHUT_RDWR);
  }
  std::lock_guard lock(attempt.handoverMutex);
  if (attempt.done) attempt.transport.reset();
}

}  // namespace corvane
