// Emulator throughput on a BBS-like ANSI stream, side by side with libvterm
// on the same bytes (converted to UTF-8, which is what libvterm reads).
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DCORVANE_BENCH=ON
//   cmake --build build-bench --target emulator_bench
//   build-bench/bench/emulator_bench
//
// The stream (4,195,323 bytes, 5,300,450 as UTF-8) is generated
// deterministically: 24-row screens with a colour change every 3 to 8
// characters, a third of the characters CP437 box, shade and accented bytes,
// cursor positioning on a quarter of the rows, erase-line, and extra line
// feeds that scroll the window. Both sides are fed the 150-byte blocks the
// main loop receives (libvterm: vterm_new(25, 80), UTF-8 on, screen layer
// reset and in use), and both MB/s figures count the stream's CP437 bytes,
// so the ratio compares the same work.
//
// Figures on the 2-core development machine (RelWithDebInfo, GCC 12, shared
// with other builds, so rates vary from run to run; compare the medians of
// --benchmark_repetitions=5 runs made one after the other):
//   CPU time a pass: Corvane 10.2-10.8 ms, libvterm 76.4-80.6 ms on the
//   quieter runs (up to 108 ms on busy ones), 7.1x-7.7x.
//   callgrind, one pass over the stream: Corvane 123 M instructions (29 per
//   byte), libvterm 1,084 M (258 per byte), 8.8x.
//   valgrind --tool=callgrind build-bench/bench/emulator_bench
//     --benchmark_filter=BM_Corvane --benchmark_min_time=1x
// (callgrind may count more than one pass: divide by the calls of
// HandleReceivedBlock over the stream's 27,969 blocks.)
// How it got there: the first version ran 3.3x; parameter bytes appended as
// runs and SGR setting the colours once made 3.9x-4.4x; parameters read into
// numbers as they arrive and a table of final bytes made 4.3x (203 M
// instructions, 48 a byte). Then a sequence of plain numbers lying whole in
// a block is run in one pass instead of byte by byte, text runs are found
// and copied 16 bytes at a time (their lengths vary too much for a byte loop
// to predict its exit), a run that fits in the cursor's row skips the
// wrapping writer, SGR keeps the colours in locals, and a clear copies its
// first row: 17.3-18.2 ms to 10.2-10.8 ms a pass, 204 M to 123 M
// instructions.
// Printable runs go to the output driver straight from the received block,
// with no copy, allocation or virtual call per byte.
#include <benchmark/benchmark.h>

extern "C" {
#include <vterm.h>
}

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/received_block.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "util/cp437.h"

