// Emulator throughput on a BBS-like ANSI stream and on colour art, each side
// by side with libvterm on the same bytes (converted to UTF-8, which is what
// libvterm reads).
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
//     --benchmark_filter='BM_Corvane$' --benchmark_min_time=1x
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
//
// The colour art (4,211,620 bytes, 4,729,342 as UTF-8; see MakeColourStream)
// is nearly all escape sequences, 210,884 of them RGB colours a pass, and
// libvterm, with fewer characters to place, reads it faster than the board
// stream. Medians of --benchmark_repetitions=3, CPU time a pass:
//   before the RGB cache: Corvane 33.5-33.7 ms, libvterm 29.6-32.0 ms,
//   0.88x-0.95x; callgrind 363 M instructions (210,716 conversions to
//   L*a*b*, each with three powers and three cube roots), libvterm 433 M.
//   With linear light looked up and each emulator's cache of 2,048 colours
//   holding the answers for both choices: Corvane 14.8-14.9 ms, libvterm
//   29.4-29.6 ms, 1.97x-2.00x; callgrind 198 M (86,928 conversions, three
//   cube roots each: the gradient rows bring new colours in nearly every
//   cell), 2.19x.
//   With the mapping taking no time at all (measured by answering 7 for
//   every colour) Corvane would read it in 9.2 ms, 121 M instructions,
//   3.3x: the rest is reading the sequences' parameters.
//   valgrind --tool=callgrind build-bench/bench/emulator_bench
//     --benchmark_filter=BM_CorvaneColourArt --benchmark_min_time=1x
// (28,078 blocks a pass.)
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
#include "screen/terminal.h"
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

// 24-bit colour as an escape "[" sequence: "38;2;r;g;b" or "48;2;r;g;b".
void AppendRgb(std::string& out, int which, uint32_t rgb) {
  out += std::to_string(which);
  out += ";2;";
  out += std::to_string(rgb >> 16);
  out.push_back(';');
  out += std::to_string(rgb >> 8 & 0xFF);
  out.push_back(';');
  out += std::to_string(rgb & 0xFF);
}

// Half-block picture rows: two pixels a cell, the upper one as the
// foreground, escape "[38;2;r;g;b;48;2;r;g;bm" before each upper-half block
// whose colours changed (only the one that changed is sent).
template <typename Pixel>
void HalfBlockRow(std::string& out, uint32_t row, Pixel pixel) {
  uint32_t fg = ~0u, bg = ~0u;
  for (uint32_t x = 0; x < 80; ++x) {
    const uint32_t top = pixel(x, row * 2), bottom = pixel(x, row * 2 + 1);
    if (top != fg || bottom != bg) {
      out += "\x1b[";
      if (top != fg) AppendRgb(out, 38, top);
      if (top != fg && bottom != bg) out.push_back(';');
      if (bottom != bg) AppendRgb(out, 48, bottom);
      out.push_back('m');
      fg = top;
      bg = bottom;
    }
    out.push_back(static_cast<char>(0xDF));
  }
}

// About 4 MB of colour art as newer editors and converters save it: 24-row
// pictures, each with colours of its own, in rows of four kinds:
// - half-block rows shaded from the picture's ramp of 96 colours (eight
//   random colours with eleven steps between each two), diagonal bands two
//   cells wide: colours recur within the picture;
// - half-block rows of a smooth gradient over all three components, as a
//   converted photograph gives, where nearly every cell has colours not seen
//   before (a sixth of the rows);
// - runs of 2 to 6 characters in 256-colour palette colours ("38;5;n",
//   half of them with "48;5;n");
// - runs in 24-bit colour set the art editors' way (escape "[1;r;g;bt" for
//   the foreground, "[0;r;g;bt" for the background) from 48 colours of the
//   picture.
std::string MakeColourStream() {
  Lcg rng;
  std::string out;
  out.reserve(4u << 20);
  for (uint32_t picture = 0; out.size() < (4u << 20); ++picture) {
    std::vector<uint32_t> anchors(9), ramp, palette(48);
    for (uint32_t& colour : anchors) colour = rng.Below(1u << 24);
    for (size_t i = 0; i + 1 < anchors.size(); ++i) {
      for (uint32_t step = 0; step < 12; ++step) {
        uint32_t colour = 0;
        for (int shift : {16, 8, 0}) {
          const uint32_t from = anchors[i] >> shift & 0xFF, to = anchors[i + 1] >> shift & 0xFF;
          colour |= (from + (to - from) * step / 12) << shift;
        }
        ramp.push_back(colour);
      }
    }
    for (uint32_t& colour : palette) colour = rng.Below(1u << 24);
    out += "\x1b[0m\x1b[2J";
    for (uint32_t row = 0; row < 24; ++row) {
      const uint32_t kind = rng.Below(6);
      if (kind < 3) {
        HalfBlockRow(out, row, [&](uint32_t x, uint32_t y) {
          return ramp[(x / 2 + y + picture * 5) % ramp.size()];
        });
      } else if (kind == 3) {
        HalfBlockRow(out, row, [&](uint32_t x, uint32_t y) {
          const uint32_t r = (x * 3 + picture * 12) & 0xFC, g = (y * 5 + picture * 6) & 0xFC,
                         b = ((x + y) * 2 + 64 + picture * 7) & 0xFC;
          return r << 16 | g << 8 | b;
        });
      } else {
        for (int column = 0; column < 78;) {
          if (kind == 4) {
            out += "\x1b[38;5;" + std::to_string(rng.Below(256));
            if (rng.Below(2) == 0) out += ";48;5;" + std::to_string(rng.Below(256));
            out.push_back('m');
          } else {
            const uint32_t colour = palette[rng.Below(48)];
            Csi(out, {rng.Below(2), colour >> 16, colour >> 8 & 0xFF, colour & 0xFF}, 't');
          }
          const int run = 2 + static_cast<int>(rng.Below(5));
          for (int i = 0; i < run; ++i) {
            out.push_back(static_cast<char>(rng.Below(3) ? 0xDB : 0xB1));
          }
          column += run;
        }
      }
      out += "\x1b[0m\r\n";
    }
  }
  return out;
}

