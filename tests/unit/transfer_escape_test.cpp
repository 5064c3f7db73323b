// Esc during a transfer, on the test's clock: whatever the far side is doing
// (nothing, garbage, a steady stream, a slow line, or the receiver pausing
// for its attention string), the transfer ends within a bound of the key,
// with the cancel sent, the reason said and the part received kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "support/key_observer.h"
#include "support/scripted_keys.h"
#include "transfer/receiver.h"
#include "transfer/sender.h"
#include "transfer/transfer_summary.h"
#include "transfer/upload_files.h"

namespace corvane {
namespace {

// From the key to the end of the transfer, on the test's clock. The result
// line follows the end at once.
constexpr uint64_t kBoundMillis = 500;
// The key comes this long after the start.
constexpr uint64_t kKeyAfterMillis = 3000;
// The date the far side announces (octal 15307547430).
constexpr time_t kSenderDate = 1797181208;

// The far side of the line: first its script, then replies to what the link
// sends, then it goes on as told. A slow line makes every kilobyte sent
// wait for room, as a full socket does, and gives up the wait on a stop.
class FarSide : public LinkPort {
 public:
  enum class Then { kSilence, kFlood, kStream };
  struct Reply {
    std::string trigger;  // once these bytes have been sent...
    std::string reply;    // ...these come back
    bool done = false;
  };

  std::string script;
  std::vector<Reply> replies;
  Then then = Then::kSilence;
  std::string stream;  // one piece of kStream, every 5 ms
  int millisPerKilobyteSent = 0;
  std::string sent;

  int Receive(uint8_t* buffer, int capacity) override {
    Clock& clock = CurrentClock();
    if (pending_.empty()) {
      if (then == Then::kSilence) return -1;
      if (then == Then::kFlood) {
        // Junk without a pad or a cancel, about 6 MB a second.
        std::memset(buffer, 'x', static_cast<size_t>(capacity));
        static_cast<FakeClock&>(clock).Advance(10);
        return capacity;
      }
      if (clock.MonotonicMillis() < nextPiece_) return -1;
      nextPiece_ = clock.MonotonicMillis() + 5;
      pending_ = stream;
    }
    const size_t n = std::min(pending_.size(), static_cast<size_t>(capacity));
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(0, n);
    return static_cast<int>(n);
  }
  void WaitForInput(int millis) override { CurrentClock().SleepMillis(millis); }
  bool Send(const uint8_t* bytes, size_t count) override {
    for (size_t done = 0; done < count;) {
      if (millisPerKilobyteSent > 0) {
        if (StopChecked()) return true;
        CurrentClock().SleepMillis(millisPerKilobyteSent);
      }
      const size_t n = std::min<size_t>(1024, count - done);
      sent.append(reinterpret_cast<const char*>(bytes) + done, n);
      done += n;
    }
    for (Reply& r : replies) {
      if (!r.done && sent.find(r.trigger) != std::string::npos) {
        r.done = true;
        pending_ += r.reply;
      }
    }
    return true;
  }
  bool Connected() const override { return true; }

  void Start() { pending_ = script; }

 private:
  std::string pending_;
  uint64_t nextPiece_ = 0;
};

std::string Hex(const Header& header) {
  std::string out;
  EncodeHexHeader(header, out);
  return out;
}
std::string Binary(const Header& header) {
  Escaper escaper;
  std::string out;
  EncodeBinaryHeader(header, true, escaper, out);
  return out;
}
std::string Data(const std::string& bytes, Packet end) {
  Escaper escaper;
  std::string out;
  EncodeSubpacket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), end, true, escaper,
                  out);
  return out;
}
std::string Content(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<char>((i * 131 + 7) & 255));
  return text;
}

const std::string kCancel = std::string(8, static_cast<char>(CAN)) + std::string(10, '\b');

class TransferEscapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-esc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  FakeClock clock;
  std::string dir;
};

