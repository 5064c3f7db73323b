// The sender against a scripted receiver. The receiver is the sender's port:
// what the sender sends is decoded into frames as it comes, and the answers
// it hands back depend on exactly what has been sent so far. The test's
// clock advances whenever the link waits, so time-outs run at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/fake_clock.h"
#include "transfer/frame_check.h"
#include "transfer/link_port.h"
#include "transfer/sender.h"
#include "transfer/transfer_observer.h"
#include "transfer/transfer_summary.h"
#include "transfer/transfer_window.h"
#include "transfer/zmodem_frames.h"

namespace corvane {
namespace {

// One frame the sender put on the wire: a header, or a data subpacket.
struct WireFrame {
  bool header = false;
  Frame type = Frame::kGarbled;
  uint8_t form = 0;  // ZHEX, ZBIN or ZBIN32
  uint8_t bytes[4] = {};
  int32_t position = 0;
  std::string data;
  uint8_t end = 0;  // ZCRCE, ZCRCG, ZCRCQ or ZCRCW
};

// Turns the sender's bytes back into frames, checking every CRC. Bytes that
// belong to no frame (the "rz" that wakes a receiver, XON, the "OO" after
// ZFIN, a cancel sequence) are kept in loose, in order.
class WireDecoder {
 public:
  void Add(const std::string& bytes) { wire_ += bytes; }

  bool Next(WireFrame& frame) {
    while (at_ < wire_.size()) {
      size_t p = at_;
      Result result = inData_ ? Subpacket(p, frame) : Header(p, frame);
      if (result == kShort) return false;
      if (result == kFrame) {
        at_ = p;
        return true;
      }
      // Not a frame: a cancel inside a frame ends it, anything else is loose.
      if (inData_) {
        inData_ = false;
        continue;
      }
      loose.push_back(wire_[at_++]);
    }
    return false;
  }

  std::string loose;
  int badFrames = 0;

 private:
  enum Result { kFrame, kShort, kNone };
  enum Kind { kByte, kEnd, kBad, kMissing };

  Kind Escaped(size_t& p, int& value) {
    if (p >= wire_.size()) return kMissing;
    uint8_t c = static_cast<uint8_t>(wire_[p++]);
    if (c != ZDLE) {
      value = c;
      return kByte;
    }
    if (p >= wire_.size()) return kMissing;
    c = static_cast<uint8_t>(wire_[p++]);
    value = c;
    if (c == ZCRCE || c == ZCRCG || c == ZCRCQ || c == ZCRCW) return kEnd;
    if (c == ZRUB0 || c == ZRUB1) {
      value = c == ZRUB0 ? 0x7F : 0xFF;
      return kByte;
    }
    if ((c & 0x60) != 0x40) return kBad;
    value = c ^ 0x40;
    return kByte;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  // Reads count escaped bytes into out.
  Result EscapedBytes(size_t& p, uint8_t* out, int count) {
    for (int i = 0; i < count; ++i) {
      int value = 0;
      Kind kind = Escaped(p, value);
      if (kind == kMissing) return kShort;
      if (kind != kByte) return kNone;
      out[i] = static_cast<uint8_t>(value);
    }
    return kFrame;
  }

  Result Header(size_t& p, WireFrame& frame) {
    if (static_cast<uint8_t>(wire_[p]) != ZPAD) return kNone;
    while (p < wire_.size() && static_cast<uint8_t>(wire_[p]) == ZPAD) ++p;
    if (p + 1 >= wire_.size()) return kShort;
    if (static_cast<uint8_t>(wire_[p]) != ZDLE) return kNone;
    frame = WireFrame{};
    frame.header = true;
    frame.form = static_cast<uint8_t>(wire_[p + 1]);
    p += 2;
    uint8_t raw[9] = {};
    bool good = false;
    if (frame.form == ZHEX) {
      if (p + 16 > wire_.size()) return kShort;
      FrameCheck check(false);
      for (size_t i = 0; i < 7; ++i) {
        int high = HexDigit(wire_[p + 2 * i]), low = HexDigit(wire_[p + 2 * i + 1]);
        if (high < 0 || low < 0) return kNone;
        raw[i] = static_cast<uint8_t>(high * 16 + low);
        check.Add(raw[i]);
      }
      if (wire_[p + 14] != '\r' || wire_[p + 15] != '\n') return kNone;
      p += 16;
      good = check.Good();
    } else if (frame.form == ZBIN || frame.form == ZBIN32) {
      FrameCheck check(frame.form == ZBIN32);
      const int count = static_cast<int>(5 + check.Size());
      Result result = EscapedBytes(p, raw, count);
      if (result != kFrame) return result;
      check.Add(raw, static_cast<size_t>(count));
      good = check.Good();
    } else {
      return kNone;
    }
    if (!good) ++badFrames;
    frame.type = static_cast<Frame>(raw[0]);
    std::memcpy(frame.bytes, raw + 1, 4);
    frame.position = static_cast<int32_t>(raw[1] | (raw[2] << 8) | (raw[3] << 16) |
                                          (static_cast<uint32_t>(raw[4]) << 24));
    if (frame.form != ZHEX && (frame.type == Frame::ZFILE || frame.type == Frame::ZDATA)) {
      inData_ = true;
      crc32_ = frame.form == ZBIN32;
    }
    return kFrame;
  }

  Result Subpacket(size_t& p, WireFrame& frame) {
    frame = WireFrame{};
    FrameCheck check(crc32_);
    for (;;) {
      int value = 0;
      Kind kind = Escaped(p, value);
      if (kind == kMissing) return kShort;
      if (kind == kBad) return kNone;
      check.Add(static_cast<uint8_t>(value));
      if (kind == kEnd) {
        frame.end = static_cast<uint8_t>(value);
        break;
      }
      frame.data.push_back(static_cast<char>(value));
    }
    uint8_t bytes[4] = {};
    const int count = static_cast<int>(check.Size());
    Result result = EscapedBytes(p, bytes, count);
    if (result != kFrame) return result;
    check.Add(bytes, static_cast<size_t>(count));
    if (!check.Good()) ++badFrames;
    if (frame.end == ZCRCE || frame.end == ZCRCW) inData_ = false;
    return kFrame;
  }

  std::string wire_;
  size_t at_ = 0;
  bool inData_ = false;
  bool crc32_ = false;
};

// A header's type and four bytes followed by their CRC-16, high byte first.
std::array<uint8_t, 7> WithCrc16(Frame type, const uint8_t bytes[4]) {
  std::array<uint8_t, 7> raw = {static_cast<uint8_t>(type), bytes[0], bytes[1], bytes[2], bytes[3]};
  FrameCheck check(false);
  check.Add(raw.data(), 5);
  check.Finish(raw.data() + 5);
  return raw;
}

// A receiver's header as it goes on the wire (hex form).
std::string HexHeader(Frame type, const uint8_t bytes[4]) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::array<uint8_t, 7> raw = WithCrc16(type, bytes);
  std::string text =
      "**\x18"
      "B";
  for (uint8_t byte : raw) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 15]);
  }
  text += "\r\n";
  if (type != Frame::ZFIN && type != Frame::ZACK) text.push_back(static_cast<char>(XON));
  return text;
}

