// An ASCII upload puts the file on the line exactly as it is, in 2048-byte
// sends: no line-end translation, no doubling of 255, over telnet or not.
#include "transfer/ascii_upload.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/connection.h"
#include "util/session.h"

namespace corvane {
namespace {

// Every value from 0 to 255 in turn, so 255, CR and LF all occur.
std::string EveryByte(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 256);
  return bytes;
}

std::string WriteFile(const std::string& bytes) {
  std::string path = ::testing::TempDir() + "ascii_upload_" + std::to_string(bytes.size());
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The records the peer of a packet socket pair received, one per send call.
std::vector<std::string> Records(int fd) {
  std::vector<std::string> records;
  char buffer[4096];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    records.emplace_back(buffer, static_cast<size_t>(n));
  }
  return records;
}

struct Case {
  size_t size;
  std::vector<size_t> sends;
};

TEST(AsciiUploadTest, TelnetSocketGetsTheFileAsItIsIn2048ByteSends) {
  const Case cases[] = {
      {5000, {2048, 2048, 904}},
      {4096, {2048, 2048}},  // the empty read at the end sends nothing
      {1, {1}},
      {0, {}},
  };
  for (const Case& c : cases) {
    ResetSession();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    session.socket = fds[0];
    std::string bytes = EveryByte(c.size);
    AsciiUpload(ShortString(WriteFile(bytes).c_str()));

    std::vector<std::string> records = Records(fds[1]);
    std::vector<size_t> sizes;
    std::string joined;
    for (const std::string& record : records) {
      sizes.push_back(record.size());
      joined += record;
    }
    EXPECT_EQ(sizes, c.sends) << c.size << " bytes";
    EXPECT_EQ(joined, bytes) << c.size << " bytes";
    session.socket = 0;
    close(fds[0]);
    close(fds[1]);
  }
}

// A transport that is not telnet, keeping each send.
class RecordingTransport final : public Transport {
 public:
  explicit RecordingTransport(int fd) : fd_(fd) {}
  int Receive(uint8_t*, int) override { return -1; }
  bool Send(std::string_view data) override {
    sends.emplace_back(data);
    return true;
  }
  bool DataWaiting() override { return false; }
  int PollDescriptor() const override { return fd_; }
  void SendBreak() override {}
  void Resize(int, int) override {}
  void Close() override { close(fd_); }
  bool SpeaksTelnet() const override { return false; }

  std::vector<std::string> sends;

 private:
  int fd_;
};

TEST(AsciiUploadTest, OtherTransportsGetTheSameBytesThroughTheConnection) {
  ResetSession();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto owned = std::make_unique<RecordingTransport>(fds[0]);
  RecordingTransport* transport = owned.get();
  InstallConnection(std::move(owned));
  std::string bytes = EveryByte(3000);
  AsciiUpload(ShortString(WriteFile(bytes).c_str()));

  ASSERT_EQ(transport->sends.size(), 2u);
  EXPECT_EQ(transport->sends[0].size(), 2048u);
  EXPECT_EQ(transport->sends[0] + transport->sends[1], bytes);
  char probe;
  EXPECT_EQ(recv(fds[1], &probe, 1, MSG_DONTWAIT), -1) << "nothing went around the transport";
  CloseConnection();
  close(fds[1]);
}

TEST(AsciiUploadTest, AFileThatCannotBeOpenedSendsNothing) {
  ResetSession();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  session.socket = fds[0];
  AsciiUpload(ShortString((::testing::TempDir() + "no_such_file_*").c_str()));
  std::filesystem::path folder = ::testing::TempDir();
  AsciiUpload(ShortString(folder.string().c_str()));  // a directory reads as an error
  EXPECT_TRUE(Records(fds[1]).empty());
  session.socket = 0;
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace corvane
