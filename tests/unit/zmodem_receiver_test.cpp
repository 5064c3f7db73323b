// The receiver against a scripted sender: the sender's frames are built
// with the link's own senders, then fed to the receiver from memory while
// its answers are read from the other end of a socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "net/connection.h"
#include "net/telnet_transport.h"
#include "support/fake_clock.h"
#include "support/socket_peer.h"
#include "transfer/receiver.h"
#include "transfer/zmodem_link.h"

namespace corvane {
namespace {

std::string script;
size_t scripted = 0;

int ScriptReceive(uint8_t* buffer, int capacity) {
  if (scripted >= script.size()) return 0;
  int n =
      static_cast<int>(std::min<size_t>(static_cast<size_t>(capacity), script.size() - scripted));
  std::memcpy(buffer, script.data() + scripted, static_cast<size_t>(n));
  scripted += static_cast<size_t>(n);
  return n;
}

class ZmodemReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitialiseTransfers();
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    InstallConnection(std::make_unique<TelnetTransport>(pair[0]));
    char pattern[] = "/tmp/corvane-rx-XXXXXX";
    dir = mkdtemp(pattern);
    dir += "/downloads";
    mkdir(dir.c_str(), 0755);
  }
  void TearDown() override {
    SetLinkReceive(nullptr);
    CloseConnection();
    close(pair[1]);
    std::system(("rm -rf " + dir.substr(0, dir.size() - 10)).c_str());
  }

  // Frames as the sender would put them on the wire (CRC-32 binary).
  std::string Capture() { return DrainPeer(pair[1], 20); }
  std::string Hex(int type, int32_t position = 0) {
    zlink.socket = pair[0];
    StorePosition(position);
    SendHexHeader(type, zlink.txHeader);
    return Capture();
  }
  std::string Binary(int type, int32_t position, uint8_t f0 = 0) {
    zlink.socket = pair[0];
    zlink.sendCrc32 = true;
    StorePosition(position);
    if (f0) zlink.txHeader[3] = f0;
    SendBinaryHeader(zlink.txHeader, type);
    return Capture();
  }
  std::string Data(const std::string& bytes, uint8_t end) {
    zlink.socket = pair[0];
    zlink.sendCrc32 = true;
    SendDataSubpacket(reinterpret_cast<const uint8_t*>(bytes.data()),
                      static_cast<int32_t>(bytes.size()), end);
    return Capture();
  }
  std::string File(const std::string& name, const std::string& content) {
    std::string info =
        name + std::string(1, '\0') + std::to_string(content.size()) + " 15307547430";
    return Binary(ZFILE, 0, 3) + Data(info, ZCRCW);
  }
  std::string Finish() { return Hex(ZFIN) + "OO"; }
  // Subpackets of at most 1024 bytes, the last one ending the frame.
  std::string Stream(const std::string& bytes) {
    std::string frames;
    for (size_t at = 0; at < bytes.size(); at += 1024) {
      bool last = at + 1024 >= bytes.size();
      frames += Data(bytes.substr(at, 1024), last ? ZCRCE : ZCRCG);
    }
    return frames;
  }