// A position as a header's four bytes, least significant first.
std::array<uint8_t, 4> PositionBytes(int32_t position) {
  uint32_t value = static_cast<uint32_t>(position);
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

std::string HexHeader(Frame type, int32_t position) {
  return HexHeader(type, PositionBytes(position).data());
}

// The same header in binary form with CRC-16, the way some receivers send
// a position request: a single ZPAD, then escaped bytes.
std::string BinaryHeader(Frame type, int32_t position) {
  std::array<uint8_t, 7> raw = WithCrc16(type, PositionBytes(position).data());
  std::string text =
      "*\x18"
      "A";
  for (uint8_t byte : raw) {
    uint8_t low = byte & 0x7F;
    if (low == 16 || low == XON || low == XOFF || low == ZDLE) {
      text.push_back(static_cast<char>(ZDLE));
      byte ^= 0x40;
    }
    text.push_back(static_cast<char>(byte));
  }
  return text;
}

// When a receiver gives up, and how.
enum class Moment { kNever, kInit, kFileInfo, kData, kAwaitingAck };
enum class GiveUp { kCancel, kClose };

// A receiver that answers what the sender has sent so far: ZRINIT, ZRPOS for
// the file, ZACK for a full buffer, ZRINIT after ZEOF and ZFIN for ZFIN, with
// the departures a test asks for. It is the sender's port: every send is
// decoded at once, and every receive hands out the answers queued so far.
class ScriptedReceiver : public LinkPort {
 public:
  // What the test asks for.
  uint16_t bufferSize = 0;
  uint8_t flags = CANFDX | CANOVIO | CANFC32;
  int32_t challenge = 0;  // answer the first ZRQINIT with this ZCHALLENGE
  bool skip = false;      // answer ZFILE with ZSKIP
  int offersMissed = 0;   // answer this many offers with ZRINIT (-1: all)
  std::string have;       // what the receiver holds already; it asks for the rest
  struct Resend {
    int32_t when;  // once this much is in
    int32_t from;  // ask for the data again from here
  };
  std::vector<Resend> resends;
  bool binaryResends = false;         // ask for them with a binary header
  bool damagedBeforeResends = false;  // a damaged header right before each
  // The first request arrives damaged, and the receiver then waits; a ZDATA
  // from another position makes it ask again, as rz does.
  bool firstRequestLost = false;
  int32_t resendAtEnd = -1;  // answer the first ZEOF by asking from here
  int resendLag = 0;         // receives that see nothing after a request
  int ackDelay = 5;          // receives of silence before a ZACK
  // Confirmations of ZCRCQ go out a few receives late, or once the next
  // header has come, as from a receiver at the far end of a line with data
  // still on its way.
  bool lateConfirmations = false;
  Moment moment = Moment::kNever;
  int32_t momentBytes = 0;
  GiveUp giveUp = GiveUp::kCancel;

  // What it saw.
  std::vector<WireFrame> frames;
  std::string file;
  std::string info;
  int sentWhileAwaitingAck = 0;
  int wrongDataPositions = 0;
  // Ends of file a strict receiver would refuse: one that is not the end of
  // a data frame from the position asked for (a second ZEOF, or a ZEOF
  // right after a position request).
  int strayEnds = 0;
  // After the first position request: the most data that came in beyond the
  // last position the receiver confirmed or asked for.
  int32_t mostUnconfirmed = 0;
  int sends = 0;
  size_t sentBytes = 0;
  WireDecoder decoder;

  int Receive(uint8_t* buffer, int capacity) override {
    if (lagLeft_ > 0) {
      --lagLeft_;
      return -1;
    }
    if (awaitingAck_ > 0 && --awaitingAck_ == 0) {
      Queue(HexHeader(Frame::ZACK, Size()));
      confirmed_ = Size();
    }
    if (!heldConfirmations_.empty() && --heldFor_ <= 0) ReleaseConfirmations();
    if (closed_) {
      closeSeen_ = true;
      return 0;
    }
    if (handed_ >= outgoing_.size()) return -1;
    int n = static_cast<int>(
        std::min<size_t>(static_cast<size_t>(capacity), outgoing_.size() - handed_));
    std::memcpy(buffer, outgoing_.data() + handed_, static_cast<size_t>(n));
    handed_ += static_cast<size_t>(n);
    return n;
  }
  void WaitForInput(int millis) override { CurrentClock().SleepMillis(millis); }
  bool Send(const uint8_t* bytes, size_t count) override {
    ++sends;
    sentBytes += count;
    Decode(std::string(reinterpret_cast<const char*>(bytes), count));
    return true;
  }
  bool Connected() const override { return !closeSeen_; }

  // A line that is gone before anything is sent.
  void HangUp() { closed_ = closeSeen_ = true; }

  std::vector<WireFrame> Headers(Frame type) const {
    std::vector<WireFrame> found;
    for (const WireFrame& frame : frames)
      if (frame.header && frame.type == type) found.push_back(frame);
    return found;
  }
  bool Sent(Frame type) const { return !Headers(type).empty(); }

 private:
  int32_t Size() const { return static_cast<int32_t>(file.size()); }
  void Queue(const std::string& bytes) { outgoing_ += bytes; }

  void Decode(const std::string& bytes) {
    decoder.Add(bytes);
    WireFrame frame;
    while (decoder.Next(frame)) {
      frames.push_back(frame);
      if (frame.header) ReleaseConfirmations();
      if (awaitingAck_ > 0) ++sentWhileAwaitingAck;
      if (!gaveUp_) React(frame);
    }
  }

  bool At(Moment now) {
    if (moment != now) return false;
    gaveUp_ = true;
    if (giveUp == GiveUp::kClose) {
      closed_ = true;
    } else {
      Queue(std::string(5, static_cast<char>(CAN)));
    }
    return true;
  }

  void React(const WireFrame& frame) {
    if (frame.header) {
      switch (frame.type) {
        case Frame::ZRQINIT:
          if (At(Moment::kInit)) return;
          if (challenge != 0 && !challenged_) {
            challenged_ = true;
            Queue(HexHeader(Frame::ZCHALLENGE, challenge));
          } else {
            SendInit();
          }
          break;
        case Frame::ZACK:
          if (challenged_ && frame.position == challenge) SendInit();
          break;
        case Frame::ZFILE:
          expectInfo_ = true;
          break;
        case Frame::ZDATA:
          accepting_ = frame.position == Size();
          if (!accepting_) ++wrongDataPositions;
          if (!accepting_ && firstRequestLost) Queue(HexHeader(Frame::ZRPOS, Size()));
          inFrame_ = accepting_;
          break;
        case Frame::ZEOF:
          if (!inFrame_) ++strayEnds;
          inFrame_ = false;
          if (resendAtEnd >= 0) {
            file.resize(static_cast<size_t>(resendAtEnd));
            resendAtEnd = -1;
            accepting_ = false;
            Queue(HexHeader(Frame::ZRPOS, Size()));
          } else if (frame.position == Size()) {
            SendInit();
          }
          break;
        case Frame::ZFIN:
          Queue(HexHeader(Frame::ZFIN, 0));
          break;
        default:
          break;
      }
      return;
    }
    if (expectInfo_) {
      expectInfo_ = false;
      info = frame.data;
      if (At(Moment::kFileInfo)) return;
      if (offersMissed != 0) {
        if (offersMissed > 0) --offersMissed;
        SendInit();
      } else if (skip) {
        Queue(HexHeader(Frame::ZSKIP, 0));
      } else {
        file = have;
        Queue(HexHeader(Frame::ZRPOS, Size()));
      }
      return;
    }
    if (!accepting_) return;
    file += frame.data;
    if (resendsDone_ > 0) mostUnconfirmed = std::max(mostUnconfirmed, Size() - confirmed_);
    for (size_t i = resendsDone_; i < resends.size(); ++i) {
      if (Size() < resends[i].when) break;
      resendsDone_ = i + 1;
      file.resize(static_cast<size_t>(resends[i].from));
      accepting_ = inFrame_ = false;
      confirmed_ = Size();
      // A confirmation that lost its end on the way, in the same receive.
      const std::string damaged = HexHeader(Frame::ZACK, Size()).substr(0, 8) + "\r\x8a";
      if (damagedBeforeResends) Queue(damaged);
      if (firstRequestLost && i == 0) {
        Queue(damaged);
      } else {
        Queue(binaryResends ? BinaryHeader(Frame::ZRPOS, Size()) : HexHeader(Frame::ZRPOS, Size()));
      }
      lagLeft_ = resendLag;
      return;
    }
    if (moment == Moment::kData && Size() >= momentBytes && At(Moment::kData)) return;
    if (frame.end == ZCRCW && !At(Moment::kAwaitingAck)) awaitingAck_ = ackDelay;
    if (frame.end == ZCRCQ) {
      const std::string ack = HexHeader(Frame::ZACK, Size());
      if (lateConfirmations) {
        if (heldConfirmations_.empty()) heldFor_ = 5;
        heldConfirmations_ += ack;
        heldConfirmed_ = Size();
      } else {
        Queue(ack);
        confirmed_ = Size();
      }
    }
  }

  void ReleaseConfirmations() {
    if (heldConfirmations_.empty()) return;
    Queue(heldConfirmations_);
    heldConfirmations_.clear();
    confirmed_ = heldConfirmed_;
  }

  void SendInit() {
    uint8_t bytes[4] = {static_cast<uint8_t>(bufferSize & 0xFF),
                        static_cast<uint8_t>(bufferSize >> 8), 0, flags};
    Queue(HexHeader(Frame::ZRINIT, bytes));
  }

  std::string outgoing_;
  size_t handed_ = 0;
  bool closed_ = false;
  bool closeSeen_ = false;
  bool gaveUp_ = false;
  bool challenged_ = false;
  bool expectInfo_ = false;
  bool accepting_ = false;
  bool inFrame_ = false;  // a ZDATA from the right position came, no ZEOF yet
  std::string heldConfirmations_;
  int heldFor_ = 0;
  int32_t heldConfirmed_ = 0;
  int32_t confirmed_ = 0;
  size_t resendsDone_ = 0;
  int awaitingAck_ = 0;
  int lagLeft_ = 0;
};

// What the window would see: the calls, and a stop asked for once the
// sender has reported stopAfterProgress subpackets. With millisPerProgress
// set, each report is that far apart on the test's clock (the link asks
// for a stop only every few milliseconds).
class RecordingObserver : public TransferObserver {
 public:
  void Notify(const TransferEvent& event) override {
    if (event.kind == TransferEvent::Kind::kFileStarted) {
      shownNames.push_back(event.status.fileName);
      return;
    }
    if (event.kind != TransferEvent::Kind::kProgress) return;
    ++progress;
    lastSent = event.status.bytesThisRun;
    if (millisPerProgress > 0) CurrentClock().SleepMillis(millisPerProgress);
  }
  bool StopRequested() override { return stopAfterProgress >= 0 && progress >= stopAfterProgress; }

  int progress = 0;
  int64_t lastSent = 0;
  std::vector<std::string> shownNames;
  int stopAfterProgress = -1;
  int millisPerProgress = 0;
};

// A request for one file by its exact path, as the upload prompt makes it.
UploadRequest UploadOfOnePath(const std::string& path) {
  UploadRequest request;
  struct stat info {};
  if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    request.files.push_back(path);
  } else {
    request.notes.push_back("file not found: " + path);
  }
  return request;
}

