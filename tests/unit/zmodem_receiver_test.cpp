// The receiver against a scripted sender: the sender's frames are built
// with the link's own encoders (255 doubled, as telnet sends it), then fed
// to the receiver through the telnet layer from memory while its answers
// are kept.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "net/telnet.h"
#include "net/telnet_codec.h"
#include "screen/keyboard.h"
#include "support/fake_clock.h"
#include "support/file_size_limit.h"
#include "support/key_observer.h"
#include "support/scripted_keys.h"
#include "transfer/download_folder.h"
#include "transfer/receiver.h"
#include "transfer/transfer_summary.h"
#include "transfer/transfer_window.h"
#include "transfer/zmodem_link.h"

namespace corvane {
namespace {

// The date the scripted sender announces for its files (octal 15307547430).
constexpr time_t kSenderDate = 1797181208;

// What the sender does once its script is over. The echoes are the board's
// terminal back in its ordinary mode once the sender is gone: it returns
// what we send, as it is or with control characters shown as ^X.
// kHangUp is silence for five seconds, then the line closes.
enum class After { kClose, kSilence, kFlood, kEchoRaw, kEchoShown, kHangUp };

// The scripted sender's side of the connection: its bytes as the telnet
// layer hands them on, and what the receiver sends, kept.
class SenderScript : public LinkPort {
 public:
  TelnetSession telnet;
  std::string script;
  size_t scripted = 0;
  // Where one receive of the script stops, as a pause between two packets
  // on the wire would make it stop.
  size_t scriptBreak = std::string::npos;
  After end = After::kClose;
  std::string flood = "x";
  size_t floodPiece = 65536;
  std::string sent;

  int Receive(uint8_t* buffer, int capacity) override {
    if (scripted >= script.size()) {
      if (end == After::kEchoRaw || end == After::kEchoShown) {
        if (echo_.empty()) return -1;
        const size_t n = std::min<size_t>(static_cast<size_t>(capacity), echo_.size());
        std::memcpy(buffer, echo_.data(), n);
        echo_.erase(0, n);
        return static_cast<int>(n);
      }
      if (end == After::kSilence) return -1;
      if (end == After::kHangUp) {
        if (scriptEndMillis_ == 0) scriptEndMillis_ = CurrentClock().MonotonicMillis();
        if (CurrentClock().MonotonicMillis() - scriptEndMillis_ < 5000) return -1;
        closed_ = true;
        return 0;
      }
      if (end == After::kClose) {
        closed_ = true;
        return 0;
      }
      // Junk without a pad or a cancel in it (unless told otherwise), a
      // receive of it every 10 ms.
      const int n = std::min<int>(capacity, static_cast<int>(floodPiece));
      for (int i = 0; i < n; ++i)
        buffer[i] = static_cast<uint8_t>(flood[flooded_++ % flood.size()]);
      static_cast<FakeClock&>(CurrentClock()).Advance(10);
      return n;
    }
    const size_t stop =
        scripted < scriptBreak ? std::min(script.size(), scriptBreak) : script.size();
    const size_t n = std::min<size_t>(static_cast<size_t>(capacity), stop - scripted);
    std::memcpy(buffer, script.data() + scripted, n);
    scripted += n;
    std::string replies;
    const size_t data = telnet.Receive(buffer, n, TelnetNulRule::kDropStuffedOnly, replies);
    return data == 0 ? -1 : static_cast<int>(data);
  }
  void WaitForInput(int millis) override { CurrentClock().SleepMillis(millis); }
  bool Send(const uint8_t* bytes, size_t count) override {
    AppendTelnetData(sent, std::string_view(reinterpret_cast<const char*>(bytes), count));
    if (scripted >= script.size()) Echo(bytes, count);
    return !closed_;
  }
  bool Connected() const override { return !closed_; }

 private:
  // A terminal's echo: CR and LF as a line end, XON taken as flow control,
  // other control characters as they are or shown as ^X.
  void Echo(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const uint8_t c = bytes[i];
      if (end == After::kEchoRaw) {
        echo_.push_back(static_cast<char>(c));
      } else if (c == '\r' || c == '\n') {
        echo_ += "\r\n";
      } else if (c == 0x11) {
      } else if (c < 32) {
        echo_ += {'^', static_cast<char>(c + 64)};
      } else {
        echo_.push_back(static_cast<char>(c));
      }
    }
  }

  bool closed_ = false;
  size_t flooded_ = 0;
  std::string echo_;
  uint64_t scriptEndMillis_ = 0;
};

// A sender that goes in stages, as a real one waits for the receiver's
// answers: each stage's bytes come (each stage in receives of its own) once
// the receiver has sent what the stage waits for, after the stage before.
// The fake time each stage began is kept.
class StagedSender : public LinkPort {
 public:
  TelnetSession telnet;
  struct Stage {
    std::string waitFor;
    std::string bytes;
  };
  std::vector<Stage> stages;
  std::vector<uint64_t> begun;
  std::string sent;