enum StreamKind { kBbs, kColourArt };

const std::string& Stream(StreamKind kind = kBbs) {
  static const std::string bbs = MakeStream();
  static const std::string colourArt = MakeColourStream();
  return kind == kBbs ? bbs : colourArt;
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
std::vector<std::string> MakeUtf8Blocks(std::string_view stream) {
  std::vector<std::string> result;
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
}

const std::vector<std::string>& Utf8Blocks(StreamKind kind = kBbs) {
  static const std::vector<std::string> bbs = MakeUtf8Blocks(Stream(kBbs));
  static const std::vector<std::string> colourArt = MakeUtf8Blocks(Stream(kColourArt));
  return kind == kBbs ? bbs : colourArt;
}

size_t Utf8Size(StreamKind kind) {
  size_t n = 0;
  for (const auto& b : Utf8Blocks(kind)) n += b.size();
  return n;
}

void RunCorvane(benchmark::State& state, StreamKind kind) {
  using namespace corvane;
  std::string_view stream = Stream(kind);
  Terminal terminal;
  ResetScreen();
  screen.TerminalTop = 2;
  SetWindow(1, 2, 80, 25);
  terminal.emulator.AbandonSequence();
  terminal.emulator.ResetEmulator();
  for (auto _ : state) {
    for (size_t pos = 0; pos < stream.size(); pos += kBlock)
      HandleReceivedBlock(terminal, stream.substr(pos, kBlock), ReceivedFrom::kPlainRecording);
    benchmark::DoNotOptimize(screen.cells.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}

void RunLibvterm(benchmark::State& state, StreamKind kind) {
  const std::vector<std::string>& blocks = Utf8Blocks(kind);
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
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Stream(kind).size()));
}

void BM_Corvane(benchmark::State& state) {
  RunCorvane(state, kBbs);
}
BENCHMARK(BM_Corvane)->Unit(benchmark::kMillisecond);

void BM_Libvterm(benchmark::State& state) {
  RunLibvterm(state, kBbs);
}
BENCHMARK(BM_Libvterm)->Unit(benchmark::kMillisecond);

void BM_CorvaneColourArt(benchmark::State& state) {
  RunCorvane(state, kColourArt);
}
BENCHMARK(BM_CorvaneColourArt)->Unit(benchmark::kMillisecond);

void BM_LibvtermColourArt(benchmark::State& state) {
  RunLibvterm(state, kColourArt);
}
BENCHMARK(BM_LibvtermColourArt)->Unit(benchmark::kMillisecond);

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
  std::printf("stream: %zu bytes of CP437 ANSI (%zu as UTF-8 for libvterm)\n", Stream(kBbs).size(),
              Utf8Size(kBbs));
  std::printf("colour art: %zu bytes of CP437 ANSI (%zu as UTF-8 for libvterm)\n",
              Stream(kColourArt).size(), Utf8Size(kColourArt));
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* input : {"", "ColourArt"}) {
    const auto corvane = reporter.rates.find(std::string("BM_Corvane") + input);
    const auto libvterm = reporter.rates.find(std::string("BM_Libvterm") + input);
    if (corvane == reporter.rates.end() || libvterm == reporter.rates.end()) continue;
    std::printf("%s: corvane %.1f MB/s, libvterm %.1f MB/s, ratio %.2fx\n",
                *input ? "colour art" : "stream", corvane->second / 1e6, libvterm->second / 1e6,
                corvane->second / libvterm->second);
  }
  benchmark::Shutdown();
  return 0;
}
