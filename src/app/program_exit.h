// Every ordinary way out of the program goes through here, so the user's
// terminal is always put back the way it was found.
#pragma once

namespace corvane {

[[noreturn]] void ExitProgram(int exitCode);

}  // namespace corvane
