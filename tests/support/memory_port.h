// Link ports in memory. A ScriptPort gives the link a script of received
// bytes and keeps what the link sends. A MemoryLine joins two ports, one for
// each side of a transfer running in its own thread, and can damage what
// crosses it.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>

#include "platform/clock.h"
#include "transfer/link_port.h"

namespace corvane {

class ScriptPort : public LinkPort {
 public:
  // What happens once the script is over.
  enum class After { kClose, kSilence };

  void Feed(const std::string& bytes, After after = After::kClose) {
    script_ = bytes;
    taken_ = 0;
    after_ = after;
    closed_ = false;
  }
  // The bytes the link has sent since the last look.
  std::string TakeSent() {
    std::string sent;
    sent.swap(sent_);
    return sent;
  }
  // From now on every send fails, as on a connection gone bad.
  void FailSends() { failSends_ = true; }
  // At most this many bytes per receive.
  void SetPieceSize(size_t size) { piece_ = size; }
  int Breaks() const { return breaks_; }

  int Receive(uint8_t* buffer, int capacity) override {
    if (taken_ >= script_.size()) {
      if (after_ == After::kSilence) return -1;
      closed_ = true;
      return 0;
    }
    const size_t n = std::min({static_cast<size_t>(capacity), script_.size() - taken_, piece_});
    std::memcpy(buffer, script_.data() + taken_, n);
    taken_ += n;
    return static_cast<int>(n);
  }
  void WaitForInput(int millis) override { CurrentClock().SleepMillis(millis); }
  bool Send(const uint8_t* bytes, size_t count) override {
    if (failSends_) return false;
    sent_.append(reinterpret_cast<const char*>(bytes), count);
    return true;
  }
  void SendBreak() override { ++breaks_; }
  bool Connected() const override { return !closed_; }

 private:
  std::string script_;
  size_t taken_ = 0;
  After after_ = After::kClose;
  bool closed_ = false;
  std::string sent_;
  bool failSends_ = false;
  size_t piece_ = static_cast<size_t>(-1);
  int breaks_ = 0;
};

// Two ports joined in memory, for a sender and a receiver in two threads.
// damage, when set, sees every piece on its way (with the direction and the
// bytes that crossed that way before it) and may change it, or hang up the
// line once the piece is through.
class MemoryLine {
 public:
  using Damage =
      std::function<void(int direction, uint64_t before, std::string& piece, bool& hangUp)>;

  class End : public LinkPort {
   public:
    End(MemoryLine& line, int side) : line_(line), side_(side) {}
    int Receive(uint8_t* buffer, int capacity) override {
      std::lock_guard<std::mutex> lock(line_.mutex_);
      std::string& queue = line_.queue_[side_];
      if (queue.empty()) return line_.closed_[1 - side_] ? 0 : -1;
      const size_t n = std::min(queue.size(), static_cast<size_t>(capacity));
      std::memcpy(buffer, queue.data(), n);
      queue.erase(0, n);
      return static_cast<int>(n);
    }
    void WaitForInput(int millis) override {
      std::unique_lock<std::mutex> lock(line_.mutex_);
      line_.arrived_.wait_for(lock, std::chrono::milliseconds(millis), [&] {
        return !line_.queue_[side_].empty() || line_.closed_[1 - side_];
      });
    }
    bool Send(const uint8_t* bytes, size_t count) override {
      std::string piece(reinterpret_cast<const char*>(bytes), count);
      std::lock_guard<std::mutex> lock(line_.mutex_);
      if (line_.closed_[0] || line_.closed_[1]) return false;
      bool hangUp = false;
      if (line_.damage_) line_.damage_(side_, line_.crossed_[side_], piece, hangUp);
      line_.crossed_[side_] += count;
      line_.queue_[1 - side_] += piece;
      if (hangUp) line_.closed_[side_] = true;
      line_.arrived_.notify_all();
      return true;
    }
    bool Connected() const override {
      std::lock_guard<std::mutex> lock(line_.mutex_);
      return !line_.closed_[0] && !line_.closed_[1];
    }
    // This side hangs up.
    void Close() {
      std::lock_guard<std::mutex> lock(line_.mutex_);
      line_.closed_[side_] = true;
      line_.arrived_.notify_all();
    }

   private:
    MemoryLine& line_;
    int side_;
  };

  explicit MemoryLine(Damage damage = nullptr) : damage_(std::move(damage)) {}
  End& Side(int side) { return side == 0 ? a_ : b_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::string queue_[2];  // what each side has still to read
  uint64_t crossed_[2] = {0, 0};
  bool closed_[2] = {false, false};
  Damage damage_;
  End a_{*this, 0};
  End b_{*this, 1};
};

}  // namespace corvane
