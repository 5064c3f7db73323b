// The dialer: one connect attempt watched from the user-interface thread.
// The worker thread does the lookup and the connect; this side only shows
// its phase and the elapsed seconds, takes Esc as a cancel and turns the
// result code into words. The two forms differ only in where the fields sit
// and in what success does afterwards.
#include "phonebook/dialer.h"

#include <memory>
#include <string>

#include "config/prompt_boxes.h"
#include "net/byte_channel.h"
#include "net/connection.h"
#include "net/host_text.h"
#include "net/sockets.h"
#include "net/ssh_transport.h"
#include "net/telnet_transport.h"
#include "phonebook/phonebook_file.h"
#include "phonebook/phonebook_screen.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "screen/keyboard.h"
#include "screen/line_field.h"
#include "screen/pipe_text.h"
#include "screen/screen.h"
#include "screen/status_bar.h"
#include "screen/write_at.h"
#include "util/colours.h"
#include "util/cp437.h"
#include "util/key_codes.h"
#include "util/session.h"
#include "util/settings.h"
#include "util/strings.h"

namespace corvane {

// Where one form of the dialer shows the changing values of an attempt.
struct AttemptFields {
  int elapsedColumn, elapsedRow;
  int resultColumn, resultRow;
  bool lastAttempt;  // the phonebook repeats a failure in its "Last Attempt" row
};

namespace {

constexpr int32_t kDefaultPort = 23;

// The phonebook's dial box: every value starts in this column.
constexpr int kDialValueColumn = 46;
constexpr int kTargetRow = 19;
constexpr int kElapsedRow = 20;
constexpr int kResultRow = 21;
constexpr int kLastAttemptRow = 22;

constexpr AttemptFields kDialBoxFields{kDialValueColumn, kElapsedRow, kDialValueColumn, kResultRow,
                                       true};
constexpr AttemptFields kConnectWindowFields{23, 11, 36, 11, false};

std::string Repeat(uint8_t byte, int count) {
  return std::string(static_cast<size_t>(count), static_cast<char>(byte));
}

ShortString FirstChars(const ShortString& text, int count) {
  return ShortString(text.view().substr(0, static_cast<size_t>(count)));
}

void ShowResult(const AttemptFields& fields, const ShortString& text) {
  WriteAt(fields.resultColumn, fields.resultRow, text, kLightRed, kBlack);
}

constexpr int kDialBoxLeft = 28, kDialBoxRight = 78, kDialBoxBottom = 23;
constexpr uint8_t kDialBoxFrameColour = 8;

void DrawDialBoxBottom(const std::string& label) {
  std::string line = Repeat(kBoxHorizontal, kDialBoxRight - kDialBoxLeft - 1);
  if (!label.empty()) line.replace((line.size() - label.size()) / 2, label.size(), label);
  WriteAt(kDialBoxLeft + 1, kDialBoxBottom, ShortString(line), kDialBoxFrameColour, kBlack);
}

// The fingerprint of an unknown ssh host key, shown on the row above the
// yes/no box, and the user's answer. The screen around it comes back as it
// was; slot 3 is free while a dial runs. Under the host prompt's connect
// window slot 2 holds the terminal screen, the box is drawn over that, and
// the box keeps what it covers in slot 2 too: the terminal screen is put
// back there without the fingerprint row, or the row would come back with
// it when the connect window closes.
bool AskAboutHostKey(const HostKeyCheck& key, bool overTerminal) {
  SaveScreen(3);
  if (overTerminal) RestoreScreen(2);
  const ScreenImage underneath = screen.cells;
  const int row = screen.TerminalTop + 7;
  WriteAt(13, row, ShortString(" ") + key.keyType + " key " + key.fingerprint + " ", kYellow,
          kBlack);
  const bool yes = YesNoBox(PromptText("Unknown host key! Trust it  "), false);
  if (overTerminal) {
    ShowImage(underneath);
    SaveScreen(2);
  }
  RestoreScreen(3);
  return yes;
}

const char* ResultText(uint8_t result) {
  const char* ssh = SshResultText(result);
  return ssh != nullptr ? ssh : ConnectResultText(result);
}

// "MM/DD/YY" of today's local date.
ShortString TodayText(Clock& clock) {
  const LocalTime now = clock.Now();
  auto twoDigits = [](int n) {
    ShortString text;
    text.push_back(static_cast<uint8_t>('0' + n / 10 % 10));
    text.push_back(static_cast<uint8_t>('0' + n % 10));
    return text;
  };
  return twoDigits(now.month) + "/" + twoDigits(now.day) + "/" + twoDigits(now.year % 100);
}

void UseTerminalWindow() {
  SetWindow(1, screen.TerminalTop, 80, 25);
}

void WriteRowInWindow(int column, int row, const std::string& text) {
  MoveInWindow(column, row);
  WritePipeText(text);
}

// The host prompt of a quick dial; empty when the user typed nothing (or
// only blanks) or left with Esc.
ShortString PromptForHost() {
  SaveScreen(2);
  DrawPromptFrame();
  WriteRowInWindow(14, 10, PromptText("Host to call|15: |13").str());
  ShowCursor();
  ShortString typed =
      ReadLineField(31, 40, 34, 10, kLightMagenta, kDarkGrey, static_cast<char>(kSquare), "");
  HideCursor();
  RestoreScreen(2);
  return Trim(typed).empty() ? ShortString() : typed;
}

// A row of the connect window: an edge, 54 cells of fill, an edge.
ShortString ConnectWindowRow(uint8_t left, uint8_t fill, uint8_t right) {
  ShortString row;
  row.push_back(left);
  row += Repeat(fill, 54);
  row.push_back(right);
  return row;
}

void DrawConnectWindow() {
  WriteAt(12, 9, ConnectWindowRow(kBoxTopLeft, kBoxHorizontal, kBoxTopRight), kCyan, kBlack);
  for (int row = 10; row <= 11; ++row)
    WriteAt(12, row, ConnectWindowRow(kBoxVertical, ' ', kBoxVertical), kCyan, kBlack);
  WriteAt(12, 12, ConnectWindowRow(kBoxBottomLeft, kBoxHorizontal, kBoxBottomRight), kCyan, kBlack);
}

}  // namespace

void ParseHostPort(ShortString text, ShortString& host, int32_t& port) {
  text = Trim(text);
  constexpr std::string_view kScheme = "telnet://";
  if (text.size() >= static_cast<int>(kScheme.size()) &&
      SameText(ShortString(text.view().substr(0, kScheme.size())), ShortString(kScheme))) {
    text = ShortString(text.view().substr(kScheme.size()));
  }
  ReplaceChar(text, ':', ' ');
  while (!text.empty() && text[text.size() - 1] == '/') text.pop_back();
  host = CutToken(text, ' ');
  port = StrToIntOrZero(Trim(text));
}

const char* ConnectResultText(uint8_t result) {
  switch (result) {
    case kSocketFailed:
      return "socket() failed";
    case kUnresolvable:
      return "Unable to resolve hostname";
    case kNetworkUnreachable:
      return "Network Unreachable";
    case kTimedOut:
      return "Connection Timed Out";
    case kRefused:
      return "Connection Refused";
    case kHostUnreachable:
      return "Host Unreachable";
    case kCannotConnect:
      return "Can not Connect";
    default:
      return "";
  }
}

bool AlreadyConnected(const Connection& connection) {
  if (!ChannelConnected(connection)) return false;
  MessageBox("you're allready connected to something, hang up 1st!");
  return true;
}

void Dialer::ShowElapsed(const AttemptFields& fields, int32_t attemptStart) {
  int32_t start = fields.lastAttempt && redialling_.active ? redialling_.startSecond : attemptStart;
  WriteAt(fields.elapsedColumn, fields.elapsedRow, IntToStr(SecondsOfDay(clock_) - start),
          kLightCyan, kBlack);
}

// Waits up to seconds for a key, which is left for the caller; the elapsed
// seconds of a redial go on counting meanwhile.
void Dialer::WaitShowingElapsed(const AttemptFields& fields, int seconds) {
  Clock& clock = clock_;
  const uint64_t start = clock.MonotonicMillis();
  while (clock.MonotonicMillis() - start < static_cast<uint64_t>(seconds) * 1000) {
    ShowElapsed(fields, 0);
    WaitForKey(0);
    if (KeyAvailable()) return;
    clock.SleepMillis(50);
  }
}

std::shared_ptr<ConnectAttempt> Dialer::StartAttempt() {
  if (target_.scheme != HostText::kSsh) return connection_.attempts().StartWorker();
  SshTarget target;
  target.host = session.dialHost;
  target.port = session.dialPort;
  target.user = SshUserName(target_, sshLoginName_);
  target.password = sshPassword_;
  // The pty is asked for in the emulation this dial will use, at the size of
  // the terminal area.
  target.terminalType = settings.defaultEmulation;
  target.rows = 26 - screen.TerminalTop;
  target.sshDirectory = UserSshDirectory();
  if (!target.sshDirectory.empty()) target.knownHostsFile = target.sshDirectory + "/known_hosts";
  return StartSshAttempt(target);
}

void Dialer::CancelAttempt(ConnectAttempt& attempt) {
  if (target_.scheme == HostText::kSsh) {
    CancelSshAttempt(static_cast<SshAttempt&>(attempt));
  } else {
    connection_.attempts().CancelCurrent();
  }
}

Dialer::AttemptEnd Dialer::Fail(const AttemptFields& fields, const char* message) {
  ShowResult(fields, message);
  if (fields.lastAttempt) {
    WriteAt(kDialValueColumn, kLastAttemptRow, ShortString(Repeat(' ', 26)), kLightRed, kBlack);
    WriteAt(kDialValueColumn, kLastAttemptRow, message, kLightRed, kBlack);
  }
  // The message stays two seconds; a key ends that early and is left for
  // the caller, so in the phonebook it can stop the redialling_.
  if (fields.lastAttempt && redialling_.active)
    WaitShowingElapsed(fields, 2);
  else
    WaitForKey(2);
  return AttemptEnd::kFailed;
}

// The part both forms share. The target has been shown by the caller;
// the connection, when there is one, is left in session.socket in
// non-blocking mode.
Dialer::AttemptEnd Dialer::RunAttempt(const AttemptFields& fields) {
  if (!target_.valid) return Fail(fields, target_.error.str().c_str());
  const int32_t start = SecondsOfDay(clock_);
  std::shared_ptr<ConnectAttempt> attempt = StartAttempt();
  auto* ssh = target_.scheme == HostText::kSsh ? static_cast<SshAttempt*>(attempt.get()) : nullptr;
  do {
    ShowResult(fields, attempt->Status() + "     ");
    // Only Esc cancels; a key without a character is read whole, so Alt-],
    // whose scan code is Esc's, is ignored like any other key.
    if (KeyAvailable() && ReadWholeKey().Is(kEsc)) {
      // The worker is not waited for: it sees its attempt given up and closes
      // whatever socket it has made, so no connection can turn up later.
      CancelAttempt(*attempt);
      ShowResult(fields, "Dialing Canceled!!");
      cancelled = true;
      return AttemptEnd::kCancelled;
    }
    // A key never seen before is only ever taken with the user's yes.
    // Asked once: the worker clears the question only after it has seen the
    // answer.
    if (ssh != nullptr && ssh->hostKeyQuestion && ssh->answer == 0) {
      ssh->AnswerHostKey(AskAboutHostKey(ssh->HostKey(), !fields.lastAttempt));
    }
    ShowElapsed(fields, start);
    // The keyboard test above lets the screen be presented; this keeps the
    // loop from spinning while the worker waits on the network.
    clock_.SleepMillis(1);
  } while (!attempt->done);

  const uint8_t result = attempt->result;
  if (result != kConnected) {
    // A failed worker has closed its own socket already.
    if (result == kSshHostKeyChanged) {
      // Never asked: a changed key may be someone in between.
      MessageBox("Host key changed! Not connecting; see known_hosts");
    }
    // Failures that another try cannot mend end the redialling too.
    if (result == kSshAuthFailed || result == kSshHostKeyChanged || result == kSshHostKeyRejected ||
        result == kSshHostKeyError || result == kSshNotSsh)
      cancelled = true;
    return Fail(fields, ResultText(result));
  }

  // The connection from here on belongs to its transport alone: taken out of
  // the attempt, a later cancel can no longer close it.
  if (ssh != nullptr) {
    connection_.Install(ssh->TakeTransport());
  } else {
    connection_.Install(std::make_unique<TelnetTransport>(attempt->socket.exchange(0)));
  }
  return AttemptEnd::kConnected;
}

void Dialer::ParseTarget(const ShortString& hostText) {
  target_ = ParseHostText(hostText);
  session.dialHost = target_.host;
  session.dialPort = target_.port;
  if (session.dialPort == 0) session.dialPort = kDefaultPort;
}

bool Dialer::DialEntry(Phonebook& book) {
  const int entryNumber = book.cursor.currentEntry;
  PhonebookEntry& entry = book.Slot(entryNumber);
  ParseTarget(entry.hostname.Get());
  sshLoginName_ = entry.entryLogin.Get();
  sshPassword_ = entry.entryPassword.Get();
  WriteAt(kDialValueColumn, kTargetRow, FirstChars(entry.description.Get(), 31), kLightCyan,
          kBlack);
  if (redialling_.active) {
    ++redialling_.attempt;
    DrawDialBoxBottom(" attempt " + std::to_string(redialling_.attempt) +
                      " \xFA Esc stops redialling ");
  }
  ShowElapsed(kDialBoxFields, SecondsOfDay(clock_));

  if (RunAttempt(kDialBoxFields) != AttemptEnd::kConnected) return false;
  ShowResult(kDialBoxFields, "connected!");

  // The date is only changed when it can also be written: memory and file
  // stay alike.
  const int file = OpenPhonebookFile();
  if (file >= 0) {
    entry.lastOn.Set(TodayText(clock_));
    WriteEntryAt(file, book, entryNumber);
    ClosePhonebookFile(file);
  }
  WaitForKey(1);
  return true;
}

void Dialer::StartRedialling() {
  redialling_ = Redialling{true, 0, SecondsOfDay(clock_)};
}

void Dialer::StopRedialling() {
  redialling_.active = false;
  DrawDialBoxBottom("");
}

void ClearDialFields() {
  // The "Last Attempt" row keeps the last failure for the next attempt.
  const ShortString blanks(Repeat(' ', 32));
  for (int row : {kTargetRow, kElapsedRow, kResultRow})
    WriteAt(kDialValueColumn, row, blanks, kBlack, kBlack);
}

bool Dialer::CallHost(const ShortString& hostText) {
  session.terminalType = settings.defaultEmulation;
  if (AlreadyConnected(connection_)) return false;

  ShortString text = hostText;
  if (text.empty()) {
    text = PromptForHost();
    if (text.empty()) return false;
  } else {
    HideCursor();
  }

  SaveScreen(2);
  UseTerminalWindow();
  DrawConnectWindow();
  ParseTarget(text);
  sshLoginName_.clear();
  sshPassword_.clear();
  WriteAt(14, 10,
          ShortString("connecting to: ") + FirstChars(session.dialHost, 26) +
              " / port: " + IntToStr(session.dialPort),
          kLightGrey, kBlack);
  WriteAt(14, 11, "elapsed: 0    result:", kLightGrey, kBlack);

  const AttemptEnd end = RunAttempt(kConnectWindowFields);
  if (end != AttemptEnd::kConnected) {
    RestoreScreen(2);
    return false;
  }
  ShowResult(kConnectWindowFields, "connected!     ");

  session.connectedHost = session.dialHost;
  SetWindowTitle();
  WaitForKey(1);
  RestoreScreen(2);
  ShowConnectedMarker(true);
  return true;
}

}  // namespace corvane
