// Every way out of the program goes through here, so the user's terminal is
// always put back the way it was found, and whatever start-up asked to close
// (the connection) is closed while every library it uses still works: the
// process's exit handlers shut some of them down (the crypto library under
// an SSH session), and a connection freed after that would crash.
#pragma once

#include <functional>
#include <string_view>

namespace corvane {

// A routine run on every way out below once the terminal is restored and
// before the exit handlers, at most once. Start-up installs it, carrying
// what it closes; an empty one removes it.
void SetExitCleanup(std::function<void()> cleanup);

[[noreturn]] void ExitProgram(int exitCode);

// The input/output error report: the terminal is restored, one line naming
// the file and the system's error (errno) goes to stderr, exit code 2.
[[noreturn]] void ExitWithIoError(std::string_view path, int errorNumber);

// The same for a fault the system has no error number for: "corvane: " and
// text on stderr, exit code 2.
[[noreturn]] void ExitWithMessage(std::string_view text);

}  // namespace corvane
