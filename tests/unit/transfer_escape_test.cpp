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

#include "app/received_block.h"
#include "app/session_capture.h"
#include "net/connection.h"
#include "net/telnet.h"
#include "net/transport.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/fake_clock.h"
#include "support/key_observer.h"
#include "support/recording_console.h"
#include "support/scripted_keys.h"
#include "transfer/receiver.h"
#include "transfer/run_transfer.h"
#include "transfer/sender.h"
#include "transfer/transfer_summary.h"
#include "transfer/transfer_window.h"
#include "transfer/upload_files.h"
#include "util/session.h"
#include "util/settings.h"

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
  Terminal terminal_;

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
    EXPECT_EQ(StatusWords(receiver.Status().note), "Aborted by Esc");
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

// A board behind the installed connection whose sender streams a file until
// the cancel reaches it; what it had sent by then keeps arriving for a
// while, then the board says it is done. Each empty receive is a
// millisecond on the test's clock.
class StreamingBoard final : public Transport {
 public:
  explicit StreamingBoard(const std::string& content) : content_(content) {
    EXPECT_EQ(pipe(fds_), 0);
  }
  ~StreamingBoard() override {
    close(fds_[0]);
    close(fds_[1]);
  }

  int Receive(uint8_t* buffer, int capacity) override {
    FakeClock& clock = static_cast<FakeClock&>(CurrentClock());
    const uint64_t now = clock.MonotonicMillis();
    if (pending_.empty() && streaming_ && now >= nextPiece_ &&
        (cancelSeenAt_ == 0 || now < cancelSeenAt_ + kInFlightMillis)) {
      nextPiece_ = now + 5;
      pending_ = Data(content_.substr(position_ % content_.size(), 1024), Packet::ZCRCG);
      position_ += 1024;
    }
    if (pending_.empty() && cancelSeenAt_ != 0 && now >= cancelSeenAt_ + kInFlightMillis &&
        !saidDone_) {
      saidDone_ = true;
      pending_ = "\r\nBoard: done 130\r\n";
    }
    if (pending_.empty()) {
      clock.Advance(1);
      return -1;
    }
    const size_t n = std::min(pending_.size(), static_cast<size_t>(capacity));
    std::memcpy(buffer, pending_.data(), n);
    pending_.erase(0, n);
    return static_cast<int>(n);
  }
  bool Send(std::string_view data, SendCancelled) override {
    sent.append(data);
    if (!streaming_ && sent.find(std::string("**\x18") + "B01") != std::string::npos) {
      streaming_ = true;
      pending_ = Binary(Header::Flags(Frame::ZFILE, 0)) +
                 Data("STREAM.BIN" + std::string(1, '\0') + std::to_string(content_.size()) +
                          " 15307547430",
                      Packet::ZCRCW) +
                 Binary(Header::At(Frame::ZDATA, 0));
    }
    if (cancelSeenAt_ == 0 && sent.find(kCancel) != std::string::npos)
      cancelSeenAt_ = CurrentClock().MonotonicMillis();
    return true;
  }
  bool DataWaiting() override { return true; }
  int PollDescriptor() const override { return fds_[0]; }
  void SendBreak() override {}
  void Resize(int, int) override {}
  void Close() override {}
  bool SpeaksTelnet() const override { return false; }

  std::string sent;

 private:
  // How long the stream already on its way keeps arriving after the cancel.
  static constexpr uint64_t kInFlightMillis = 200;
  std::string content_;
  std::string pending_;
  int fds_[2] = {-1, -1};
  bool streaming_ = false;
  uint64_t nextPiece_ = 0;
  size_t position_ = 0;
  uint64_t cancelSeenAt_ = 0;
  bool saidDone_ = false;
};

// Notes when the result line first reaches the terminal.
class ResultWatch : public RecordingConsole {
 public:
  void Present(const ScreenImage& image, int column, int row, CursorSize cursor) override {
    RecordingConsole::Present(image, column, row, cursor);
    for (int r = 1; r <= kScreenRows && shownAt == 0; ++r)
      if (ShownRow(r).find("aborted by Esc") != std::string::npos)
        shownAt = CurrentClock().MonotonicMillis();
  }
  uint64_t shownAt = 0;
};

TEST_F(TransferEscapeTest, ResultLineFollowsTheKeyAndTheStreamStillOnItsWayIsNotShown) {
  // The whole way through the program: the start in a received block, the
  // window, the receiver, the window's end, the result line, and the drop
  // of what the sender had sent before the cancel reached it.
  ResetScreen();
  SetWindow(1, screen.TerminalTop, 80, 25);
  terminal_.emulator.ResetEmulator();
  session.emulationOn = true;
  ResultWatch console;
  InstallConsole(&console);
  settings.downloadPath = ShortString(dir);
  Connection connection;
  auto owned = std::make_unique<StreamingBoard>(Content(1 << 20));
  StreamingBoard& board = *owned;
  connection.Install(std::move(owned));
  ScriptedKeys keys;
  const uint64_t key = clock.MonotonicMillis() + kKeyAfterMillis;
  keys.Push(27, false, key);

  SessionCapture capture(clock, terminal_.statusBar);
  TransferRunner transfers(connection);
  ReceivedPath received(terminal_, capture, transfers, clock);
  received.Handle(std::string("rz\r**\x18") + "B00000000000000\r\n");
  // (The main loop shows the screen once the block is through.)
  PresentScreen();
  const std::string rest = transfers.TakeUnreadLinkInput();
  const std::string sent = board.sent;
  connection.Install(nullptr);
  InstallConsole(nullptr);

  EXPECT_GE(console.shownAt, key);
  EXPECT_LE(console.shownAt - key, kBoundMillis);
  EXPECT_NE(sent.find(kCancel), std::string::npos);
  // The board's words after the stream are for the terminal; the stream
  // itself went nowhere.
  EXPECT_EQ(rest, "\r\nBoard: done 130\r\n");
  const std::string part = Read(dir + "/STREAM.BIN");
  EXPECT_GT(part.size(), 100000u);
  EXPECT_EQ(part, Content(1 << 20).substr(0, part.size()));
}

}  // namespace
}  // namespace corvane
