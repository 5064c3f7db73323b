#include "platform/program_exit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal_front_end.h"

namespace corvane {

namespace {

void (*exitCleanup)() = nullptr;

void RunExitCleanup() {
  // Taken first: a cleanup that itself ends up here must not run again.
  void (*cleanup)() = exitCleanup;
  exitCleanup = nullptr;
  if (cleanup != nullptr) cleanup();
}

[[noreturn]] void EndWithReport(const std::string& text) {
  StopTerminalFrontEnd();
  RunExitCleanup();
  std::fprintf(stderr, "corvane: %s\n", text.c_str());
  std::exit(2);
}

}  // namespace

void SetExitCleanup(void (*cleanup)()) {
  exitCleanup = cleanup;
}

void ExitProgram(int exitCode) {
  StopTerminalFrontEnd();
  RunExitCleanup();
  std::exit(exitCode);
}

void ExitWithIoError(std::string_view path, int errorNumber) {
  EndWithReport(std::string(path) + ": " + std::strerror(errorNumber));
}

void ExitWithMessage(std::string_view text) {
  EndWithReport(std::string(text));
}

}  // namespace corvane