  // Runs one receive batch on the script; returns what the receiver sent.
  std::string Receive(const std::string& frames, bool& ok) {
    script = frames;
    scripted = 0;
    SetLinkReceive(ScriptReceive);
    ZmodemReceive(ok, nullptr, nullptr, pair[0], 28800, ShortString(dir));
    return Capture();
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Put(const std::string& name, const std::string& content) {
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
  }
  bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

  FakeClock clock;
  int pair[2] = {-1, -1};
  std::string dir;
};

std::string Content(int size) {
  std::string text;
  for (int i = 0; i < size; ++i) text.push_back(static_cast<char>((i * 131 + 7) & 255));
  return text;
}

TEST_F(ZmodemReceiverTest, NewFileResumedFileAndCompleteFile) {
  std::string content = Content(3000);
  bool ok = false;
  std::string frames =
      File("NEW.BIN", content) + Binary(ZDATA, 0) + Stream(content) + Binary(ZEOF, 3000) + Finish();
  std::string sent = Receive(frames, ok);
  EXPECT_TRUE(ok) << transferStatus.statusMessage.str();
  EXPECT_EQ(Read("NEW.BIN"), content);
  EXPECT_NE(sent.find("**\x18"
                      "B0100000027fed4"),
            std::string::npos);
  struct stat info {};
  stat((dir + "/NEW.BIN").c_str(), &info);
  EXPECT_EQ(info.st_mtime, 1797181208);

  // A partial file is asked for from its end.
  Put("PART.BIN", content.substr(0, 1000));
  frames = File("PART.BIN", content) + Binary(ZDATA, 1000) + Stream(content.substr(1000)) +
           Binary(ZEOF, 3000) + Finish();
  sent = Receive(frames, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read("PART.BIN"), content);
  EXPECT_NE(sent.find(Hex(ZRPOS, 1000).substr(0, 14)), std::string::npos);

  // A complete file is refused with ZSKIP and left alone.
  frames = File("NEW.BIN", content) + Hex(ZFIN) + "OO";
  sent = Receive(frames, ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(sent.find("**\x18"
                      "B05"),
            std::string::npos);
  EXPECT_EQ(Read("NEW.BIN"), content);
}

TEST_F(ZmodemReceiverTest, NamesNeverLeaveTheDownloadDirectory) {
  const char* names[] = {"../evil.bin", "/tmp/evil.bin", "C:\\x\\evil.bin", "a/../../evil.bin"};
  for (const char* name : names) {
    bool ok = false;
    std::string frames =
        File(name, "bad") + Binary(ZDATA, 0) + Data("bad", ZCRCE) + Binary(ZEOF, 3) + Finish();
    Receive(frames, ok);
    EXPECT_TRUE(ok) << name;
    EXPECT_EQ(Read("evil.bin"), "bad") << name;
    unlink((dir + "/evil.bin").c_str());
  }
  EXPECT_FALSE(Exists(dir + "/../evil.bin"));
  for (const char* name : {"..", ".", "", "dir/"}) {
    bool ok = false;
    std::string frames = File(name, "x") + Hex(ZFIN) + "OO";
    Receive(frames, ok);
    EXPECT_TRUE(ok) << name;
  }
}

TEST_F(ZmodemReceiverTest, CommandIsAcknowledgedButNeverRun) {
  std::string marker = dir + "/ran";
  bool ok = false;
  std::string frames = Binary(ZCOMMAND, 0) + Data("touch " + marker, ZCRCW) + Hex(ZFIN) + "OO";
  std::string sent = Receive(frames, ok);
  EXPECT_TRUE(ok);
  EXPECT_NE(sent.find("**\x18"
                      "B0f"),
            std::string::npos);  // ZCOMPL
  EXPECT_FALSE(Exists(marker));
}

TEST_F(ZmodemReceiverTest, OverlongSubpacketIsRefusedAndRetried) {
  std::string content = Content(3000);
  bool ok = false;
  // 2000 bytes in one subpacket: refused, a new position request, then the
  // sender does it right.
  std::string frames = File("LONG.BIN", content) + Binary(ZDATA, 0) +
                       Data(content.substr(0, 2000), ZCRCG) + Binary(ZDATA, 0) + Stream(content) +
                       Binary(ZEOF, 3000) + Finish();
  std::string sent = Receive(frames, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Read("LONG.BIN"), content);
  EXPECT_EQ(transferStatus.errorCount, 1);  // the one refused subpacket
}

TEST_F(ZmodemReceiverTest, CancelledOrCutTransferKeepsThePartialFile) {
  std::string content = Content(2048);
  bool ok = true;
  std::string frames = File("CUT.BIN", content) + Binary(ZDATA, 0) +
                       Data(content.substr(0, 1024), ZCRCG) + std::string(5, '\x18');
  Receive(frames, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Read("CUT.BIN"), content.substr(0, 1024));

  ok = true;
  Receive(File("CUT2.BIN", content) + Binary(ZDATA, 0) + Data(content.substr(0, 1024), ZCRCG), ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(Read("CUT2.BIN"), content.substr(0, 1024));
}

}  // namespace
}  // namespace corvane
