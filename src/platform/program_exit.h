// Every way out of the program goes through here, so the user's terminal is
// always put back the way it was found.
#pragma once

#include <string_view>

namespace corvane {

[[noreturn]] void ExitProgram(int exitCode);

// The input/output error report: the terminal is restored, one line naming
// the file and the system's error (errno) goes to stderr, exit code 2.
[[noreturn]] void ExitWithIoError(std::string_view path, int errorNumber);

}  // namespace corvane