  int Receive(uint8_t* buffer, int capacity) override {
    if (stage_ >= stages.size()) return -1;  // the board stays, silent
    const Stage& stage = stages[stage_];
    if (taken_ == 0) {
      if (!stage.waitFor.empty() && sent.find(stage.waitFor, sentBefore_) == std::string::npos)
        return -1;
      begun.push_back(CurrentClock().MonotonicMillis());
    }
    const size_t n = std::min<size_t>(static_cast<size_t>(capacity), stage.bytes.size() - taken_);
    std::memcpy(buffer, stage.bytes.data() + taken_, n);
    taken_ += n;
    if (taken_ == stage.bytes.size()) {
      ++stage_;
      taken_ = 0;
      sentBefore_ = sent.size();
    }
    std::string replies;
    const size_t data = telnet.Receive(buffer, n, TelnetNulRule::kDropStuffedOnly, replies);
    return data == 0 ? -1 : static_cast<int>(data);
  }
  void WaitForInput(int millis) override { CurrentClock().SleepMillis(millis); }
  bool Send(const uint8_t* bytes, size_t count) override {
    AppendTelnetData(sent, std::string_view(reinterpret_cast<const char*>(bytes), count));
    return true;
  }
  bool Connected() const override { return true; }

 private:
  size_t stage_ = 0;
  size_t taken_ = 0;
  size_t sentBefore_ = 0;
};

class ZmodemReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvane-rx-XXXXXX";
    root = mkdtemp(pattern);
    dir = root + "/downloads";
    mkdir(dir.c_str(), 0755);
    // The program's current directory, which no download may touch.
    mkdir((root + "/cwd").c_str(), 0755);
    char here[4096];
    oldCwd = getcwd(here, sizeof here);
    ASSERT_EQ(chdir((root + "/cwd").c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(std::system(("rmdir " + root + "/cwd").c_str()), 0) << "a file landed in the cwd";
    EXPECT_EQ(chdir(oldCwd.c_str()), 0);
    std::system(("rm -rf " + root).c_str());
  }

  // Frames as the sender would put them on the wire (CRC-32 binary).
  static std::string OnTheWire(const std::string& frame) {
    std::string wire;
    AppendTelnetData(wire, frame);
    return wire;
  }
  std::string Hex(Frame type, int64_t position = 0) {
    std::string frame;
    EncodeHexHeader(Header::At(type, position), frame);
    return OnTheWire(frame);
  }
  std::string Binary(Frame type, int64_t position, uint8_t f0 = 0) {
    Header header = Header::At(type, position);
    if (f0) header.bytes[3] = f0;
    std::string frame;
    EncodeBinaryHeader(header, true, escaper, frame);
    return OnTheWire(frame);
  }
  std::string Data(const std::string& bytes, Packet end) {
    std::string frame;
    EncodeSubpacket(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), end, true,
                    escaper, frame);
    return OnTheWire(frame);
  }
  std::string File(const std::string& name, const std::string& content,
                   const std::string& date = "15307547430") {
    std::string info = name + std::string(1, '\0') + std::to_string(content.size());
    if (!date.empty()) info += " " + date;
    return Binary(Frame::ZFILE, 0, 3) + Data(info, Packet::ZCRCW);
  }
  // The whole of one file from the given position on.
  std::string Body(const std::string& content, int32_t from = 0) {
    int32_t size = static_cast<int32_t>(content.size());
    return Binary(Frame::ZDATA, from) + Stream(content.substr(static_cast<size_t>(from))) +
           Binary(Frame::ZEOF, size);
  }
  std::string Finish() { return Hex(Frame::ZFIN) + "OO"; }
  // Subpackets of at most 1024 bytes, the last one ending the frame.
  std::string Stream(const std::string& bytes) {
    std::string frames;
    for (size_t at = 0; at < bytes.size(); at += 1024) {
      bool last = at + 1024 >= bytes.size();
      frames += Data(bytes.substr(at, 1024), last ? Packet::ZCRCE : Packet::ZCRCG);
    }
    return frames;
  }

