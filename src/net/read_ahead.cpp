#include "net/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace corvane {

ReadAheadTransport::ReadAheadTransport(std::unique_ptr<Transport> inner)
    : inner_(std::move(inner)), buffer_(kCapacity) {}

int ReadAheadTransport::Receive(uint8_t* buffer, int capacity) {
  if (capacity <= 0) return -1;
  if (Buffered() == 0) {
    // A transfer that must skip what was sent before its position request
    // would otherwise find up to 16 KB more of it waiting here.
    if (capacity >= kDirectRead) return inner_->Receive(buffer, capacity);
    int received = inner_->Receive(buffer_.data(), kCapacity);
    if (received <= 0) return received;
    start_ = 0;
    end_ = static_cast<size_t>(received);
  }
  size_t take = std::min(Buffered(), static_cast<size_t>(capacity));
  std::memcpy(buffer, buffer_.data() + start_, take);
  start_ += take;
  return static_cast<int>(take);
}

void ReadAheadTransport::Close() {
  start_ = end_ = 0;
  inner_->Close();
}

}  // namespace corvane