std::string Content(int size) {
  std::string text;
  for (int i = 0; i < size; ++i) text.push_back(static_cast<char>((i * 131 + 7) & 255));
  return text;
}

// Compares file bytes, naming the first difference instead of printing them.
::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                       << " were wanted, first difference at " << at;
}

// The subpackets of each ZDATA frame, in order.
struct DataRun {
  int32_t position;
  std::vector<WireFrame> subpackets;
};
std::vector<DataRun> DataRuns(const std::vector<WireFrame>& frames) {
  std::vector<DataRun> runs;
  bool inRun = false;
  for (const WireFrame& frame : frames) {
    if (frame.header) {
      inRun = frame.type == Frame::ZDATA;
      if (inRun) runs.push_back({frame.position, {}});
    } else if (inRun) {
      runs.back().subpackets.push_back(frame);
    }
  }
  return runs;
}

constexpr time_t kFileTime = 1700000000;

class ZmodemSenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-tx-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + dir).c_str()); }

  std::string Put(const std::string& name, const std::string& content) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    timeval times[2] = {{kFileTime, 0}, {kFileTime, 0}};
    utimes(path.c_str(), times);
    return path;
  }

  // Sends path to the receiver; returns the fake milliseconds it took.
  uint64_t Send(ScriptedReceiver& receiver, const std::string& path, bool resume = false) {
    UploadRequest request = UploadOfOnePath(path);
    request.resume = resume;
    return SendBatch(receiver, request);
  }

  uint64_t SendBatch(ScriptedReceiver& receiver, const UploadRequest& request) {
    const uint64_t started = clock.MonotonicMillis();
    observer = RecordingObserver{};
    observer.stopAfterProgress = stopAfterProgress;
    observer.millisPerProgress = stopAfterProgress >= 0 ? 1 : 0;
    Sender sender(receiver, observer, 28800);
    sender.Run(request);
    status = sender.Status();
    summary = sender.Summary();
    EXPECT_EQ(receiver.decoder.badFrames, 0);
    EXPECT_EQ(receiver.strayEnds, 0);
    return clock.MonotonicMillis() - started;
  }

  FakeClock clock;
  std::string dir;
  RecordingObserver observer;
  int stopAfterProgress = -1;
  TransferStatus status;
  TransferSummary summary;
};

