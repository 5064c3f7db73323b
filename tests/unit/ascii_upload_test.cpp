// An ASCII upload delivers the file exactly as it is, read in 2048-byte
// pieces: no line-end translation; over telnet each 255 goes doubled, so the
// board reads the byte itself.
#include "transfer/ascii_upload.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/telnet_transport.h"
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

std::string Doubled(const std::string& bytes) {
  std::string wire;
  for (char c : bytes) {
    wire.push_back(c);
    if (c == '\xff') wire.push_back(c);
  }
  return wire;
}

TEST(AsciiUploadTest, TelnetGetsEachPieceWhole) {
  Connection connection;
  for (size_t size : {5000u, 4096u, 1u, 0u}) {
    SCOPED_TRACE(size);
    ResetSession();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
    connection.Install(std::make_unique<TelnetTransport>(fds[0]));
    std::string bytes = EveryByte(size);
    AsciiUpload(connection, ShortString(WriteFile(bytes).c_str()));

    // One record per piece of the file (the empty read at the end sends
    // nothing), with its 255s doubled.
    std::vector<std::string> expected;
    for (size_t at = 0; at < size; at += 2048) expected.push_back(Doubled(bytes.substr(at, 2048)));
    EXPECT_EQ(Records(fds[1]), expected);
    connection.Close();
    close(fds[1]);
  }
}

// A transport that is not telnet, keeping each send.
class RecordingTransport final : public Transport {
 public:
  explicit RecordingTransport(int fd) : fd_(fd) {}
  int Receive(uint8_t*, int) override { return -1; }
  bool Send(std::string_view data, SendCancelled) override {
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
  Connection connection;
  ResetSession();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto owned = std::make_unique<RecordingTransport>(fds[0]);
  RecordingTransport* transport = owned.get();
  connection.Install(std::move(owned));
  std::string bytes = EveryByte(3000);
  AsciiUpload(connection, ShortString(WriteFile(bytes).c_str()));

  ASSERT_EQ(transport->sends.size(), 2u);
  EXPECT_EQ(transport->sends[0].size(), 2048u);
  EXPECT_EQ(transport->sends[0] + transport->sends[1], bytes);
  char probe;
  EXPECT_EQ(recv(fds[1], &probe, 1, MSG_DONTWAIT), -1) << "nothing went around the transport";
  connection.Close();
  close(fds[1]);
}

TEST(AsciiUploadTest, AFileThatCannotBeOpenedSendsNothing) {
  Connection connection;
  ResetSession();
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  connection.Install(std::make_unique<TelnetTransport>(fds[0]));
  AsciiUpload(connection, ShortString((::testing::TempDir() + "no_such_file_*").c_str()));
  std::filesystem::path folder = ::testing::TempDir();
  AsciiUpload(connection, ShortString(folder.string().c_str()));  // a directory reads as an error
  EXPECT_TRUE(Records(fds[1]).empty());
  connection.Close();
  close(fds[1]);
}

}  // namespace
}  // namespace corvane
