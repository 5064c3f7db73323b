#include "app/main_program.h"

namespace corvane {

int MainProgram(int, char**) {
  return 0;
}

void RunMainLoop() {
  for (;;) {
  }
}

}  // namespace corvane
