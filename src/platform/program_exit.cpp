#include "platform/program_exit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal_front_end.h"

namespace corvane {

void ExitProgram(int exitCode) {
  StopTerminalFrontEnd();
  std::exit(exitCode);
}

void ExitWithIoError(std::string_view path, int errorNumber) {
  StopTerminalFrontEnd();
  std::string name(path);
  std::fprintf(stderr, "corvane: %s: %s\n", name.c_str(), std::strerror(errorNumber));
  std::exit(2);
}

}  // namespace corvane