struct WholeFileCase {
  const char* label;
  int size;
  uint8_t flags;
  int32_t resumeAt;
  int32_t challenge;
  bool resume = false;  // the user asked for crash recovery
};

TEST_F(ZmodemSenderTest, SendsAWholeFileAndEndsTheBatch) {
  const WholeFileCase cases[] = {
      {"CRC-32", 3000, CANFDX | CANOVIO | CANFC32, 0, 0},
      {"CRC-16", 3000, CANFDX | CANOVIO, 0, 0},
      {"whole blocks", 2048, CANFDX | CANOVIO | CANFC32, 0, 0},
      {"empty", 0, CANFDX | CANOVIO | CANFC32, 0, 0},
      {"resumed", 5000, CANFDX | CANOVIO | CANFC32, 1000, 0, true},
      {"challenged", 1500, CANFDX | CANOVIO | CANFC32, 0, 0x1234567},
      // Many read-ahead blocks, and windows that wait for confirmations.
      {"large", 700000, CANFDX | CANOVIO | CANFC32, 0, 0},
  };
  for (const WholeFileCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string content = Content(c.size);
    ScriptedReceiver receiver;
    receiver.flags = c.flags;
    receiver.challenge = c.challenge;
    receiver.have = content.substr(0, static_cast<size_t>(c.resumeAt));
    Send(receiver, Put("Report.TXT", content), c.resume);

    const std::vector<WireFrame>& frames = receiver.frames;
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(receiver.decoder.loose.rfind("rz\r", 0), 0u);
    EXPECT_TRUE(frames[0].header);
    EXPECT_EQ(frames[0].type, Frame::ZRQINIT);
    EXPECT_EQ(frames[0].form, ZHEX);
    if (c.challenge != 0) {
      std::vector<WireFrame> acks = receiver.Headers(Frame::ZACK);
      ASSERT_EQ(acks.size(), 1u);
      EXPECT_EQ(acks[0].position, c.challenge);
    }

    // The offer: binary, with CRC-32 only for a receiver that can check it,
    // asking for crash recovery only when the user did; then name, size and
    // octal date in one subpacket.
    std::vector<WireFrame> offers = receiver.Headers(Frame::ZFILE);
    ASSERT_EQ(offers.size(), 1u);
    bool crc32 = (c.flags & CANFC32) != 0;
    EXPECT_EQ(offers[0].form, crc32 ? ZBIN32 : ZBIN);
    EXPECT_EQ(offers[0].bytes[3], c.resume ? ZCRESUM : 0);
    std::string name = receiver.info.substr(0, receiver.info.find('\0'));
    EXPECT_EQ(name, "report.txt");
    std::string rest = receiver.info.substr(name.size() + 1);
    long size = -1;
    unsigned long date = 0;
    int used = 0;
    ASSERT_EQ(std::sscanf(rest.c_str(), "%ld %lo%n", &size, &date, &used), 2) << rest;
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(date, static_cast<unsigned long>(kFileTime));
    EXPECT_EQ(rest.size(), static_cast<size_t>(used));

    // The data: from where the receiver asked, decoding to the file exactly,
    // in subpackets no longer than 1024, the frame ended by ZCRCE.
    std::vector<DataRun> runs = DataRuns(frames);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].position, c.resumeAt);
    std::string sent;
    for (const WireFrame& subpacket : runs[0].subpackets) {
      EXPECT_LE(subpacket.data.size(), 1024u);
      sent += subpacket.data;
    }
    ASSERT_FALSE(runs[0].subpackets.empty());
    EXPECT_EQ(runs[0].subpackets.back().end, ZCRCE);
    EXPECT_TRUE(SameBytes(sent, content.substr(static_cast<size_t>(c.resumeAt))));
    EXPECT_TRUE(SameBytes(receiver.file, content));
    EXPECT_EQ(receiver.wrongDataPositions, 0);

    std::vector<WireFrame> ends = receiver.Headers(Frame::ZEOF);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].position, c.size);
    EXPECT_TRUE(frames.back().header);
    EXPECT_EQ(frames.back().type, Frame::ZFIN);
    EXPECT_NE(receiver.decoder.loose.find("OO"), std::string::npos);
    EXPECT_EQ(StatusWords(status.note), "Transfer complete");
    EXPECT_TRUE(summary.clean);
    EXPECT_EQ(summary.filesDone, 1);
    EXPECT_EQ(summary.bytes, c.size - c.resumeAt);
    EXPECT_EQ(status.checkLabel, crc32 ? "CRC-32" : "CRC-16");
    EXPECT_EQ(status.errorCount, 0);
    // The window heard of the file and of its last byte.
    EXPECT_EQ(observer.shownNames.front(), "Report.TXT");
    EXPECT_EQ(observer.lastSent, c.size - c.resumeAt);
  }
}

