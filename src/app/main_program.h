// Start-up and the command line, then the main loop.
#pragma once

namespace corvane {

// The process entry: initialises every module, reads the command line and
// runs the main loop. Returns only the exit code of an ordinary end.
int MainProgram(int argc, char** argv);

}  // namespace corvane
