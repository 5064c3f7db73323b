// The ZMODEM receiver: takes a batch of files into the download directory
// (created when missing), resuming a partial file and skipping a complete
// one only when it carries the sender's date, saving under a new name
// beside any other file of the same name, and keeping the sender's
// modification time on each file from its first write on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "transfer/link_port.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_observer.h"
#include "transfer/transfer_status.h"
#include "transfer/transfer_summary.h"
#include "transfer/zmodem_link.h"
#include "transfer/zmodem_policy.h"

namespace corvane {

// The last path component of a name a sender announced, with "/", "\" and
// ":" all taken as separators and control characters (C0, DEL and C1, raw
// or as UTF-8) as "_", other UTF-8 characters whole; empty when
// nothing usable is left (an empty name, "." or ".."), so that nothing is
// ever written outside the download directory.
std::string SafeReceivedName(std::string_view announced);

class Receiver {
 public:
  // The longest data subpacket taken: senders with 8 KB blocks send that
  // much; anything longer is a damaged packet and asked for again.
  static constexpr size_t kSubpacketMaximum = 8192;

  Receiver(LinkPort& port, TransferObserver& observer, int32_t lineSpeed,
           const std::string& downloadDirectory, const RetryPolicy& policy = RetryPolicy{});

  // Receives one batch. True when it ended as it should and no file failed.
  bool Run();

  const TransferStatus& Status() const { return status_; }
  const TransferSummary& Summary() const { return summary_; }
  Link& link() { return link_; }

 private:
  // How one step of the batch ended.
  enum class Step { kFile, kSkip, kEndOfFile, kBatchEnd, kFailed };

  // What a header during the wait for a file came to: another header to
  // read, another ZRINIT to send, or the wait's end (with its step).
  enum class Wait { kReadOn, kAskAgain, kEnded };
  // Where the receipt of a file's data stands.
  enum class FileState { kAsk, kHeader, kData, kRetry, kDone };

  Step Init();
  Wait InitHeader(Header& answer, Step& step);
  Wait InitFile(Header& answer, Step& step);
  Wait InitCommand(Header& header, Header& answer, Step& step);
  std::string ParseFileInfo();
  Step ProcessFileInfo();
  Step SkipComplete();
  Step Resume(int64_t localSize);
  Step ReceiveFile();
  void StartFile();
  FileState HeaderInFile(Step& result);
  FileState GarbledInFile(Step& result);
  FileState DataInFile(Step& result);
  FileState TakeData(size_t length, Packet packet, Step& result);
  FileState FileFailed(Step& result);
  bool OneMoreError();
  Step ReceiveBatch();
  bool ReceiveSession();
  bool NextSessionStarts();
  void AckFinish();
  void SendInit(Frame type);
  Step Refuse(const TransferNote& status, const std::string& note);
  Step CreateReceived(bool nameTaken);
  bool RoomBeyondAnnounced(size_t count);
  void LimitWaitToSilence();
  void Heard(uint64_t now);
  bool SenderStopped();
  std::string BoardTextSinceSender() const;
  std::string FailureReason();
  int64_t PositionOf(const Header& header) const { return header.PositionNear(position_); }

  const RetryPolicy policy_;
  TransferStatus status_;
  TransferSummary summary_;
  TransferObserver& observer_;
  Link link_;
  TransferFile file_;
  std::string directory_;
  Frame initType_ = Frame::ZRINIT;
  std::vector<uint8_t> info_;
  std::string name_;
  int64_t announcedSize_ = 0;
  int64_t fileDate_ = 0;  // seconds since 1970
  bool hasDate_ = false;
  int64_t resumePosition_ = 0;
  int64_t position_ = 0;
  bool fileOpened_ = false;      // a file was opened for the current ZFILE
  bool fileInProgress_ = false;  // a ZFILE arrived and its file is not done
  TransferNote endStatus_;       // what the batch ends saying, when not that it is complete
  std::string failReason_;       // why the transfer failed, for the summary
  uint64_t heardMillis_ = 0;     // when the sender last said something
  bool senderGone_ = false;      // it said nothing for too long
  int32_t errors_ = 0;           // errors in a row in the file's data
  uint64_t garbageSince_ = 0;    // when garbage was last charged against them
};

}  // namespace corvane
