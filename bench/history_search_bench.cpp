// The backscroll find over a full history: 3000 kept rows plus the 24 of
// the screen, every row different, searched for a text that is nowhere (the
// whole history read) and for one on the oldest row. A find must answer
// well inside a key press: under 10 ms.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCH=ON
//   cmake --build build-bench --target history_search_bench
//   build-bench/bench/history_search_bench
//
// Figures on the shared 2-core machine (RelWithDebInfo, other builds
// running): a text that is nowhere 0.44-0.62 ms wall (0.29-0.34 ms CPU) for
// all 3024 rows; the oldest row 0.44-0.51 ms. Twenty times inside the limit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/history_search.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

// 3600 lines of 60 to 79 characters, so the ring has wrapped: the history
// keeps lines 577 to 3576, the screen shows the rest.
void FillHistory(corvane::Terminal& terminal) {
  using namespace corvane;
  ResetScreen();
  screen.TerminalTop = 2;
  SetWindow(1, 2, 80, 25);
  terminal.emulator.AbandonSequence();
  terminal.emulator.ResetEmulator();
  terminal.backscroll.InstallBackscroll();
  static const char kText[] =
      "Message base: new files since your last call, sysop chat, door games, bulletins";
  for (int n = 0; n < 3600; ++n) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d ", n);
    terminal.emulator.Emulate(std::string("\x1b[1;3") + static_cast<char>('1' + n % 7) + "m" +
                              number + "\x1b[0m" + std::string(kText, 53 + n % 20) + "\r\n");
  }
  terminal.backscroll.SnapshotScreenRows();
}

void BM_FindMissingText(benchmark::State& state) {
  corvane::Terminal terminal;
  FillHistory(terminal);
  for (auto _ : state) {
    corvane::HistoryMatch match =
        corvane::FindInHistory(terminal.backscroll, "sysop chat, door games, Bulletins!",
                               terminal.backscroll.HistoryRowTotal());
    benchmark::DoNotOptimize(match);
    if (match) state.SkipWithError("found a text that is not there");
  }
  state.SetItemsProcessed(state.iterations() * terminal.backscroll.HistoryRowTotal());
}
BENCHMARK(BM_FindMissingText)->Unit(benchmark::kMicrosecond);

void BM_FindOldestRow(benchmark::State& state) {
  corvane::Terminal terminal;
  FillHistory(terminal);
  for (auto _ : state) {
    corvane::HistoryMatch match = corvane::FindInHistory(terminal.backscroll, "000577 ",
                                                         terminal.backscroll.HistoryRowTotal());
    benchmark::DoNotOptimize(match);
    if (match.row != 1) state.SkipWithError("the oldest row was not found");
  }
}
BENCHMARK(BM_FindOldestRow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
