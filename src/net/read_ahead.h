// A transport that reads ahead for small readers: one receive takes up to
// 16 KB from the connection, and the small reads that follow (the main loop
// takes 150 bytes a pass, the transfer start detector one byte) are served
// from that buffer. A busy connection then costs one receive per buffer, not
// per pass. Large readers get what is buffered first, then the connection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "net/transport.h"

namespace corvane {

class ReadAheadTransport final : public Transport {
 public:
  static constexpr int kCapacity = 16 * 1024;
  // A reader that asks for at least this much at a time (a transfer) keeps
  // its own buffer: once the read-ahead is empty it reads straight from the
  // connection, so no more is taken off the line than it asked for.
  static constexpr int kDirectRead = 4096;

  explicit ReadAheadTransport(std::unique_ptr<Transport> inner);

  // Buffered bytes first; a close or an error of the connection is only
  // reported once every byte before it has been taken.
  int Receive(uint8_t* buffer, int capacity) override;
  bool Send(std::string_view data, SendCancelled cancelled = nullptr) override {
    return inner_->Send(data, cancelled);
  }
  void SendKey(uint8_t ch, SendCancelled cancelled) override { inner_->SendKey(ch, cancelled); }
  bool LocalEchoOn() const override { return inner_->LocalEchoOn(); }
  void ToggleLocalEcho() override { inner_->ToggleLocalEcho(); }
  void SetByteStream(bool on) override { inner_->SetByteStream(on); }
  void AttachTerminal(TelnetTerminal* terminal) override { inner_->AttachTerminal(terminal); }
  bool ReadsAhead() const override { return true; }
  bool DataWaiting() override { return Buffered() > 0 || inner_->DataWaiting(); }
  bool HoldsUnread() const override { return Buffered() > 0 || inner_->HoldsUnread(); }
  int PollDescriptor() const override { return inner_->PollDescriptor(); }
  void SendBreak() override { inner_->SendBreak(); }
  void Resize(int columns, int rows) override { inner_->Resize(columns, rows); }
  void BeginTransfer() override { inner_->BeginTransfer(); }
  void EndTransfer() override { inner_->EndTransfer(); }
  void Close() override;
  bool SpeaksTelnet() const override { return inner_->SpeaksTelnet(); }

  size_t Buffered() const { return end_ - start_; }

 private:
  std::unique_ptr<Transport> inner_;
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;  // next byte to hand out
  size_t end_ = 0;    // one past the last byte received
};

}  // namespace corvane
