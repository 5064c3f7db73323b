/*
 * Gives the user's terminal back, then ends the process with the given exit code.
 */
#include "app/program_exit.h"

#include <cstdlib>

#include "platform/terminal_front_end.h"

namespace corvane {

void ExitProgram(int exitCode) {
  // This must come first, because std::exit never returns and nothing after it runs.
  StopTerminalFrontEnd();
  std::exit(exitCode);
}

}  // namespace corvane