  // Runs one receive batch on the script; returns what the receiver sent.
  std::string Receive(const std::string& frames, bool& ok) { return ReceiveInto(dir, frames, ok); }
  std::string ReceiveInto(const std::string& folder, const std::string& frames, bool& ok,
                          size_t breakAt = std::string::npos) {
    SenderScript port;
    port.script = frames;
    port.scriptBreak = breakAt;
    port.end = scriptEnd;
    port.flood = scriptFlood;
    port.floodPiece = scriptFloodPiece;
    KeyObserver observer;
    Receiver receiver(port, observer, 28800, folder, policy);
    ok = receiver.Run();
    status = receiver.Status();
    summary = receiver.Summary();
    unread = receiver.link().TakeUnread();
    return port.sent;
  }
  std::string Read(const std::string& name) { return ReadPath(dir + "/" + name); }
  std::string ReadPath(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Put(const std::string& name, const std::string& content, time_t date = 0) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    if (date != 0) {
      timespec times[2] = {{date, 0}, {date, 0}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
  }
  time_t DateOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtime;
  }
  bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
  std::string Status() { return StatusWords(status.note); }

  FakeClock clock;
  Escaper escaper;
  RetryPolicy policy;
  After scriptEnd = After::kClose;
  std::string scriptFlood = "x";
  size_t scriptFloodPiece = 65536;
  // What the last batch ended with.
  TransferStatus status;
  TransferSummary summary;
  std::string unread;
  std::string root;
  std::string dir;
  std::string oldCwd;
};

constexpr const char* kSkipHeader =
    "**\x18"
    "B05";

std::string Content(int size) {
  std::string text;
  for (int i = 0; i < size; ++i) text.push_back(static_cast<char>((i * 131 + 7) & 255));
  return text;
}

TEST_F(ZmodemReceiverTest, NewFileResumedFileAndCompleteFile) {
  std::string content = Content(3000);
  bool ok = false;
  std::string frames = File("NEW.BIN", content) + Binary(Frame::ZDATA, 0) + Stream(content) +
                       Binary(Frame::ZEOF, 3000) + Finish();
  std::string sent = Receive(frames, ok);
  EXPECT_TRUE(ok) << StatusWords(status.note);
  EXPECT_EQ(Read("NEW.BIN"), content);
  EXPECT_NE(sent.find("**\x18"
                      "B0100000027fed4"),
            std::string::npos);
  struct stat info {};
  stat((dir + "/NEW.BIN").c_str(), &info);
  EXPECT_EQ(info.st_mtime, 1797181208);

  EXPECT_EQ(Status(), "Transfer complete");

  // A partial file of the same date is asked for from its end.
  Put("PART.BIN", content.substr(0, 1000), kSenderDate);
  frames = File("PART.BIN", content) + Binary(Frame::ZDATA, 1000) + Stream(content.substr(1000)) +
           Binary(Frame::ZEOF, 3000) + Finish();
  sent = Receive(frames, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read("PART.BIN"), content);
  EXPECT_NE(sent.find(Hex(Frame::ZRPOS, 1000).substr(0, 14)), std::string::npos);

  // A complete file is refused with ZSKIP and left alone.
  frames = File("NEW.BIN", content) + Hex(Frame::ZFIN) + "OO";
  sent = Receive(frames, ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(sent.find(kSkipHeader), std::string::npos);
  EXPECT_EQ(Read("NEW.BIN"), content);
  EXPECT_EQ(Status(), "File is already complete");
  EXPECT_EQ(SummaryLine(summary), "Download: 0 received, 1 skipped (skipped: already complete)");
}

TEST_F(ZmodemReceiverTest, TheBoardsTextAfterTheBatchIsLeftForTheTerminal) {
  // What follows the sender's ZFIN on the wire, and how many ZFINs of ours
  // that calls for: the "OO" ends the batch, anything else is the board's
  // text, left unread for the terminal, with no second ZFIN into the board;
  // a repeated ZFIN from the sender is answered again.
  const std::string text = "AFTER-ZM rc=0\r\n";
  struct Case {
    const char* name;
    std::string after;
    int zfins;
    bool together = false;  // in the same receive as the sender's ZFIN
  } cases[] = {
      {"over and out", "OO" + text, 1},
      {"one O", "O" + text, 1},
      {"no OO", text, 1},
      {"no OO, the text with the ZFIN", text, 1, true},
      // The server's Data Mark when the sender's output is flushed.
      {"a telnet command before the text", "\xff\xf2" + text, 1},
      {"the sender's ZFIN again", Hex(Frame::ZFIN) + "OO" + text, 2},
  };
  const std::string zfin = Hex(Frame::ZFIN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = false;
    const std::string frames = File("NEW.BIN", "abc") + Body("abc") + zfin;
    std::string sent =
        ReceiveInto(dir, frames + c.after, ok, c.together ? std::string::npos : frames.size());
    EXPECT_TRUE(ok);
    EXPECT_EQ(Read("NEW.BIN"), "abc");
    EXPECT_EQ(unread, text);
    int count = 0;
    for (size_t at = sent.find(zfin); at != std::string::npos; at = sent.find(zfin, at + 1))
      ++count;
    EXPECT_EQ(count, c.zfins);
    unlink((dir + "/NEW.BIN").c_str());
  }
}

TEST_F(ZmodemReceiverTest, ASecondSessionRightBehindTheFirstIsAnsweredAtOnce) {
  // The board runs its sender again the moment the first one is gone: the
  // new sender's "rz" and ZRQINIT come right after the first batch's end,
  // in the same receive or the next, with or without the first sender's
  // "OO". Our ZRINIT goes out at once (a sender asks again only after ten
  // seconds), and the second batch arrives in the same window.
  const std::string start = "rz\r" + Hex(Frame::ZRQINIT);
  const std::string first = File("ONE.BIN", "one") + Body("one") + Hex(Frame::ZFIN);
  struct Case {
    const char* name;
    std::vector<std::string> stages;  // before the second sender waits for our ZRINIT
  } cases[] = {
      {"OO and the start in one receive", {first + "OO" + start}},
      {"the start in the next receive", {first + "OO", start}},
      {"no OO, the start in the next receive", {first, start}},
      {"no OO, the start in the same receive", {first + start}},
      {"no OO and no rz", {first + Hex(Frame::ZRQINIT)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StagedSender port;
    for (const std::string& bytes : c.stages) port.stages.push_back({"", bytes});
    // Our ZRINIT's first bytes: the second sender goes on once it has them.
    port.stages.push_back(
        {Hex(Frame::ZRINIT).substr(0, 6), File("TWO.BIN", "two") + Body("two") + Finish()});
    KeyObserver observer;
    Receiver receiver(port, observer, 28800, dir);
    EXPECT_TRUE(receiver.Run()) << StatusWords(receiver.Status().note);
    ASSERT_EQ(port.begun.size(), port.stages.size());
    // From the moment the second sender's start was there to our answer.
    EXPECT_LT(port.begun.back() - port.begun[port.begun.size() - 2], 100u);
    EXPECT_EQ(Read("ONE.BIN"), "one");
    EXPECT_EQ(Read("TWO.BIN"), "two");
    EXPECT_EQ(receiver.Summary().filesDone, 2);
    EXPECT_EQ(StatusWords(receiver.Status().note), "Transfer complete");
    unlink((dir + "/ONE.BIN").c_str());
    unlink((dir + "/TWO.BIN").c_str());
  }
}

TEST_F(ZmodemReceiverTest, NamesNeverLeaveTheDownloadDirectory) {
  const char* names[] = {"../evil.bin", "/tmp/evil.bin", "C:\\x\\evil.bin", "a/../../evil.bin"};
  for (const char* name : names) {
    bool ok = false;
    std::string frames = File(name, "bad") + Binary(Frame::ZDATA, 0) + Data("bad", Packet::ZCRCE) +
                         Binary(Frame::ZEOF, 3) + Finish();
    Receive(frames, ok);
    EXPECT_TRUE(ok) << name;
    EXPECT_EQ(Read("evil.bin"), "bad") << name;
    unlink((dir + "/evil.bin").c_str());
  }
  EXPECT_FALSE(Exists(dir + "/../evil.bin"));
  // A refused name is skipped, the batch goes on, and the caller hears of it.
  for (const char* name : {"..", ".", "", "dir/"}) {
    bool ok = true;
    std::string frames = File(name, "x") + File("after.bin", "good") + Body("good") + Finish();
    std::string sent = Receive(frames, ok);
    EXPECT_FALSE(ok) << name;
    EXPECT_NE(sent.find(kSkipHeader), std::string::npos) << name;
    EXPECT_EQ(Status(), "Refused file name: skipped") << name;
    EXPECT_EQ(Read("after.bin"), "good") << name;
    EXPECT_EQ(summary.filesFailed, 1) << name;
    EXPECT_EQ(summary.filesDone, 1) << name;
    unlink((dir + "/after.bin").c_str());
  }
}

TEST_F(ZmodemReceiverTest, LongNamesAreShortenedAndNeverCollide) {
  // Two names too long for the file system that differ only near their end,
  // and a UTF-8 name: each file under a name of its own, data intact, and a
  // second download of the first is recognised as complete.
  std::string one = std::string(300, 'n') + "1.txt", two = std::string(300, 'n') + "2.txt";
  std::string utf8 =
      "Gr\xc3\xbc\xc3\x9f"
      "e.txt";
  bool ok = false;
  Receive(File(one, "first") + Body("first") + File(two, "second") + Body("second") +
              File(utf8, "third") + Body("third") + Finish(),
          ok);
  EXPECT_TRUE(ok) << Status();
  EXPECT_EQ(Read(FittedName(one, 255)), "first");
  EXPECT_EQ(Read(FittedName(two, 255)), "second");
  EXPECT_EQ(Read(utf8), "third");
  EXPECT_EQ(DateOf(dir + "/" + FittedName(one, 255)), kSenderDate);
  Receive(File(one, "first") + Finish(), ok);
  EXPECT_EQ(Status(), "File is already complete");
}

TEST_F(ZmodemReceiverTest, CommandIsAcknowledgedButNeverRun) {
  std::string marker = dir + "/ran";
  bool ok = false;
  std::string frames =
      Binary(Frame::ZCOMMAND, 0) + Data("touch " + marker, Packet::ZCRCW) + Hex(Frame::ZFIN) + "OO";
  std::string sent = Receive(frames, ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(sent.find("**\x18"
                      "B0f"),
            std::string::npos);  // ZCOMPL
  EXPECT_FALSE(Exists(marker));
}

TEST_F(ZmodemReceiverTest, SubpacketsUpTo8KBAreTakenLongerOnesRetried) {
  std::string content = Content(20000);
  struct Case {
    size_t first;  // the length of the first subpacket
    int errors;
  } cases[] = {{1025, 0}, {8192, 0}, {8193, 1}, {20000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    bool ok = false;
    // The first subpacket as the sender sent it; a refused one brings a new
    // position request, answered with 1 KB subpackets.
    std::string frames = File("LONG.BIN", content) + Binary(Frame::ZDATA, 0) +
                         Data(content.substr(0, c.first), Packet::ZCRCG);
    if (c.errors == 0) {
      frames += Stream(content.substr(c.first));
    } else {
      frames += Binary(Frame::ZDATA, 0) + Stream(content);
    }
    frames += Binary(Frame::ZEOF, 20000) + Finish();
    Receive(frames, ok);
    EXPECT_TRUE(ok) << Status();
    EXPECT_EQ(Read("LONG.BIN"), content);
    EXPECT_EQ(status.errorCount, c.errors);
    unlink((dir + "/LONG.BIN").c_str());
  }
}

TEST_F(ZmodemReceiverTest, CancelledOrCutTransferKeepsThePartialFile) {
  std::string content = Content(2048);
  bool ok = true;
  std::string frames = File("CUT.BIN", content) + Binary(Frame::ZDATA, 0) +
                       Data(content.substr(0, 1024), Packet::ZCRCG) + std::string(5, '\x18');
  Receive(frames, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Read("CUT.BIN"), content.substr(0, 1024));
  // The part carries the sender's date, so the next try knows it.
  EXPECT_EQ(DateOf(dir + "/CUT.BIN"), kSenderDate);
  EXPECT_EQ(summary.filesFailed, 1);
  EXPECT_NE(Status(), "Transfer complete");

  std::string sent = Receive(File("CUT.BIN", content) + Body(content, 1024) + Finish(), ok);
  EXPECT_TRUE(ok) << Status();
  EXPECT_NE(sent.find(Hex(Frame::ZRPOS, 1024).substr(0, 14)), std::string::npos);
  EXPECT_EQ(Read("CUT.BIN"), content);
  EXPECT_EQ(DateOf(dir + "/CUT.BIN"), kSenderDate);

  // Esc on the keyboard ends it the same way and says so.
  {
    ScriptedKeys keys;
    keys.Push(27);
    ok = true;
    Receive(File("ESC.BIN", content) + Binary(Frame::ZDATA, 0) + Stream(content), ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(Status(), "Aborted by Esc");
    EXPECT_NE(SummaryLine(summary).find("aborted by Esc"), std::string::npos);
  }

  ok = true;
  Receive(File("CUT2.BIN", content) + Binary(Frame::ZDATA, 0) +
              Data(content.substr(0, 1024), Packet::ZCRCG),
          ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Read("CUT2.BIN"), content.substr(0, 1024));
}

TEST_F(ZmodemReceiverTest, SameNameIsResumedOrSkippedOnlyForTheSameFile) {
  enum Expect { kSkip, kResume, kNewName };
  struct Case {
    const char* name;
    int localSize;
    bool localHasSenderDate;
    const char* announcedDate;
    Expect expect;
    const char* newName;
  } cases[] = {
      {"LIST.TXT", 3000, true, "15307547430", kSkip, ""},
      {"LIST.TXT", 1000, true, "15307547430", kResume, ""},
      {"LIST.TXT", 5000, true, "15307547430", kNewName, "LIST.1.TXT"},
      {"LIST.TXT", 3000, false, "15307547430", kNewName, "LIST.1.TXT"},
      {"LIST.TXT", 1000, false, "15307547430", kNewName, "LIST.1.TXT"},
      {"LIST.TXT", 5000, false, "15307547430", kNewName, "LIST.1.TXT"},
      // Hidden names are looked up like any other.
      {".profile", 3000, true, "15307547430", kSkip, ""},
      {".profile", 1000, true, "15307547430", kResume, ""},
      {".profile", 5000, true, "15307547430", kNewName, ".profile.1"},
      {".profile", 1000, false, "15307547430", kNewName, ".profile.1"},
      // A sender without a date (0 or no field) never names the same file:
      // whatever is there is kept, the download gets a name of its own.
      {"NODATE.BIN", 3000, false, "", kNewName, "NODATE.1.BIN"},
      {"NODATE.BIN", 1000, false, "0", kNewName, "NODATE.1.BIN"},
      {"NODATE.BIN", 5000, false, "", kNewName, "NODATE.1.BIN"},
      {"NODATE.BIN", 3000, true, "0", kNewName, "NODATE.1.BIN"},
  };
  std::string content = Content(3000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.localSize) +
                 (c.localHasSenderDate ? " same date" : " other date"));
    // The resumable part is a true start of the file; anything else is
    // someone else's file.
    std::string local = c.expect == kResume ? content.substr(0, static_cast<size_t>(c.localSize))
                                            : std::string(static_cast<size_t>(c.localSize), 'z');
    Put(c.name, local, c.localHasSenderDate ? kSenderDate : kSenderDate - 3600);
    std::string frames = File(c.name, content, c.announcedDate);
    if (c.expect == kResume) frames += Body(content, c.localSize);
    if (c.expect == kNewName) frames += Body(content);
    bool ok = false;
    std::string sent = Receive(frames + Finish(), ok);
    EXPECT_TRUE(ok);
    switch (c.expect) {
      case kSkip:
        EXPECT_NE(sent.find(kSkipHeader), std::string::npos);
        EXPECT_EQ(Read(c.name), local);
        EXPECT_EQ(Status(), "File is already complete");
        break;
      case kResume:
        EXPECT_NE(sent.find(Hex(Frame::ZRPOS, c.localSize).substr(0, 14)), std::string::npos);
        EXPECT_EQ(Read(c.name), content);
        EXPECT_EQ(Status(), "Transfer complete");
        EXPECT_TRUE(summary.clean);
        break;
      case kNewName:
        EXPECT_EQ(Read(c.name), local);
        EXPECT_EQ(Read(c.newName), content);
        EXPECT_EQ(Status(), std::string("Saved as ") + c.newName);
        EXPECT_EQ(status.fileMode, 3);
        // What moved, then where it went.
        const std::string line = SummaryLine(summary);
        EXPECT_TRUE(line.starts_with("Download: 1 received, 3000 bytes in ")) << line;
        EXPECT_TRUE(line.ends_with(std::string("(saved as ") + c.newName + ")")) << line;
        unlink((dir + "/" + c.newName).c_str());
        break;
    }
    unlink((dir + "/" + c.name).c_str());
  }

  // Every numbered name already taken in turn: the next free one.
  Put("LIST.TXT", "mine");
  Put("LIST.1.TXT", "mine too");
  mkdir((dir + "/LIST.2.TXT").c_str(), 0755);
  bool ok = false;
  Receive(File("LIST.TXT", content) + Body(content) + Finish(), ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read("LIST.TXT"), "mine");
  EXPECT_EQ(Read("LIST.1.TXT"), "mine too");
  EXPECT_EQ(Read("LIST.3.TXT"), content);
}

TEST_F(ZmodemReceiverTest, DatelessSenderNeverResumesOrCompletesTheUsersFile) {
  // The user's notes.txt and a sender that gives no date for its notes.txt
  // (zmodem.js sends 0): neither a longer nor an equal offer is the same
  // file; the user's file stays as it was and the download gets a new name.
  const std::string mine = "my own notes\n" + std::string(1287, 'm');
  ASSERT_EQ(mine.size(), 1300u);
  const time_t myDate = kSenderDate - 86400;
  struct Case {
    const char* name;
    const char* date;
    size_t size;
  } cases[] = {{"date 0, 5000 bytes", "0", 5000},
               {"no date field, 5000 bytes", "", 5000},
               {"date 0, equal size", "0", 1300},
               {"no date field, equal size", "", 1300},
               {"date 0, shorter", "0", 1000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put("notes.txt", mine, myDate);
    const std::string content = Content(static_cast<int>(c.size));
    bool ok = false;
    std::string sent = Receive(File("notes.txt", content, c.date) + Body(content) + Finish(), ok);
    EXPECT_TRUE(ok) << Status();
    EXPECT_EQ(Read("notes.txt"), mine);
    EXPECT_EQ(DateOf(dir + "/notes.txt"), myDate);
    EXPECT_EQ(Read("notes.1.txt"), content);
    EXPECT_EQ(sent.find(kSkipHeader), std::string::npos);
    EXPECT_NE(sent.find(Hex(Frame::ZRPOS, 0).substr(0, 14)), std::string::npos);
    EXPECT_EQ(Status(), "Saved as notes.1.txt");
    const std::string line = SummaryLine(summary);
    EXPECT_TRUE(line.starts_with("Download: 1 received, ")) << line;
    EXPECT_TRUE(line.ends_with("(saved as notes.1.txt)")) << line;
    unlink((dir + "/notes.1.txt").c_str());
  }

  // A cut download of a dateless file is no earlier part of it either: the
  // next try starts again from 0 beside it.
  const std::string content = Content(5000);
  bool ok = true;
  Receive(File("cut.bin", content, "0") + Binary(Frame::ZDATA, 0) +
              Data(content.substr(0, 1024), Packet::ZCRCG),
          ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Read("cut.bin"), content.substr(0, 1024));
  std::string sent = Receive(File("cut.bin", content, "0") + Body(content) + Finish(), ok);
  EXPECT_TRUE(ok) << Status();
  EXPECT_NE(sent.find(Hex(Frame::ZRPOS, 0).substr(0, 14)), std::string::npos);
  EXPECT_EQ(Read("cut.bin"), content.substr(0, 1024));
  EXPECT_EQ(Read("cut.1.bin"), content);
}

TEST_F(ZmodemReceiverTest, MissingDownloadFolderIsCreatedPrivate) {
  bool ok = false;
  std::string folder = root + "/new/deeper";
  ReceiveInto(folder, File(".bashrc", "echo hi") + Body("echo hi") + Finish(), ok);
  EXPECT_TRUE(ok) << Status();
  EXPECT_EQ(ReadPath(folder + "/.bashrc"), "echo hi");
  for (const std::string& made : {root + "/new", folder}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }

  // An empty setting is the default folder in the home directory, never the
  // current directory.
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", (root + "/home").c_str(), 1);
  ReceiveInto("", File(".profile", "PATH=x") + Body("PATH=x") + Finish(), ok);
  setenv("HOME", home.c_str(), 1);
  EXPECT_TRUE(ok) << Status();
  EXPECT_EQ(ReadPath(root + "/home/Downloads/.profile"), "PATH=x");
}

TEST_F(ZmodemReceiverTest, UncreatableFolderRefusesEveryFile) {
  Put("blocker", "a plain file where a folder should be");
  std::string folder = dir + "/blocker/sub";
  bool ok = true;
  std::string sent = ReceiveInto(
      folder, File(".bashrc", "x") + File(".profile", "y") + Hex(Frame::ZFIN) + "OO", ok);
  EXPECT_FALSE(ok);
  EXPECT_NE(sent.find(kSkipHeader), std::string::npos);
  EXPECT_EQ(Status(), "Cannot create " + folder + "/: Not a directory");
  EXPECT_EQ(summary.filesFailed, 2);
  EXPECT_EQ(SummaryLine(summary),
            "Download: 0 received, 2 failed (cannot create " + folder + "/: not a directory)");
  EXPECT_FALSE(Exists(dir + "/.bashrc"));
  EXPECT_FALSE(Exists(root + "/.bashrc"));
}

// A download folder whose disk fills up: a small tmpfs where mounting is
// allowed, else a file size limit, which fails the write the same way.
class FullDisk {
 public:
  explicit FullDisk(const std::string& folder) : folder_(folder) {
    mkdir(folder.c_str(), 0755);
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=8k") == 0;
    if (!mounted_) limit_.emplace(8192);
  }
  ~FullDisk() {
    if (mounted_) umount(folder_.c_str());
  }
  // What the user is told.
  std::string Reason() const { return mounted_ ? "Disk full" : "File too large"; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::optional<FileSizeLimit> limit_;
};

TEST_F(ZmodemReceiverTest, WriteErrorAtCloseFailsTheFileAndKeepsItsPart) {
  std::string folder = root + "/small";
  std::string content = Content(20000);  // all of it still buffered at the close
  bool ok = true;
  std::string reason;
  std::string line;
  std::string part;
  {
    FullDisk disk(folder);
    reason = disk.Reason();
    ReceiveInto(folder, File("BIG.BIN", content) + Body(content) + Finish(), ok);
    line = SummaryLine(summary);
    part = ReadPath(folder + "/BIG.BIN");
    EXPECT_EQ(DateOf(folder + "/BIG.BIN"), kSenderDate);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(Status(), reason);
  EXPECT_TRUE(line.starts_with("Download: 0 received, 1 failed, ")) << line;
  EXPECT_TRUE(line.ends_with(" (" + std::string(1, reason[0] + 32) + reason.substr(1) + ")"))
      << line;
  // What did reach the disk is a true start of the file, ready to resume.
  EXPECT_EQ(part.size(), 8192u);
  EXPECT_EQ(part, content.substr(0, part.size()));
}

TEST_F(ZmodemReceiverTest, HostileSendersEndWithinTheirBoundsAndSayWhy) {
  // A silent sender, and one that floods junk without a pad or a cancel,
  // each after 64 KB of good data; each ends in bounded time with its
  // reason, the good part kept.
  const std::string content = Content(1 << 20);
  const std::string good = content.substr(0, 65536);
  std::string frames = File("HOSTILE.BIN", content) + Binary(Frame::ZDATA, 0);
  for (size_t at = 0; at < good.size(); at += 8192)
    frames += Data(good.substr(at, 8192), Packet::ZCRCG);
  struct Case {
    After after;
    const char* reason;
    uint64_t boundMillis;
    std::string flood = "x";
    size_t floodPiece = 65536;
  } cases[] = {{After::kSilence, "sender stopped",
                61500},  // 60 s, then the cancel
                         // Ten seconds of junk, then the drain after the cancel, which a
                         // slow flood holds to its fifteen seconds.
               {After::kFlood, "garbage from the sender", 27000},
               // Our own headers over and over are no sign of a sender: 60 s
               // of them, then the drain.
               {After::kFlood, "sender stopped", 77000, Hex(Frame::ZRPOS, 65536), 2048}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    scriptEnd = c.after;
    scriptFlood = c.flood;
    scriptFloodPiece = c.floodPiece;
    const uint64_t start = clock.MonotonicMillis();
    bool ok = true;
    Receive(frames, ok);
    const uint64_t took = clock.MonotonicMillis() - start;
    EXPECT_FALSE(ok);
    EXPECT_LE(took, c.boundMillis);
    if (c.after == After::kSilence) {
      EXPECT_GE(took, 60000u);
    }
    EXPECT_TRUE(SummaryLine(summary).ends_with(std::string("(") + c.reason + ")"))
        << SummaryLine(summary);
    EXPECT_EQ(Read("HOSTILE.BIN"), good);
    unlink((dir + "/HOSTILE.BIN").c_str());
  }
}

TEST_F(ZmodemReceiverTest, TheReceiverKeepsTheLimitsItIsGiven) {
  // A silent sender and a junk flood, each after good data, under limits
  // far below the usual: each ends at its own limit, not the usual one.
  policy.senderSilenceMillis = 5000;
  policy.receiverErrors = RetryLimit{1};
  const std::string content = Content(65536);
  const std::string frames = File("LIMITS.BIN", content) + Binary(Frame::ZDATA, 0) +
                             Data(content.substr(0, 8192), Packet::ZCRCG);
  const struct {
    After after;
    const char* reason;
    uint64_t atLeast, atMost;
  } cases[] = {{After::kSilence, "sender stopped", 5000, 6500},
               // Two seconds of junk, then the drain after the cancel.
               {After::kFlood, "garbage from the sender", 1000, 19000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    scriptEnd = c.after;
    const uint64_t start = clock.MonotonicMillis();
    bool ok = true;
    Receive(frames, ok);
    const uint64_t took = clock.MonotonicMillis() - start;
    EXPECT_FALSE(ok);
    EXPECT_GE(took, c.atLeast);
    EXPECT_LE(took, c.atMost);
    EXPECT_TRUE(SummaryLine(summary).ends_with(std::string("(") + c.reason + ")"))
        << SummaryLine(summary);
    unlink((dir + "/LIMITS.BIN").c_str());
  }
}

TEST_F(ZmodemReceiverTest, ADeadSenderEndsTheTransferAndTheBoardsTextIsShown) {
  // The sender dies in the middle of a subpacket; the board's next line
  // follows. Then the board is silent, or its terminal echoes all we send
  // (our position requests are no sign of a sender): either way the
  // transfer ends once the sender has said nothing for 60 s, says why,
  // keeps the good part for a later resume, and leaves the board's line
  // (without the echoes) for the terminal. A board that hangs up instead
  // ends it at once, its line shown the same.
  const std::string content = Content(100000);
  const std::string good = content.substr(0, 24576);
  const std::string board = "\r\nBoard: done 1\r\n";
  std::string frames = File("DEAD.BIN", content) + Binary(Frame::ZDATA, 0) + Stream(good);
  frames.pop_back();  // the last subpacket's end: the stream goes on
  frames += Data(content.substr(24576, 8192), Packet::ZCRCG).substr(0, 3000) + board;
  struct Case {
    const char* name;
    After after;
    uint64_t leastMillis, mostMillis;
    const char* status;
    const char* note;
  } cases[] = {
      // 60 s, then the cancel.
      {"silent", After::kSilence, 60000, 62500, "Sender stopped", "sender stopped"},
      {"echoing as it is", After::kEchoRaw, 60000, 62500, "Sender stopped", "sender stopped"},
      {"echoing controls as ^X", After::kEchoShown, 60000, 62500, "Sender stopped",
       "sender stopped"},
      {"hanging up", After::kHangUp, 5000, 6000, "Lost carrier", "lost carrier"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scriptEnd = c.after;
    const uint64_t start = clock.MonotonicMillis();
    bool ok = true;
    Receive(frames, ok);
    const uint64_t took = clock.MonotonicMillis() - start;
    EXPECT_FALSE(ok);
    EXPECT_GE(took, c.leastMillis);
    EXPECT_LE(took, c.mostMillis);
    EXPECT_EQ(Status(), c.status);
    EXPECT_TRUE(SummaryLine(summary).ends_with(std::string("(") + c.note + ")"))
        << SummaryLine(summary);
    EXPECT_EQ(summary.filesFailed, 1);
    EXPECT_EQ(Read("DEAD.BIN"), good.substr(0, Read("DEAD.BIN").size()));
    EXPECT_GE(Read("DEAD.BIN").size(), 23552u);
    EXPECT_EQ(DateOf(dir + "/DEAD.BIN"), kSenderDate);
    EXPECT_EQ(unread, board);
    unlink((dir + "/DEAD.BIN").c_str());
  }
}

TEST_F(ZmodemReceiverTest, DataBeyondTheAnnouncedSizeStopsAboveTheFreeSpaceFloor) {
  // A disk of 66 MB keeps 64 MB free: a sender that announced 10 bytes gets
  // about 2 MB written, not the 4 MB it sends.
  std::string folder = root + "/floor";
  mkdir(folder.c_str(), 0755);
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=66m") != 0)
    GTEST_SKIP() << "no tmpfs to fill";
  const std::string block = Content(8192);
  std::string frames = File("SMALL.BIN", "0123456789") + Binary(Frame::ZDATA, 0);
  for (int i = 0; i < 512; ++i) frames += Data(block, Packet::ZCRCG);
  bool ok = true;
  ReceiveInto(folder, frames, ok);
  const std::string part = ReadPath(folder + "/SMALL.BIN");
  const std::string line = SummaryLine(summary);
  umount(folder.c_str());
  EXPECT_FALSE(ok);
  EXPECT_GT(part.size(), 1000000u);
  EXPECT_LT(part.size(), 2200000u);
  EXPECT_EQ(part.substr(0, 8192), block);
  EXPECT_NE(line.find("more data than announced"), std::string::npos) << line;
}

TEST(SafeReceivedName, ControlCharactersBecomeUnderscoresAndUtf8StaysWhole) {
  // C0 and C1 controls (CSI to many terminals, raw or as UTF-8) become "_",
  // one for each character; every valid UTF-8 character stays as it is,
  // even one whose continuation byte is in 0x80-0x9F; a stray byte of that
  // range is a C1 control and goes too, while other stray bytes (a name in
  // Latin-1) stay.
  struct Case {
    const char* note;
    std::string announced;
    std::string stored;
  } cases[] = {
      {"plain", "notes.txt", "notes.txt"},
      {"C0 escape", "a\x1b[2Jb.txt", "a_[2Jb.txt"},
      {"DEL", "a\x7fz", "a_z"},
      {"raw CSI", "a\x9b[Jz.txt", "a_[Jz.txt"},
      {"raw 0x80 and 0x9F", "\x80x\x9f", "_x_"},
      {"U+009B as UTF-8", "a\xc2\x9b[Jz.txt", "a_[Jz.txt"},
      {"U+0080 and U+009F", "\xc2\x80z\xc2\x9f", "_z_"},
      {"U+00A0 stays", "a\xc2\xa0z", "a\xc2\xa0z"},
      {"e acute", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"U+061B (D8 9B)", "a\xd8\x9bz", "a\xd8\x9bz"},
      {"U+201B (E2 80 9B)", "a\xe2\x80\x9bz", "a\xe2\x80\x9bz"},
      {"U+1F600", "\xf0\x9f\x98\x80.png", "\xf0\x9f\x98\x80.png"},
      {"Latin-1 e acute stays", "caf\xe9.txt", "caf\xe9.txt"},
      {"cut sequence", "a\xe2\x80", "a\xe2_"},
      {"cut sequence before ASCII", "\xe2\x9bz", "\xe2_z"},
      {"lone continuation after ASCII", "x\x9b", "x_"},
      {"overlong U+009B", "\xe0\x82\x9b", "\xe0__"},
      {"overlong two bytes", "\xc1\x9b", "\xc1_"},
      {"surrogate", "\xed\xa0\x80", "\xed\xa0_"},
      {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xf4___"},
      {"path", "dir/a\xc2\x9bz", "a_z"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeReceivedName(c.announced), c.stored) << c.note;
}

TEST_F(ZmodemReceiverTest, C1ControlsNeverReachTheNameOnDisk) {
  bool ok = false;
  Receive(File("raw\x9b[J.txt", "one") + Body("one") + File("utf\xc2\x9b[J.txt", "two") +
              Body("two") + File("\xd8\x9b\xe2\x80\x9b.txt", "three") + Body("three") + Finish(),
          ok);
  EXPECT_TRUE(ok) << Status();
  EXPECT_EQ(Read("raw_[J.txt"), "one");
  EXPECT_EQ(Read("utf_[J.txt"), "two");
  EXPECT_EQ(Read("\xd8\x9b\xe2\x80\x9b.txt"), "three");
  EXPECT_FALSE(Exists(dir + "/raw\x9b[J.txt"));
  EXPECT_FALSE(Exists(dir + "/utf\xc2\x9b[J.txt"));
}

TEST(NumberedName, GoesBeforeTheExtension) {
  struct Case {
    const char* name;
    int number;
    const char* numbered;
  } cases[] = {{"list.txt", 1, "list.1.txt"},
               {"archive.tar.gz", 2, "archive.tar.2.gz"},
               {"README", 1, "README.1"},
               {".bashrc", 1, ".bashrc.1"},
               {".config.old", 3, ".config.3.old"}};
  for (const Case& c : cases) EXPECT_EQ(NumberedName(c.name, c.number), c.numbered) << c.name;
  EXPECT_EQ(FileErrorText(ENOSPC), "Disk full");
}

}  // namespace
}  // namespace corvane