namespace {

constexpr size_t kBlock = 150;

// A deterministic generator, so every run measures the same bytes.
struct Lcg {
  uint32_t state = 12345;
  uint32_t Next() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Escape "[", the numbers separated by semicolons, the final byte.
void Csi(std::string& out, std::initializer_list<uint32_t> numbers, char final) {
  out.append("\x1b[");
  bool first = true;
  for (uint32_t n : numbers) {
    if (!first) out.push_back(';');
    out.append(std::to_string(n));
    first = false;
  }
  out.push_back(final);
}

// About 4 MB of what boards send: colour changes every few characters,
// CP437 box, shade and accented bytes, cursor positioning, erase-line, and
// line feeds that scroll the window.
std::string MakeStream() {
  static const char kWords[][8] = {"the", "board", "files", "msg", "sysop", "door", "nodes", "new"};
  static const uint8_t kHigh[] = {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xC4, 0xCD, 0xB3, 0xBA,
                                  0xC9, 0xBB, 0xC8, 0xBC, 0xDA, 0xBF, 0x82, 0x8A, 0xFE, 0xF9};
  Lcg rng;
  std::string out;
  out.reserve(4u << 20);
  while (out.size() < (4u << 20)) {
    // One screen: clear, then 24 rows drawn with colour runs.
    out += "\x1b[0m\x1b[2J";
    for (int row = 1; row <= 24; ++row) {
      if (rng.Below(4) == 0) {
        Csi(out, {1 + rng.Below(24), 1 + rng.Below(10)}, 'H');
      }
      int column = 0;
      while (column < 70) {
        switch (rng.Below(3)) {
          case 0:
            Csi(out, {30 + rng.Below(8)}, 'm');
            break;
          case 1:
            Csi(out, {rng.Below(2), 30 + rng.Below(8), 40 + rng.Below(8)}, 'm');
            break;
          default:
            Csi(out, {1, 30 + rng.Below(8)}, 'm');
            break;
        }
        int run = 3 + static_cast<int>(rng.Below(6));
        for (int i = 0; i < run; ++i) {
          if (rng.Below(3) == 0) {
            out.push_back(static_cast<char>(kHigh[rng.Below(sizeof kHigh)]));
          } else {
            const char* word = kWords[rng.Below(8)];
            out.push_back(word[i % 3]);
          }
        }
        column += run;
      }
      if (rng.Below(3) == 0) out += "\x1b[K";
      out += "\r\n";
      // Extra line feeds at the bottom scroll the window.
      if (row > 20 && rng.Below(2) == 0) out += "\n\n";
    }
  }
  return out;
}

const std::string& Stream() {
  static const std::string stream = MakeStream();
  return stream;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The stream's blocks as UTF-8: bytes below 128 (text, escape sequences,
// CR and LF) as they are, the rest through the CP437 glyph table.
const std::vector<std::string>& Utf8Blocks() {
  static const std::vector<std::string> blocks = [] {
    std::vector<std::string> result;
    std::string_view stream = Stream();
    for (size_t pos = 0; pos < stream.size(); pos += kBlock) {
      std::string block;
      for (char byte : stream.substr(pos, kBlock)) {
        auto b = static_cast<uint8_t>(byte);
        if (b < 0x80) {
          block.push_back(byte);
        } else {
          AppendUtf8(block, corvane::Cp437ToUnicode(b));
        }
      }
      result.push_back(std::move(block));
    }
    return result;
  }();
  return blocks;
}

void BM_Corvane(benchmark::State& state) {
  using namespace corvane;
  std::string_view stream = Stream();
  ResetScreen();
  screen.TerminalTop = 2;
  SetWindow(1, 2, 80, 25);
  AbandonSequence();
  ResetEmulator();
  for (auto _ : state) {
    for (size_t pos = 0; pos < stream.size(); pos += kBlock)
      HandleReceivedBlock(stream.substr(pos, kBlock), ReceivedFrom::kPlainRecording);
    benchmark::DoNotOptimize(screen.cells.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_Corvane)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  const std::vector<std::string>& blocks = Utf8Blocks();
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  VTermScreen* vs = vterm_obtain_screen(vt);
  vterm_screen_reset(vs, 1);
  for (auto _ : state) {
    for (const std::string& block : blocks) vterm_input_write(vt, block.data(), block.size());
    VTermScreenCell cell;
    vterm_screen_get_cell(vs, VTermPos{0, 0}, &cell);
    benchmark::DoNotOptimize(cell);
  }
  vterm_free(vt);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream().size()));
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);

// Prints as usual and remembers each benchmark's bytes per second (of CPU
// time). With repetitions that is the median's: the other aggregates (mean,
// standard deviation, coefficient of variation) are no rates to compare.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  RateReporter() : ConsoleReporter(OO_Tabular) {}  // plain text, no colour codes
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      auto it = run.counters.find("bytes_per_second");
      // The median follows the repetitions it sums up, so it is the one kept.
      if (it != run.counters.end()) rates[run.run_name.function_name] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::printf("stream: %zu bytes of CP437 ANSI (%zu as UTF-8 for libvterm)\n", Stream().size(), [] {
    size_t n = 0;
    for (const auto& b : Utf8Blocks()) n += b.size();
    return n;
  }());
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double corvane = 0, libvterm = 0;
  for (const auto& [name, rate] : reporter.rates) {
    if (name.rfind("BM_Corvane", 0) == 0) corvane = rate;
    if (name.rfind("BM_Libvterm", 0) == 0) libvterm = rate;
  }
  if (corvane > 0 && libvterm > 0) {
    std::printf("corvane %.1f MB/s, libvterm %.1f MB/s, ratio %.2fx\n", corvane / 1e6,
                libvterm / 1e6, corvane / libvterm);
  }
  benchmark::Shutdown();
  return 0;
}