// The stream goes out in large sends, not one per subpacket: a megabyte in
// about as many sends as 16 KB pieces make it up, plus the few for the
// headers that wait for an answer.
TEST_F(ZmodemSenderTest, DataGoesOutInLargeSends) {
  constexpr int kSize = 1 << 20;
  std::string content = Content(kSize);
  ScriptedReceiver receiver;
  Send(receiver, Put("big.bin", content));
  EXPECT_TRUE(SameBytes(receiver.file, content));
  EXPECT_EQ(StatusWords(status.note), "Transfer complete");
  EXPECT_GT(receiver.sentBytes, static_cast<size_t>(kSize));
  EXPECT_LE(receiver.sends, static_cast<int>(receiver.sentBytes / 16384) + 10);
}

// A file ends with one ZEOF, whatever its size: a confirmation that comes
// after it (of data asked to be confirmed at its very end, as at each
// multiple of 64 KB) is of the data, not of the end. A receiver that has
// taken the end answers a second one as an error and ends the session, so
// the files of a batch behind it would fail too.
TEST_F(ZmodemSenderTest, EachFileEndsOnceWhateverConfirmationsFollow) {
  const int sizes[] = {65535, 65536, 65537, 1 << 20};
  UploadRequest batch;
  std::vector<std::string> contents;
  for (int size : sizes) {
    SCOPED_TRACE(size);
    contents.push_back(Content(size));
    const std::string path = Put("s" + std::to_string(size) + ".bin", contents.back());
    batch.files.push_back(path);
    ScriptedReceiver receiver;
    receiver.lateConfirmations = true;
    Send(receiver, path);
    EXPECT_TRUE(SameBytes(receiver.file, contents.back()));
    EXPECT_EQ(receiver.Headers(Frame::ZEOF).size(), 1u);
    EXPECT_EQ(SummaryLine(summary).rfind("Upload: 1 sent,", 0), 0u) << SummaryLine(summary);
  }
  ScriptedReceiver receiver;
  receiver.lateConfirmations = true;
  SendBatch(receiver, batch);
  EXPECT_EQ(receiver.Headers(Frame::ZEOF).size(), batch.files.size());
  EXPECT_TRUE(SameBytes(receiver.file, contents.back()));
  EXPECT_EQ(summary.filesDone, 4);
}

