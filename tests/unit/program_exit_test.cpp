// The ways out of the program run start-up's cleanup (closing the
// connection) before the process's exit handlers, and only once.
#include "platform/program_exit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace corvane {
namespace {

void ReportCleanup() {
  std::fputs("cleanup\n", stderr);
}

void ReportExitHandler() {
  std::fputs("exit handler\n", stderr);
}

// A cleanup that itself ends the program must not run a second time.
void CleanupThatExits() {
  std::fputs("cleanup\n", stderr);
  ExitProgram(5);
}

TEST(ProgramExitTest, CleanupRunsOnceBeforeTheExitHandlers) {
  struct Case {
    std::string name;
    void (*cleanup)();
    std::function<void()> leave;
    int status;
    std::string stderrPattern;
  };
  const Case cases[] = {
      {"ExitProgram", ReportCleanup, [] { ExitProgram(3); }, 3, "^cleanup\nexit handler\n$"},
      {"the input/output error report", ReportCleanup,
       [] { ExitWithIoError("/x/corv.cfg", ENOSPC); }, 2,
       "^cleanup\ncorvane: /x/corv.cfg: No space left on device\nexit handler\n$"},
      {"a message", ReportCleanup, [] { ExitWithMessage("corv.fon is 1 bytes"); }, 2,
       "^cleanup\ncorvane: corv.fon is 1 bytes\nexit handler\n$"},
      {"a cleanup that ends the program itself", CleanupThatExits, [] { ExitProgram(0); }, 5,
       "^cleanup\nexit handler\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          std::atexit(ReportExitHandler);
          SetExitCleanup(c.cleanup);
          c.leave();
        },
        testing::ExitedWithCode(c.status), c.stderrPattern);
  }
}

}  // namespace
}  // namespace corvane
