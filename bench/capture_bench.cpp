// What a running session capture adds to drawing what a board sends: the
// display benchmark's stream (the demo board's art, repeated in varied
// colours, 20 MB) through the emulator in 16 KB blocks, once as the main
// loop draws it and once with every block also handed to the capture,
// which gathers it and writes it to a file in large pieces.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_BENCH=ON
//   cmake --build build-bench --target capture_bench
//   build-bench/bench/capture_bench
//
// Only the emulator stands beside the capture here; the full display path
// (curses, the terminal) costs more, so the share measured is an upper
// bound of the share in bench/display_bench.py. Starting and ending the
// capture shows its message box, two seconds each, outside the timing.
//
// Figures on the shared 2-core machine (RelWithDebInfo, GCC, other builds
// running; CPU time, as wall-clock time swung by half between runs): the
// capture by itself 18-44 ms per 20 MB (about 1-2 ms per MB, the write into
// the page cache most of it); drawing alone 78-137 ms per 20 MB. Through
// telnetd into tmux (capture_display_bench.py) 20 MB take about 4 s, so the
// capture's 1-2 ms per MB is 0.5-1 % of the display benchmark's time, and
// there the difference drowned in the noise (-8 % and -5 %, best of 3 and
// of 5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/session_capture.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "util/session.h"
#include "util/settings.h"

#ifndef CORVANE_ART_DIR
#error "CORVANE_ART_DIR must name the demo board's art folder"
#endif

namespace {

constexpr size_t kBlock = 16 * 1024;
constexpr size_t kStreamBytes = 20u * 1024 * 1024;

const std::string& Stream() {
  static const std::string stream = [] {
    std::vector<std::string> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(CORVANE_ART_DIR)) {
      std::ifstream file(entry.path(), std::ios::binary);
      pictures.emplace_back(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    std::mt19937 random(7);
    std::string out;
    out.reserve(kStreamBytes + 64 * 1024);
    while (out.size() < kStreamBytes) {
      char colours[32];
      const unsigned bold = random() % 2u, foreground = 30 + random() % 8u,
                     background = 40 + random() % 8u;
      std::snprintf(colours, sizeof colours, "\x1b[%u;%u;%um\x1b[2J\x1b[H", bold, foreground,
                    background);
      out += colours;
      out += pictures[random() % pictures.size()];
    }
    return out;
  }();
  return stream;
}

void Prepare(corvane::Terminal& terminal) {
  using namespace corvane;
  ResetScreen();
  screen.TerminalTop = 2;
  SetWindow(1, 2, 80, 25);
  terminal.emulator.AbandonSequence();
  terminal.emulator.ResetEmulator();
}

void DrawStream(corvane::Terminal& terminal, corvane::SessionCapture* capture, bool draw = true) {
  std::string_view stream = Stream();
  for (size_t pos = 0; pos < stream.size(); pos += kBlock) {
    std::string_view block = stream.substr(pos, kBlock);
    if (capture != nullptr) capture->Received(block);
    if (draw) terminal.emulator.Emulate(block);
  }
}

void BM_DrawWithoutCapture(benchmark::State& state) {
  corvane::Terminal terminal;
  Prepare(terminal);
  for (auto _ : state) DrawStream(terminal, nullptr);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
}
BENCHMARK(BM_DrawWithoutCapture)->Unit(benchmark::kMillisecond);

// draw:1 draws and captures; draw:0 runs the capture by itself (gathering
// and writing), for its cost per MB, which the machine's load blurs less
// than the difference of two drawing runs.
void BM_DrawWithCapture(benchmark::State& state) {
  using namespace corvane;
  const bool draw = state.range(0) != 0;
  corvane::Terminal terminal;
  Prepare(terminal);
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("corvane-capture-bench-" + std::to_string(getpid()));
  settings.downloadPath = ShortString(folder.string());
  session.socket = 1;  // the capture only asks whether a session runs
  session.dialHost = "bench";
  SessionCapture capture(RealClock(), terminal.statusBar);
  capture.Toggle();
  if (!capture.Running()) state.SkipWithError("the capture did not start");
  for (auto _ : state) DrawStream(terminal, &capture, draw);
  capture.EndQuietly();
  session.socket = 0;
  std::error_code ignored;
  uintmax_t written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    written += entry.file_size();
  if (written != state.iterations() * Stream().size())
    state.SkipWithError("the capture file does not hold every byte");
  std::filesystem::remove_all(folder, ignored);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
}
BENCHMARK(BM_DrawWithCapture)->ArgName("draw")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