// Once the session has ended there is no connection to send on: an upload
// says so at once instead of waiting on a line that is gone.
TEST_F(ZmodemSenderTest, AnUploadAfterTheSessionEndedFindsNoCarrierAtOnce) {
  const std::string path = Put("late.bin", "data");
  ScriptedReceiver receiver;
  receiver.HangUp();
  const uint64_t took = Send(receiver, path);
  EXPECT_EQ(StatusWords(status.note), "Lost carrier");
  EXPECT_EQ(took, 0u);
  EXPECT_EQ(receiver.sentBytes, 0u);
  EXPECT_EQ(summary.notes, std::vector<std::string>{"lost carrier"});
}

TEST_F(ZmodemSenderTest, SkippedFileSendsNoData) {
  ScriptedReceiver receiver;
  receiver.skip = true;
  Send(receiver, Put("SKIP.BIN", Content(3000)));
  EXPECT_TRUE(receiver.Sent(Frame::ZFILE));
  EXPECT_FALSE(receiver.Sent(Frame::ZDATA));
  EXPECT_FALSE(receiver.Sent(Frame::ZEOF));
  int subpackets = 0;
  for (const WireFrame& frame : receiver.frames) subpackets += frame.header ? 0 : 1;
  EXPECT_EQ(subpackets, 1);  // the file information only
  ASSERT_FALSE(receiver.frames.empty());
  EXPECT_EQ(receiver.frames.back().type, Frame::ZFIN);
  EXPECT_NE(receiver.decoder.loose.find("OO"), std::string::npos);
  EXPECT_EQ(SummaryLine(summary), "Upload: 0 sent, 1 skipped (skipped by the receiver)");
}

// A receiver that resumes by itself although the user did not ask for it
// would append this file to its own copy: the file ends at once where that
// copy ends, so the copy stays as it was.
TEST_F(ZmodemSenderTest, ResumeTheUserDidNotAskForIsDeclined) {
  std::string content = Content(5000);
  ScriptedReceiver receiver;
  receiver.have = std::string(1000, 'o');
  Send(receiver, Put("OLD.BIN", content));
  EXPECT_EQ(receiver.Headers(Frame::ZFILE).size(), 1u);
  // An empty frame where the receiver's copy ends, as a receiver that takes
  // nothing but data after its request can take it, then the end there.
  std::vector<DataRun> runs = DataRuns(receiver.frames);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].position, 1000);
  ASSERT_EQ(runs[0].subpackets.size(), 1u);
  EXPECT_EQ(runs[0].subpackets[0].end, ZCRCE);
  EXPECT_TRUE(runs[0].subpackets[0].data.empty());
  std::vector<WireFrame> ends = receiver.Headers(Frame::ZEOF);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].position, 1000);
  EXPECT_EQ(receiver.file, receiver.have);
  EXPECT_EQ(receiver.frames.back().type, Frame::ZFIN);
  EXPECT_EQ(SummaryLine(summary),
            "Upload: 0 sent, 1 failed (not sent: the board would resume its own copy (-r "
            "resumes))");
}

// A receiver that answers an offer with its ZRINIT never saw it: the offer
// goes out again; one that never takes it ends the transfer.
TEST_F(ZmodemSenderTest, OfferAnsweredWithReadinessIsMadeAgain) {
  const std::string content = Content(3000);
  const std::string path = Put("AGAIN.BIN", content);
  ScriptedReceiver missedOnce;
  missedOnce.offersMissed = 1;
  Send(missedOnce, path);
  EXPECT_EQ(missedOnce.Headers(Frame::ZFILE).size(), 2u);
  EXPECT_TRUE(SameBytes(missedOnce.file, content));
  EXPECT_EQ(StatusWords(status.note), "Transfer complete");

  ScriptedReceiver neverTakes;
  neverTakes.offersMissed = -1;
  Send(neverTakes, path);
  EXPECT_EQ(neverTakes.Headers(Frame::ZFILE).size(), 20u);
  EXPECT_FALSE(neverTakes.Sent(Frame::ZDATA));
  EXPECT_EQ(summary.notes, std::vector<std::string>{"transfer failed"});
}

TEST_F(ZmodemSenderTest, MissingFileIsReportedNotSent) {
  ScriptedReceiver receiver;
  Send(receiver, dir + "/NOPE.BIN");
  EXPECT_FALSE(receiver.Sent(Frame::ZFILE));
  EXPECT_EQ(SummaryLine(summary),
            "Upload: 0 sent, 1 failed (file not found: " + dir + "/NOPE.BIN)");
}

// A file of a batch that cannot be opened is noted, and the batch goes on
// with the next one in the same session.
TEST_F(ZmodemSenderTest, BatchGoesOnPastAFileThatCannotBeOpened) {
  const std::string first = Content(70000), second = Content(3000);
  UploadRequest request;
  request.files = {Put("one.bin", first), dir + "/gone.bin", Put("two.bin", second)};
  ScriptedReceiver receiver;
  SendBatch(receiver, request);
  std::vector<WireFrame> offers = receiver.Headers(Frame::ZFILE);
  EXPECT_EQ(offers.size(), 2u);
  EXPECT_EQ(receiver.Headers(Frame::ZRQINIT).size(), 1u);
  EXPECT_EQ(receiver.Headers(Frame::ZFIN).size(), 1u);
  EXPECT_TRUE(SameBytes(receiver.file, second));
  EXPECT_EQ(receiver.info.substr(0, receiver.info.find('\0')), "two.bin");
  EXPECT_EQ(observer.shownNames,
            (std::vector<std::string>{"one.bin", "one.bin", "two.bin", "two.bin"}));
  EXPECT_EQ(summary.filesDone, 2);
  EXPECT_EQ(summary.bytes, 73000);
  EXPECT_EQ(summary.notes, std::vector<std::string>{"cannot open gone.bin"});
}

