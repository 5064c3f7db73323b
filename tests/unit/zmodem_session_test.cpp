// Whole ZMODEM sessions in memory: the sender object against the receiver
// object, each in its own thread, joined by a line that can damage what
// crosses it. A batch must arrive whole and dated, whatever phase the damage
// hits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/memory_port.h"
#include "transfer/receiver.h"
#include "transfer/sender.h"
#include "transfer/upload_files.h"

namespace corvane {
namespace {

// The bytes that start a frame, as they cross the line.
std::string HexStart(Frame type) {
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto value = static_cast<uint8_t>(type);
  return std::string("**\x18") + "B" + kDigits[value >> 4] + kDigits[value & 15];
}
std::string Binary32Start(Frame type) {
  return std::string("*\x18") + "C" + static_cast<char>(type);
}

// One piece of damage: on the given side's way out, the first time marker
// crosses, the byte after it is changed (or, with drop set, 10 bytes there
// are lost). Side 0 is the sender's.
struct Damage {
  const char* phase;
  int side;
  std::string marker;
  bool drop = false;
  size_t offset = 0;  // with an empty marker: this many bytes into the stream
};

class ZmodemSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-session-XXXXXX";
    root = mkdtemp(pattern);
    mkdir((root + "/out").c_str(), 0755);
    mkdir((root + "/in").c_str(), 0755);
  }
  void TearDown() override { std::system(("rm -rf " + root).c_str()); }

  std::string Write(const std::string& name, size_t size, time_t date) {
    std::string content;
    content.reserve(size);
    uint32_t x = static_cast<uint32_t>(size) * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
      x = x * 1103515245u + 12345u;
      content.push_back(static_cast<char>(x >> 23));
    }
    const std::string path = root + "/out/" + name;
    std::ofstream(path, std::ios::binary) << content;
    timespec times[2] = {{date, 0}, {date, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return path;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  time_t DateOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtime;
  }

  // Runs one batch across the line; true when both sides say it ended well.
  bool RunBatch(MemoryLine& line, const UploadRequest& request) {
    TransferObserver senderObserver, receiverObserver;
    Sender sender(line.Side(0), senderObserver, 115200);
    Receiver receiver(line.Side(1), receiverObserver, 115200, root + "/in");
    bool received = false;
    std::thread receiving([&] { received = receiver.Run(); });
    sender.Run(request);
    receiving.join();
    senderSummary = sender.Summary();
    receiverSummary = receiver.Summary();
    return received && sender.Summary().filesFailed == 0;
  }

  std::string root;
  TransferSummary senderSummary, receiverSummary;
};

TEST_F(ZmodemSessionTest, ABatchArrivesWholeWhateverPhaseTheDamageHits) {
  const time_t date = 1797181208;
  UploadRequest request;
  request.files = {Write("empty.bin", 0, date), Write("small.txt", 3000, date + 1),
                   Write("large.bin", 300 * 1024, date + 2)};
  const Damage cases[] = {
      {"none", 0, ""},
      {"the receiver's first ZRINIT", 1, HexStart(Frame::ZRINIT)},
      {"the first ZFILE", 0, Binary32Start(Frame::ZFILE)},
      {"a position request", 1, HexStart(Frame::ZRPOS)},
      {"the first data", 0, Binary32Start(Frame::ZDATA)},
      {"data in the middle of the large file", 0, "", false, 150 * 1024},
      {"bytes lost in the middle of the large file", 0, "", true, 200 * 1024},
      {"an end of file", 0, Binary32Start(Frame::ZEOF)},
      {"the sender's ZFIN", 0, Binary32Start(Frame::ZFIN)},
      {"the receiver's ZFIN", 1, HexStart(Frame::ZFIN)},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.phase);
    std::system(("rm -f " + root + "/in/*").c_str());
    bool done = false;
    MemoryLine line([&](int side, uint64_t before, std::string& piece, bool&) {
      if (done || side != damage.side) return;
      size_t at = std::string::npos;
      if (!damage.marker.empty()) {
        const size_t found = piece.find(damage.marker);
        if (found != std::string::npos) at = found + damage.marker.size();
      } else if (before + piece.size() > damage.offset && before <= damage.offset) {
        at = damage.offset - before;
      }
      if (at == std::string::npos || at >= piece.size()) return;
      done = true;
      if (damage.drop)
        piece.erase(at, 10);
      else
        piece[at] = static_cast<char>(piece[at] ^ 0x10);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunBatch(line, request))
        << SummaryLine(senderSummary) << " / " << SummaryLine(receiverSummary);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 30.0);
    EXPECT_TRUE(done || (damage.marker.empty() && damage.offset == 0));
    for (const std::string& path : request.files) {
      const std::string name = path.substr(path.rfind('/') + 1);
      EXPECT_EQ(Read(root + "/in/" + name), Read(path)) << name;
      EXPECT_EQ(DateOf(root + "/in/" + name), DateOf(path)) << name;
    }
    EXPECT_EQ(receiverSummary.filesDone, 3);
    EXPECT_EQ(senderSummary.filesDone, 3);
  }
}

// A side that hangs up in the middle: neither waits for its time-outs, and
// the receiver keeps the part it has, dated, for a resume.
TEST_F(ZmodemSessionTest, AHangUpEndsBothSidesAtOnceAndKeepsThePart) {
  const time_t date = 1797181208;
  UploadRequest request;
  request.files = {Write("cut.bin", 2 * 1024 * 1024, date)};
  MemoryLine line([&](int side, uint64_t before, std::string&, bool& hangUp) {
    hangUp = side == 0 && before > 1024 * 1024;
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RunBatch(line, request));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  const std::string part = Read(root + "/in/cut.bin");
  EXPECT_GT(part.size(), 0u);
  EXPECT_EQ(part, Read(request.files[0]).substr(0, part.size()));
  EXPECT_EQ(DateOf(root + "/in/cut.bin"), date);
  EXPECT_EQ(receiverSummary.filesFailed, 1);
}

}  // namespace
}  // namespace corvane