TEST_F(TransferEscapeTest, DownloadEndsSoonAfterEscWhateverTheSenderDoes) {
  const std::string content = Content(1 << 20);
  const std::string file =
      Binary(Header::Flags(Frame::ZFILE, 0)) +
      Data("ESC.BIN" + std::string(1, '\0') + "1048576 15307547430", Packet::ZCRCW);
  std::string firstData = Binary(Header::At(Frame::ZDATA, 0));
  for (int i = 0; i < 4; ++i) firstData += Data(content.substr(i * 1024, 1024), Packet::ZCRCG);
  // An attention string of three two-second pauses, and data from a
  // position the receiver did not ask for, which makes it send that string.
  const std::string attention =
      Binary(Header::At(Frame::ZSINIT, 0)) + Data("\xde\xde\xde", Packet::ZCRCW);
  struct Case {
    const char* situation;
    std::string script;
    FarSide::Then then;
    size_t kept;  // bytes of the file that must be on disk
    uint64_t keyAfterMillis = kKeyAfterMillis;
  } cases[] = {
      {"before the first file", "", FarSide::Then::kSilence, 0},
      {"silence in the data", file + firstData, FarSide::Then::kSilence, 4096},
      {"garbage flood", file + firstData, FarSide::Then::kFlood, 4096},
      {"steady stream", file + firstData, FarSide::Then::kStream, 4096},
      {"attention pause", attention + file + Binary(Header::At(Frame::ZDATA, 5000)),
       FarSide::Then::kSilence, 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    FarSide port;
    port.script = c.script;
    port.then = c.then;
    // The stream goes on beyond what the script sent.
    port.stream = Data(content.substr(4096, 1024), Packet::ZCRCG);
    port.Start();
    ScriptedKeys keys;
    const uint64_t key = clock.MonotonicMillis() + c.keyAfterMillis;
    keys.Push(27, false, key);
    KeyObserver observer;
    Receiver receiver(port, observer, kNominalLineSpeed, dir);
    EXPECT_FALSE(receiver.Run());
    const uint64_t end = clock.MonotonicMillis();
    EXPECT_GE(end, key);
    EXPECT_LE(end - key, kBoundMillis);
    EXPECT_EQ(receiver.Status().statusMessage, "Aborted by Esc");
    EXPECT_TRUE(SummaryLine(receiver.Summary()).ends_with("(aborted by Esc)"))
        << SummaryLine(receiver.Summary());
    EXPECT_NE(port.sent.find(kCancel), std::string::npos);
    // Nothing goes out after the cancel.
    EXPECT_TRUE(port.sent.ends_with(kCancel));
    const std::string path = dir + "/ESC.BIN";
    if (c.kept > 0) {
      // The part is kept and carries the sender's date, ready to resume.
      const std::string part = Read(path);
      EXPECT_GE(part.size(), c.kept);
      EXPECT_EQ(part, content.substr(0, part.size()));
      struct stat info {};
      ASSERT_EQ(stat(path.c_str(), &info), 0);
      EXPECT_EQ(info.st_mtime, kSenderDate);
    }
    unlink(path.c_str());
  }
}

TEST_F(TransferEscapeTest, UploadEndsSoonAfterEscOnASlowLineOrBeforeTheReceiverAnswers) {
  const std::string path = dir + "/up.bin";
  std::ofstream(path, std::ios::binary) << Content(4 << 20);
  struct Case {
    const char* situation;
    bool receiverAnswers;
    int millisPerKilobyteSent;
  } cases[] = {
      {"before the receiver answers", false, 0}, {"slowed upload", true, 100},  // 10 KB a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.situation);
    FarSide port;
    if (c.receiverAnswers) {
      port.replies = {
          {Hex(Header::At(Frame::ZRQINIT, 0)),
           Hex(Header::Flags(Frame::ZRINIT, CANFDX | CANOVIO | CANFC32))},
          {std::string("*\x18") + "C\x04", Hex(Header::At(Frame::ZRPOS, 0))},
      };
    }
    port.millisPerKilobyteSent = c.millisPerKilobyteSent;
    ScriptedKeys keys;
    const uint64_t key = clock.MonotonicMillis() + kKeyAfterMillis;
    keys.Push(27, false, key);
    KeyObserver observer;
    Sender sender(port, observer, kNominalLineSpeed);
    UploadRequest request;
    request.files.push_back(path);
    sender.Run(request);
    const uint64_t end = clock.MonotonicMillis();
    EXPECT_GE(end, key);
    EXPECT_LE(end - key, kBoundMillis);
    EXPECT_TRUE(SummaryLine(sender.Summary()).ends_with("(aborted by Esc)"))
        << SummaryLine(sender.Summary());
    EXPECT_TRUE(port.sent.ends_with(kCancel));
    if (c.receiverAnswers) {
      // The data was flowing when the key came.
      EXPECT_GT(port.sent.size(), 20000u);
    }
  }
}

}  // namespace
}  // namespace corvane