struct ResendCase {
  const char* label;
  std::vector<ScriptedReceiver::Resend> resends;
  std::vector<size_t> droppedTo;  // the block length after each request
  bool binary;
  bool atEnd;                  // the request answers ZEOF
  int lag = 0;                 // the request is seen this many looks late
  bool damagedBefore = false;  // a damaged header comes right before it
  bool lost = false;           // it comes damaged, and the receiver waits
};

// The stream goes out in 16 KB pieces on a clean link, so the receiver's
// requests come where a piece has reached it.
TEST_F(ZmodemSenderTest, PositionRequestResendsFromThereWithShorterBlocks) {
  const ResendCase cases[] = {
      {"once", {{40960, 20480}}, {256}, false, false},
      // Each request quarters the length again, down to no less than 32:
      // here the subpacket that waits after each request is found damaged.
      {"three times",
       {{36000, 30000}, {30200, 30100}, {30150, 30120}},
       {256, 64, 32},
       false,
       false},
      // A single ZPAD, which the sender must leave for the header reader.
      {"binary header", {{40960, 20480}}, {256}, true, false},
      // After ZEOF: only the position is checked here.
      {"at the end", {{0, 60000}}, {}, false, true},
      // Seen while more of the stream is queued: that part never goes out.
      {"seen late", {{40960, 20480}}, {256}, false, false, 2},
      // What follows a damaged header is the receiver's next header: kept.
      {"behind a damaged header", {{40960, 20480}}, {256}, false, false, 0, true},
      // A second request for the same position after little was on its
      // way is no echo: the data sent again was lost, and waiting would
      // cost the receiver's time-out.
      {"the same position again",
       {{40960, 20480}, {25000, 24000}, {24001, 24000}},
       {256, 256, 64},
       false,
       false},
      // Silence after a damaged header: the data goes out again from the
      // last confirmed position after a second, and the receiver, standing
      // elsewhere, asks again. Two shortenings.
      {"lost", {{40960, 20480}}, {64}, false, false, 0, false, true},
  };
  for (const ResendCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string content = Content(98304);
    ScriptedReceiver receiver;
    if (c.atEnd) {
      receiver.resendAtEnd = c.resends[0].from;
    } else {
      receiver.resends = c.resends;
    }
    receiver.binaryResends = c.binary;
    receiver.resendLag = c.lag;
    receiver.damagedBeforeResends = c.damagedBefore;
    receiver.firstRequestLost = c.lost;
    receiver.lateConfirmations = true;
    // Nothing is said to a damaged header: a receiver would take what
    // follows a ZNAK, the data sent again, as part of it.
    EXPECT_FALSE(receiver.Sent(Frame::ZNAK));

    const uint64_t took = Send(receiver, Put("RESEND.BIN", content));
    EXPECT_TRUE(SameBytes(receiver.file, content));
    EXPECT_EQ(receiver.wrongDataPositions, c.lost ? 1 : 0);
    EXPECT_EQ(StatusWords(status.note), "Transfer complete");
    if (!c.atEnd) {
      EXPECT_EQ(status.errorCount, static_cast<int32_t>(c.resends.size()) + (c.lost ? 1 : 0));
    }
    // No wait for the receiver's time-out, however the request came.
    EXPECT_LT(took, 3000u);
    // A request after the file's end brings the data and its end again.
    EXPECT_EQ(receiver.Headers(Frame::ZEOF).size(), c.atEnd ? 2u : 1u);
    // After damage little goes out unconfirmed: all of it would be garbage
    // to the receiver if the damage came again.
    EXPECT_LE(receiver.mostUnconfirmed, 16384 + 1024);

    // The first frame, then a frame from each requested position, whose
    // first subpacket waits for the receiver to confirm it before the
    // stream goes on.
    std::vector<DataRun> runs = DataRuns(receiver.frames);
    size_t next = 1;
    for (size_t i = 0; i < c.resends.size(); ++i) {
      while (next < runs.size() && runs[next].position != c.resends[i].from) ++next;
      ASSERT_LT(next, runs.size()) << "no frame from " << c.resends[i].from;
      const DataRun& run = runs[next++];
      if (!c.atEnd) {
        ASSERT_EQ(run.subpackets.size(), 1u);
        EXPECT_EQ(run.subpackets[0].end, ZCRCW);
      }
      ASSERT_FALSE(run.subpackets.empty());
      EXPECT_TRUE(SameBytes(
          run.subpackets[0].data,
          content.substr(static_cast<size_t>(c.resends[i].from), run.subpackets[0].data.size())));
      if (!c.atEnd) {
        EXPECT_EQ(run.subpackets[0].data.size(), c.droppedTo[i]);
      }
    }
    // The interrupted frame was closed with an empty ZCRCE. No more of it
    // went out than the 16 KB pieces that had reached the receiver when it
    // asked, and those sent while its request was on the way: what was
    // queued when the request was seen is dropped. (A damaged header could
    // have been anything: what was queued then still goes out.)
    if (!c.atEnd) {
      EXPECT_EQ(runs[0].subpackets.back().end, ZCRCE);
      EXPECT_TRUE(runs[0].subpackets.back().data.empty());
      size_t interrupted = 0;
      for (const WireFrame& subpacket : runs[0].subpackets) interrupted += subpacket.data.size();
      constexpr size_t kPiece = 16384;
      const size_t reached =
          (static_cast<size_t>(c.resends[0].when) + kPiece - 1) / kPiece * kPiece;
      const size_t late = static_cast<size_t>(c.lag) + (c.damagedBefore || c.lost ? 1 : 0);
      EXPECT_LE(interrupted, reached + late * kPiece);
    }

    // After the last request the length only grows, back to the full 1024,
    // across the frames the receiver's confirmations start.
    size_t previous = 0;
    std::vector<WireFrame> last;
    for (size_t i = c.atEnd ? 1 : next; i < runs.size(); ++i)
      for (const WireFrame& subpacket : runs[i].subpackets)
        if (!subpacket.data.empty()) last.push_back(subpacket);  // not a frame's empty close
    for (size_t i = 0; i + 1 < last.size(); ++i) {
      EXPECT_GE(last[i].data.size(), previous) << i;
      previous = last[i].data.size();
    }
    EXPECT_EQ(previous, 1024u);
  }
}

