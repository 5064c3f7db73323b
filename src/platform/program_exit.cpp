#include "platform/program_exit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/terminal_front_end.h"

namespace corvane {

namespace {

// Kept here rather than handed along: every way out, from anywhere in the
// program (an input/output error deep in a file write), must reach it.
std::function<void()> exitCleanup;

void RunExitCleanup() {
  // Taken first: a cleanup that itself ends up here must not run again.
  std::function<void()> cleanup;
  cleanup.swap(exitCleanup);
  if (cleanup) cleanup();
}

[[noreturn]] void EndWithReport(const std::string& text) {
  StopTerminalFrontEnd();
  RunExitCleanup();
  std::fprintf(stderr, "corvane: %s\n", text.c_str());
  std::exit(2);
}

}  // namespace

void SetExitCleanup(std::function<void()> cleanup) {
  exitCleanup = std::move(cleanup);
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
