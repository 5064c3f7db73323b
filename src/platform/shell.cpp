/*
 * Suspends the front end, runs an interactive shell in the foreground, then starts the front end
 * again.
 */
#include "platform/shell.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/child_process.h"
#include "platform/terminal_front_end.h"

namespace corvane {

void RunUserShell(TerminalFrontEnd& frontEnd, const std::string& header) {
  const char* shell = std::getenv("SHELL");
  std::string program = shell != nullptr && shell[0] != '\0' ? shell : "/bin/sh";
  // Stopped first so the shell gets the terminal back out of raw mode, with curses ended.
  frontEnd.Stop();
  std::fputs(header.c_str(), stdout);
  std::fflush(stdout);
  RunInForeground({program, "-i"});
  frontEnd.Start();
}

}  // namespace corvane