struct BufferCase {
  uint16_t buffer;
  int size;
};

TEST_F(ZmodemSenderTest, FullReceiverBufferWaitsForAck) {
  const BufferCase cases[] = {{2048, 5000}, {512, 2000}, {1536, 5000}};
  for (const BufferCase& c : cases) {
    SCOPED_TRACE(c.buffer);
    std::string content = Content(c.size);
    ScriptedReceiver receiver;
    receiver.bufferSize = c.buffer;
    Send(receiver, Put("BUFFER.BIN", content));

    EXPECT_TRUE(SameBytes(receiver.file, content));
    EXPECT_EQ(receiver.sentWhileAwaitingAck, 0);
    EXPECT_EQ(StatusWords(status.note), "Transfer complete");
    // Every frame stops at a full buffer with ZCRCW, or ends the file.
    std::vector<DataRun> runs = DataRuns(receiver.frames);
    ASSERT_FALSE(runs.empty());
    for (const DataRun& run : runs) {
      SCOPED_TRACE(run.position);
      size_t inFrame = 0;
      for (const WireFrame& subpacket : run.subpackets) {
        inFrame += subpacket.data.size();
        EXPECT_LE(inFrame, c.buffer);
        EXPECT_EQ(subpacket.end == ZCRCW, inFrame == c.buffer);
      }
      EXPECT_EQ(run.subpackets.back().end, &run == &runs.back() ? ZCRCE : ZCRCW);
    }
  }
}

struct GiveUpCase {
  const char* label;
  Moment moment;
  GiveUp how;
  uint16_t buffer;
};

TEST_F(ZmodemSenderTest, ReceiverThatGivesUpEndsTheTransferWithAnError) {
  const GiveUpCase cases[] = {
      {"closed before init", Moment::kInit, GiveUp::kClose, 0},
      {"cancelled at init", Moment::kInit, GiveUp::kCancel, 0},
      {"cancelled at the offer", Moment::kFileInfo, GiveUp::kCancel, 0},
      {"closed at the offer", Moment::kFileInfo, GiveUp::kClose, 0},
      {"cancelled in the data", Moment::kData, GiveUp::kCancel, 0},
      {"closed in the data", Moment::kData, GiveUp::kClose, 0},
      {"cancelled awaiting ZACK", Moment::kAwaitingAck, GiveUp::kCancel, 2048},
      {"closed awaiting ZACK", Moment::kAwaitingAck, GiveUp::kClose, 2048},
  };
  for (const GiveUpCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Larger than the first piece of the stream, which the receiver gives up
    // in the middle of.
    std::string content = Content(131072);
    ScriptedReceiver receiver;
    receiver.moment = c.moment;
    receiver.momentBytes = 2048;
    receiver.giveUp = c.how;
    receiver.bufferSize = c.buffer;
    uint64_t took = Send(receiver, Put("GIVEUP.BIN", content));

    EXPECT_LT(receiver.file.size(), content.size());
    EXPECT_FALSE(receiver.Sent(Frame::ZEOF));
    EXPECT_FALSE(receiver.Sent(Frame::ZFIN));
    EXPECT_NE(StatusWords(status.note), "Transfer complete");
    EXPECT_EQ(summary.filesFailed, 1);
    const char* why = c.how == GiveUp::kClose     ? "lost carrier"
                      : c.moment == Moment::kInit ? "no receiver answered"
                                                  : "transfer failed";
    EXPECT_EQ(summary.notes, std::vector<std::string>{why});
    // A closed link ends it at once rather than after the time-outs (the
    // clock is the test's, so this counts waits, not speed).
    if (c.how == GiveUp::kClose) {
      EXPECT_LT(took, 5000u);
    }
  }
}

// The user's stop reaches the sender through its observer, never through
// the keyboard: the data ends, the receiver gets the cancel, and the
// result says why.
TEST_F(ZmodemSenderTest, StopFromTheObserverCancelsTheUpload) {
  std::string content = Content(200000);
  ScriptedReceiver receiver;
  stopAfterProgress = 20;
  Send(receiver, Put("STOP.BIN", content));
  EXPECT_FALSE(receiver.Sent(Frame::ZEOF));
  EXPECT_FALSE(receiver.Sent(Frame::ZFIN));
  EXPECT_NE(receiver.decoder.loose.find(std::string(8, static_cast<char>(CAN))), std::string::npos);
  EXPECT_EQ(StatusWords(status.note), "Aborted from keyboard");
  EXPECT_LT(observer.lastSent, static_cast<int64_t>(content.size()));
  EXPECT_EQ(summary.notes, std::vector<std::string>{"aborted by Esc"});
}

}  // namespace
}  // namespace corvane
