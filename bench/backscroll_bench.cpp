// What the backscroll capture adds to scrolling: 100,000 lines that each
// leave the top of the terminal area, through Emulate in the 150-byte blocks
// the main loop receives, once with the history installed in the screen
// hooks and once without. Every line differs from the one before, so every
// scrolled line is kept (no duplicate is skipped): the capture's worst case.
//
//   cmake -S . -B build-back-bench -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON
//   cmake --build build-back-bench --target backscroll_bench
//   build-back-bench/bench/backscroll_bench
//
// It also counts the allocations made while the history captures, which
// must be none: the store is allocated once when it is installed. For a
// count of instructions that the shared machine's load does not blur:
//
//   valgrind --tool=callgrind --callgrind-out-file=/dev/null
//       --toggle-collect='*RunStream*' build-back-bench/bench/backscroll_bench --once=with
//   (one command line; then the same with --once=without)
//
// Figures on the 2-core development machine (Release, GCC 12, shared with
// other builds; CPU time, as wall-clock time swung by half between runs):
//   without the history 22.0-28.4 ms per 100,000 lines, with it
//   23.3-27.5 ms: 0.97x to 1.12x over four runs of at least a second each.
//   callgrind, one pass: 275.1 M instructions without, 290.8 M with, 1.057x
//   (about 157 instructions per kept line: one 160-byte row read, compare
//   and two copies). Allocations while capturing: 0.
// Keeping the rows as a ring is what makes this cheap: dropping the oldest
// row by moving the other 2999 would copy 479,840 bytes per scrolled line
// once the history is full, some 48 GB for this stream.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "app/received_block.h"
#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counted, so the run can show that capturing allocates nothing. Kept out of
// line: inlined into callers, the compiler takes the free for a mismatch.
__attribute__((noinline)) void* operator new(std::size_t size) {
  ++allocations;
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* block) noexcept {
  std::free(block);
}
__attribute__((noinline)) void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}

namespace {

constexpr int kLines = 100000;
constexpr size_t kBlock = 150;

// 100,000 lines of 60 to 79 characters with a colour change in each, ended
// by CR LF; a numbered start keeps each line unlike the one before.
const std::string& Stream() {
  static const std::string stream = [] {
    static const char kText[] =
        "Message base: new files since your last call, sysop chat, door games, bulletins";
    std::string out;
    out.reserve(static_cast<size_t>(kLines) * 96);
    for (int n = 0; n < kLines; ++n) {
      char number[16];
      std::snprintf(number, sizeof number, "%06d ", n);
      out += "\x1b[1;3";
      out.push_back(static_cast<char>('1' + n % 7));
      out += 'm';
      out += number;
      out += "\x1b[0m";
      out.append(kText, 53 + n % 20);
      out += "\r\n";
    }
    return out;
  }();
  return stream;
}

// The terminal area full and the cursor on its bottom row, so every line
// of the stream scrolls one off the top.
void Prepare(corvane::Terminal& terminal, bool withBackscroll) {
  using namespace corvane;
  ResetScreen();
  screen.TerminalTop = 2;
  SetWindow(1, 2, 80, 25);
  terminal.emulator.AbandonSequence();
  terminal.emulator.ResetEmulator();
  if (withBackscroll) {
    terminal.backscroll.InstallBackscroll();
  } else {
    screen.ScrollHook = nullptr;
    screen.ClearHook = nullptr;
  }
  for (int i = 0; i < 24; ++i) terminal.emulator.Emulate("\r\n");
}

// Out of line, so callgrind can count this call alone (--toggle-collect).
__attribute__((noinline)) void RunStream(corvane::Terminal& terminal) {
  std::string_view stream = Stream();
  for (size_t pos = 0; pos < stream.size(); pos += kBlock)
    corvane::HandleReceivedBlock(terminal, stream.substr(pos, kBlock),
                                 corvane::ReceivedFrom::kPlainRecording);
}

long allocationsWhileCapturing = -1;

void BM_ScrollWithoutBackscroll(benchmark::State& state) {
  corvane::Terminal terminal;
  Prepare(terminal, false);
  for (auto _ : state) {
    RunStream(terminal);
    benchmark::DoNotOptimize(corvane::screen.cells.data());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ScrollWithoutBackscroll)->Unit(benchmark::kMillisecond);

void BM_ScrollWithBackscroll(benchmark::State& state) {
  corvane::Terminal terminal;
  Prepare(terminal, true);
  long before = allocations.load();
  for (auto _ : state) {
    RunStream(terminal);
    benchmark::DoNotOptimize(corvane::screen.cells.data());
  }
  allocationsWhileCapturing = allocations.load() - before;
  if (terminal.backscroll.BackscrollCount() != corvane::kBackscrollRows)
    state.SkipWithError("the history did not fill up");
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_ScrollWithBackscroll)->Unit(benchmark::kMillisecond);

// Prints as usual and remembers each benchmark's time per iteration.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  TimeReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedCPUTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // "--once=with" or "--once=without": one pass over the stream and no
  // timing, for an instruction count under callgrind.
  if (argc == 2 && (std::string_view(argv[1]) == "--once=with" ||
                    std::string_view(argv[1]) == "--once=without")) {
    Stream();
    corvane::Terminal terminal;
    Prepare(terminal, std::string_view(argv[1]) == "--once=with");
    RunStream(terminal);
    std::printf("kept rows: %d\n", terminal.backscroll.BackscrollCount());
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  std::printf("stream: %d scrolled lines, %zu bytes\n", kLines, Stream().size());
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double without = 0, with = 0;
  for (const auto& [name, time] : reporter.times) {
    if (name.rfind("BM_ScrollWithoutBackscroll", 0) == 0) without = time;
    if (name.rfind("BM_ScrollWithBackscroll", 0) == 0) with = time;
  }
  if (without > 0 && with > 0) {
    std::printf("without %.2f ms, with %.2f ms per 100,000 lines: %.3fx (%.0f ns per line)\n",
                without, with, with / without, (with - without) * 1e6 / kLines);
  }
  std::printf("allocations while capturing: %ld\n", allocationsWhileCapturing);
  benchmark::Shutdown();
  return 0;
}
