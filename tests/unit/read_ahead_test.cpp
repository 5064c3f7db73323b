#include "net/read_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace corvane {
namespace {

// Plays back receive results: a block of bytes, or a close (empty block
// with closes set) once the blocks are gone; nothing waiting otherwise.
class ScriptedTransport final : public Transport {
 public:
  int Receive(uint8_t* buffer, int capacity) override {
    asks.push_back(capacity);
    if (blocks.empty()) return closed ? 0 : -1;
    std::string& block = blocks.front();
    int take = std::min(capacity, static_cast<int>(block.size()));
    std::memcpy(buffer, block.data(), static_cast<size_t>(take));
    block.erase(0, static_cast<size_t>(take));
    if (block.empty()) blocks.pop_front();
    return take;
  }
  bool Send(std::string_view, SendCancelled) override { return true; }
  bool DataWaiting() override { return !blocks.empty() || closed; }
  int PollDescriptor() const override { return 7; }
  void SendBreak() override {}
  void Resize(int, int) override {}
  void Close() override {}
  bool SpeaksTelnet() const override { return true; }

  std::deque<std::string> blocks;
  bool closed = false;
  std::vector<int> asks;
};

std::string Take(Transport& transport, int capacity, int* result = nullptr) {
  std::vector<uint8_t> buffer(static_cast<size_t>(capacity));
  int n = transport.Receive(buffer.data(), capacity);
  if (result) *result = n;
  return n > 0 ? std::string(buffer.begin(), buffer.begin() + n) : std::string();
}

TEST(ReadAheadTransport, SmallReadsShareOneReceiveAndTheCloseComesLast) {
  auto owned = std::make_unique<ScriptedTransport>();
  ScriptedTransport& inner = *owned;
  std::string stream(1000, 'a');
  for (size_t i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>('a' + i % 26);
  inner.blocks.push_back(stream);
  inner.closed = true;
  ReadAheadTransport transport(std::move(owned));

  std::string got;
  int result = 0;
  while (true) {
    std::string piece = Take(transport, 150, &result);
    if (result <= 0) break;
    EXPECT_LE(piece.size(), 150u);
    got += piece;
    // What is buffered counts as waiting, without asking the socket.
    if (got.size() < stream.size()) {
      EXPECT_TRUE(transport.HoldsUnread());
    }
  }
  EXPECT_EQ(got, stream);
  EXPECT_EQ(result, 0);  // the close, only after every byte
  EXPECT_FALSE(transport.HoldsUnread());
  // One receive of the whole buffer brought all of it; one more saw the close.
  ASSERT_EQ(inner.asks.size(), 2u);
  EXPECT_EQ(inner.asks[0], ReadAheadTransport::kCapacity);
}

TEST(ReadAheadTransport, LargeReadsGoStraightThroughOnceTheBufferIsEmpty) {
  auto owned = std::make_unique<ScriptedTransport>();
  ScriptedTransport& inner = *owned;
  inner.blocks = {"hello world", std::string(20000, 'x')};
  ReadAheadTransport transport(std::move(owned));

  EXPECT_EQ(Take(transport, 5), "hello");
  // Buffered bytes first, even for a large reader.
  EXPECT_EQ(Take(transport, ReadAheadTransport::kDirectRead), " world");
  EXPECT_EQ(Take(transport, 20000).size(), 20000u);
  EXPECT_EQ(inner.asks.back(), 20000);
  int result = 0;
  Take(transport, 150, &result);
  EXPECT_LT(result, 0);  // nothing waiting
  EXPECT_EQ(transport.PollDescriptor(), 7);
  EXPECT_TRUE(transport.SpeaksTelnet());
}

}  // namespace
}  // namespace corvane
