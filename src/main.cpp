/*
 * Passes the command line to MainProgram and returns its exit status.
 */
#include "app/main_program.h"

int main(int argc, char** argv) {
  return corvane::MainProgram(argc, argv);
}
