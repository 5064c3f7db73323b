#include "platform/terminal_front_end.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/curses_console.h"
#include "platform/key_source.h"
#include "platform/terminal_keys.h"

namespace corvane {

namespace {

CursesConsole cursesConsole;
TerminalKeySource terminalKeys;

volatile sig_atomic_t frontEndActive = 0;
bool breakChecking = true;
bool exitHandlerInstalled = false;

// What a signal handler writes to give the terminal back; prepared at start
// so that the handler only calls write() and tcsetattr().
char resetBytes[512];
size_t resetLength = 0;
termios savedTerminal{};
bool haveSavedTerminal = false;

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

void InstallSignalHandlers() {
  SetHandler(SIGTERM, EndOnSignal);
  SetHandler(SIGHUP, EndOnSignal);
  SetHandler(SIGINT, breakChecking ? EndOnSignal : SIG_IGN);
  SetHandler(SIGQUIT, breakChecking ? EndOnSignal : SIG_IGN);
}

void OnResize() {
  cursesConsole.RedrawAll();
}

// The terminal is gone: end as a hang-up signal would have ended us.
void OnHangUp() {
  EndOnSignal(SIGHUP);
}

void StopAtExit() {
  StopTerminalFrontEnd();
}

}  // namespace

bool StartTerminalFrontEnd() {
  if (frontEndActive) return true;
  haveSavedTerminal = tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  if (!cursesConsole.Start()) return false;
  terminalKeys.Start(OnResize, OnHangUp);

  std::string reset = cursesConsole.ResetSequence() + "\x1b[?2004l";
  resetLength = std::min(reset.size(), sizeof(resetBytes));
  std::memcpy(resetBytes, reset.data(), resetLength);

  InstallConsole(&cursesConsole);
  InstallKeySource(&terminalKeys);
  frontEndActive = 1;
  InstallSignalHandlers();
  if (!exitHandlerInstalled) {
    std::atexit(StopAtExit);
    exitHandlerInstalled = true;
  }
  return true;
}

void StopTerminalFrontEnd() {
  if (!frontEndActive) return;
  frontEndActive = 0;
  if (InstalledConsole() == &cursesConsole) InstallConsole(nullptr);
  if (InstalledKeySource() == &terminalKeys) InstallKeySource(nullptr);
  terminalKeys.Stop();
  cursesConsole.Stop();
  SetHandler(SIGTERM, SIG_DFL);
  SetHandler(SIGHUP, SIG_DFL);
  SetHandler(SIGINT, breakChecking ? SIG_DFL : SIG_IGN);
  SetHandler(SIGQUIT, breakChecking ? SIG_DFL : SIG_IGN);
}

void SetBreakChecking(bool on) {
  breakChecking = on;
  void (*handler)(int) = !on ? SIG_IGN : frontEndActive ? EndOnSignal : SIG_DFL;
  SetHandler(SIGINT, handler);
  SetHandler(SIGQUIT, handler);
}

}  // namespace corvane
