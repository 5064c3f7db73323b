// One ZMODEM link over a port: a receive buffer of its own with timed reads,
// the header search, data subpackets read and checked a run at a time, a send
// buffer that frames are built in and sent from in few sends, the cancel
// sequence and the attention string. The sender and the receiver each own
// one; it reports through their status and observer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/link_port.h"
#include "transfer/transfer_observer.h"
#include "transfer/transfer_status.h"
#include "transfer/zmodem_frames.h"
#include "transfer/zmodem_policy.h"

namespace corvane {

// The line speed both entry points pass to the transfers.
constexpr int32_t kNominalLineSpeed = 28800;

// The board's own words at the end of what a link read past: the run of
// text at the very end, from its first line end on; empty when there is
// none of a few characters.
std::string BoardTextAtEnd(const std::string& tail);

class Link {
 public:
  static constexpr size_t kAttentionSize = 1025;
  // What ReadByte gives instead of a byte.
  static constexpr int kTimedOut = -2, kNoCarrier = -3;

  Link(LinkPort& port, TransferObserver& observer, TransferStatus& status);
  // The port may outlive the link: it keeps no stop check into it.
  ~Link() { port_.SetStopCheck(nullptr); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  // The nominal speed of the line: how much garbage a header search reads
  // past before it gives up.
  void SetLineSpeed(int32_t bitsPerSecond) { lineSpeed_ = bitsPerSecond; }
  int32_t LineSpeed() const { return lineSpeed_; }
  // How long a read waits for the far side.
  void SetReadTimeout(uint64_t millis) { readTimeoutMillis_ = millis; }
  uint64_t ReadTimeout() const { return readTimeoutMillis_; }
  // The check of the binary headers and subpackets this side sends.
  void SetSendCrc32(bool crc32) { sendCrc32_ = crc32; }
  bool SendsCrc32() const { return sendCrc32_; }
  // The receiver asked for every control character escaped.
  void SetEscapeControls(bool controls) { escaper_.SetControls(controls); }

  // Reading. A header's type, or what came instead (ZCAN for a cancel or
  // the user's stop). The subpackets that follow a header carry its check.
  Frame ReadHeader(Header& header);
  // Set when the last ReadHeader gave up on too much garbage.
  bool GarbageOverflow() const { return garbageOverflow_; }
  // A data subpacket into buffer (at most capacity bytes); length is how
  // many it holds.
  Packet ReadSubpacket(uint8_t* buffer, size_t capacity, size_t& length);
  // One byte, waiting at most millis for it.
  int ReadByte(uint64_t millis);
  // The byte ReadByte gave last goes back, for the next read.
  void UnreadByte();
  // Whether received bytes are in hand or waiting, without waiting.
  bool InputWaiting();
  void DropInput();
  // What was received but not read (the board's text after a transfer's
  // end); the buffer is empty afterwards.
  std::string TakeUnread();
  // The same, left where it is.
  std::string_view Unread() const {
    return {reinterpret_cast<const char*>(in_.data() + next_), end_ - next_};
  }
  // When bytes last arrived (monotonic milliseconds).
  uint64_t LastInputMillis() const { return lastInputMillis_; }
  void NoteInputNow();
  // The far side has just said something (its owner knows what counts):
  // from here on what arrives is kept, its last few KB, until the next
  // mark. When the far side dies, the board's words are among them.
  void MarkSpoken();
  std::string ReceivedSinceMark() const;
  // Text for the terminal in front of what is unread.
  void KeepForTerminal(std::string_view text);

  bool Connected() const { return !carrierLost_ && port_.Connected(); }
  bool CarrierLost() const { return carrierLost_ || !port_.Connected(); }
  // Whether the user asked to stop; once asked, it stays asked.
  bool StopRequested();
  bool StopLatched() const { return stopped_; }

  // Sending. Frames are built in the send buffer and go out when it is
  // full, when Flush is called, or before any read that has to wait: a
  // second small send right behind the first would wait on the network for
  // the first one's acknowledgement.
  void SendHexHeader(const Header& header);
  void QueueBinaryHeader(const Header& header);
  void SendBinaryHeader(const Header& header);
  void QueueSubpacket(const uint8_t* data, size_t count, Packet end);
  void SendSubpacket(const uint8_t* data, size_t count, Packet end);
  void QueueRaw(std::string_view bytes);
  void Flush();
  // Forgets what is queued and not yet sent.
  void DropQueued() { out_.clear(); }
  size_t Queued() const { return out_.size(); }
  // Eight CANs and ten backspaces, once per transfer, at once.
  void SendCancel();
  bool CancelSent() const { return cancelSent_; }
  // After a cancel: what the far side still sends is read and dropped until
  // the line is quiet (or the observer asks to stop), except the board's own
  // text at its very end, which stays unread.
  void SwallowInFlight();
  // Byte 221 sends a break, 222 pauses two seconds; the pauses of one
  // attention string end after five seconds in all, or at once on a stop.
  void SendAttention(const uint8_t* text);
  uint8_t* Attention() { return attention_; }

 private:
  bool HasBuffered() const { return next_ < end_; }
  void KeepSinceMark();
  bool Fill();
  int ReadByteNoFlow();
  struct Escaped;
  int NextByte();
  Escaped ReadEscaped();
  Escaped ReadAfterZdle();
  static Escaped EscapedOf(int c);
  int ReadHexByte();
  // The header search, one method per place it can stand in.
  struct Search;
  enum class SearchStep : uint8_t { kAgain, kCancel, kGarbage, kPad, kForm, kDone };
  Frame SearchHeader(Header& header);
  SearchStep SearchAgain(Search& search);
  SearchStep SearchCancel(Search& search);
  SearchStep SearchGarbage(Search& search);
  SearchStep SearchPad(Search& search);
  SearchStep SearchForm(Search& search, Header& header);
  void TakePlainRun(uint8_t* buffer, size_t capacity, size_t& length);
  Packet EndSubpacket(const uint8_t* buffer, size_t length, uint8_t end);
  Packet SubpacketCutShort(const Escaped& cause);
  Frame HexHeaderBody(Header& header);
  Frame BinaryHeaderBody(Header& header, bool crc32);

  LinkPort& port_;
  TransferObserver& observer_;
  TransferStatus& status_;
  std::vector<uint8_t> in_;
  size_t next_ = 0;
  size_t end_ = 0;
  // What arrived since MarkSpoken: the bytes of earlier receives, and where
  // the mark stands in this one.
  std::string sinceMark_;
  size_t markAt_ = 0;
  std::string out_;
  Escaper escaper_;
  int32_t lineSpeed_ = kNominalLineSpeed;
  uint64_t readTimeoutMillis_ = 10000;
  uint64_t lastInputMillis_ = 0;
  bool sendCrc32_ = false;
  bool lastHeaderCrc32_ = false;
  bool garbageOverflow_ = false;
  bool inSubpacket_ = false;
  bool lastReceiveShort_ = false;
  bool carrierLost_ = false;
  bool stopped_ = false;
  static constexpr uint64_t kNeverAsked = UINT64_MAX, kStopAskMillis = 5;
  uint64_t stopAskedAt_ = kNeverAsked;
  bool cancelSent_ = false;
  uint8_t attention_[kAttentionSize] = {};
};

}  // namespace corvane
