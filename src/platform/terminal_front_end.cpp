#include "platform/terminal_front_end.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/key_source.h"

namespace corvane {

namespace {

// What a signal handler needs to give the terminal back. A handler has no
// way to be handed an object, so these stay here, prepared at start so that
// the handler only calls write() and tcsetattr().
volatile sig_atomic_t frontEndActive = 0;
char resetBytes[512];
size_t resetLength = 0;
termios savedTerminal{};
bool haveSavedTerminal = false;

// The front end the ways out of the program stop: ExitProgram may be called
// from anywhere (an input/output error deep in a file write), and the exit
// handler takes no argument.
TerminalFrontEnd* programFrontEnd = nullptr;

void EndOnSignal(int signalNumber) {
  if (frontEndActive) {
    frontEndActive = 0;
    [[maybe_unused]] ssize_t written = write(STDOUT_FILENO, resetBytes, resetLength);
    if (haveSavedTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  }
  _exit(128 + signalNumber);
}

void SetHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signalNumber, &action, nullptr);
}

// The terminal is gone: end as a hang-up signal would have ended us.
void OnHangUp() {
  EndOnSignal(SIGHUP);
}

void StopAtExit() {
  StopTerminalFrontEnd();
}

}  // namespace

TerminalFrontEnd::TerminalFrontEnd() {
  programFrontEnd = this;
}

TerminalFrontEnd::~TerminalFrontEnd() {
  Stop();
  if (programFrontEnd == this) programFrontEnd = nullptr;
}

void TerminalFrontEnd::InstallSignalHandlers() {
  SetHandler(SIGTERM, EndOnSignal);
  SetHandler(SIGHUP, EndOnSignal);
  SetHandler(SIGINT, breakChecking_ ? EndOnSignal : SIG_IGN);
  SetHandler(SIGQUIT, breakChecking_ ? EndOnSignal : SIG_IGN);
}

bool TerminalFrontEnd::Start() {
  if (running_) return true;
  haveSavedTerminal = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  if (!console_.Start()) return false;
  keys_.Start([this] { console_.RedrawAll(); }, OnHangUp);

  std::string reset = console_.ResetSequence() + "\x1b[?2004l";
  resetLength = std::min(reset.size(), sizeof(resetBytes));
  std::memcpy(resetBytes, reset.data(), resetLength);

  InstallConsole(&console_);
  InstallKeySource(&keys_);
  running_ = true;
  frontEndActive = 1;
  InstallSignalHandlers();
  // Once for the process, however often the front end starts again.
  static const bool exitHandlerInstalled = std::atexit(StopAtExit) == 0;
  (void)exitHandlerInstalled;
  return true;
}

void TerminalFrontEnd::Stop() {
  if (!running_) return;
  running_ = false;
  frontEndActive = 0;
  if (InstalledConsole() == &console_) InstallConsole(nullptr);
  if (InstalledKeySource() == &keys_) InstallKeySource(nullptr);
  keys_.Stop();
  console_.Stop();
  SetHandler(SIGTERM, SIG_DFL);
  SetHandler(SIGHUP, SIG_DFL);
  SetHandler(SIGINT, breakChecking_ ? SIG_DFL : SIG_IGN);
  SetHandler(SIGQUIT, breakChecking_ ? SIG_DFL : SIG_IGN);
}

void TerminalFrontEnd::SetBreakChecking(bool on) {
  breakChecking_ = on;
  void (*handler)(int) = !on ? SIG_IGN : running_ ? EndOnSignal : SIG_DFL;
  SetHandler(SIGINT, handler);
  SetHandler(SIGQUIT, handler);
}

void StopTerminalFrontEnd() {
  if (programFrontEnd != nullptr) programFrontEnd->Stop();
}

}  // namespace corvane
