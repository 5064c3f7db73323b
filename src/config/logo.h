// The closing logo shown after a confirmed quit.
#pragma once

namespace corvane {

// Clears the screen, shows the logo and ends the program with exit code 0
// (terminal restored).
[[noreturn]] void ExitWithLogo();

}  // namespace corvane
