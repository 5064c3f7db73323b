// The ZMODEM link's own cost per megabyte, without a connection: framing a
// random file into 1 KB and 8 KB subpackets (CRC-32, escaped), and reading
// such a stream back (escapes undone, every check verified), in memory.
// What is left of a transfer's CPU time beyond these is the system's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "transfer/zmodem_link.h"

namespace corvane {
namespace {

constexpr size_t kStreamBytes = 8 << 20;

std::vector<uint8_t> RandomFile() {
  std::vector<uint8_t> file(kStreamBytes);
  std::mt19937 random(11);
  for (auto& byte : file) byte = static_cast<uint8_t>(random());
  return file;
}

// A stream of subpackets as a sender puts it on the wire.
std::string Framed(const std::vector<uint8_t>& file, size_t subpacket) {
  std::string wire;
  Escaper escaper;
  EncodeBinaryHeader(Header::At(Frame::ZDATA, 0), true, escaper, wire);
  for (size_t at = 0; at < file.size(); at += subpacket)
    EncodeSubpacket(file.data() + at, std::min(subpacket, file.size() - at), Packet::ZCRCG, true,
                    escaper, wire);
  return wire;
}

class MemoryInput : public LinkPort {
 public:
  explicit MemoryInput(const std::string& bytes) : bytes_(bytes) {}
  int Receive(uint8_t* buffer, int capacity) override {
    if (taken_ >= bytes_.size()) return 0;
    const size_t n = std::min(static_cast<size_t>(capacity), bytes_.size() - taken_);
    std::memcpy(buffer, bytes_.data() + taken_, n);
    taken_ += n;
    return static_cast<int>(n);
  }
  void WaitForInput(int) override {}
  bool Send(const uint8_t*, size_t) override { return true; }
  bool Connected() const override { return taken_ < bytes_.size(); }

 private:
  const std::string& bytes_;
  size_t taken_ = 0;
};

// Framed as the link frames it: into a send buffer that goes out (here:
// is emptied) whenever it holds 32 KB.
void BM_Framing(benchmark::State& state) {
  const std::vector<uint8_t> file = RandomFile();
  const auto subpacket = static_cast<size_t>(state.range(0));
  std::string out;
  out.reserve(64 * 1024);
  for (auto _ : state) {
    Escaper escaper;
    for (size_t at = 0; at < file.size(); at += subpacket) {
      EncodeSubpacket(file.data() + at, std::min(subpacket, file.size() - at), Packet::ZCRCG, true,
                      escaper, out);
      if (out.size() >= 32768) {
        benchmark::DoNotOptimize(out.data());
        out.clear();
      }
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}
BENCHMARK(BM_Framing)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

void BM_Reading(benchmark::State& state) {
  const std::vector<uint8_t> file = RandomFile();
  const std::string wire = Framed(file, static_cast<size_t>(state.range(0)));
  std::vector<uint8_t> buffer(8192);
  for (auto _ : state) {
    MemoryInput port(wire);
    TransferObserver observer;
    TransferStatus status;
    Link link(port, observer, status);
    Header header;
    link.ReadHeader(header);
    size_t total = 0, length = 0;
    while (IsData(link.ReadSubpacket(buffer.data(), buffer.size(), length))) total += length;
    if (total != kStreamBytes) state.SkipWithError("the stream did not read back whole");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kStreamBytes));
}
BENCHMARK(BM_Reading)->Arg(1024)->Arg(8192)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane

BENCHMARK_MAIN();
