// The closing logo shown after a confirmed quit.
#pragma once

#include <string>

namespace corvane {

// Clears the screen, shows the logo and ends the program with exit code 0
// (terminal restored). The logo is printed once more to standard output after
// the terminal is given back, so it stays in the user's shell.
[[noreturn]] void ExitWithLogo();

// The drawing part of ExitWithLogo: a cleared full-screen window in light grey
// on black with the logo in its first five rows.
void DrawClosingLogo();

// The logo rows of the screen model as text for the user's shell: UTF-8 or
// plain ASCII look-alikes, with colour escape sequences when colour is set.
std::string ClosingLogoForShell(bool colour, bool utf8);

}  // namespace corvane
