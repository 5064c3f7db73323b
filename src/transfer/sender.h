// The ZMODEM sender: offers each file of a batch (crash recovery only when
// the user asks for it), streams it in subpackets whose length adapts to
// errors, follows the receiver's position requests and ends the batch. It
// talks to the line through its link and to the user through its observer:
// it touches neither the keyboard nor the screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/link_port.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_observer.h"
#include "transfer/transfer_status.h"
#include "transfer/transfer_summary.h"
#include "transfer/upload_files.h"
#include "transfer/zmodem_link.h"
#include "transfer/zmodem_policy.h"

namespace corvane {

// One upload. A sender runs one batch; the next batch takes a new one.
class Sender {
 public:
  Sender(LinkPort& port, TransferObserver& observer, int32_t lineSpeed,
         const RetryPolicy& policy = RetryPolicy{});
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;

  // Sends every file of the request in one batch and ends the batch; the
  // request's notes (names that found nothing) count as failed files.
  void Run(const UploadRequest& request);

  const TransferStatus& Status() const { return status_; }
  const TransferSummary& Summary() const { return summary_; }
  Link& link() { return link_; }

 private:
  // How one file of the batch ended.
  enum class FileOutcome {
    kSent,
    kSkipped,    // the receiver did not want it
    kDeclined,   // not sent: the receiver would have resumed its own copy
    kFailed,     // the batch cannot go on
    kNotOpened,  // noted; the batch goes on without it
  };
  // What the receiver's answer to a frame or a file's end came to.
  enum class Answer {
    kConfirmed,  // a ZACK
    kResend,     // a position request, taken: the data goes on from there
    kSkip,       // a ZSKIP
    kNextFile,   // a ZRINIT: ready for the next file
    kFailed,
  };

  // Where the sending of a file's data stands.
  enum class DataStep { kSomeMore, kWait, kDrain, kFrame, kEnd, kDone };
  // The frame being sent: room left in the receiver's buffer, whether any
  // of it has gone out, and what went out since the line was looked at.
  struct OpenFrame {
    int64_t countdown = 0;
    bool sent = false;
    int64_t unlooked = 0;
  };

  bool StartBatch(const UploadRequest& request);
  void SendBatch(const UploadRequest& request);
  void CountOutcome(FileOutcome outcome);
  bool AwaitReceiverInit();
  FileOutcome SendOneFile(const std::string& path);
  bool OpenUpload(const std::string& path);
  FileOutcome OfferFile();
  std::optional<FileOutcome> AnswerToOffer(bool& again);
  FileOutcome StartData();
  FileOutcome DeclineResume(int64_t position);
  FileOutcome SendFileData();
  static DataStep Finish(FileOutcome& outcome, FileOutcome value);
  DataStep AwaitDataAnswer(FileOutcome& outcome);
  void ShrinkBlocks();
  DataStep DrainAfterAnswer(FileOutcome& outcome);
  DataStep SendFrame(FileOutcome& outcome);
  Packet SubpacketEnd(int32_t n, int32_t want, int64_t countdown);
  std::optional<DataStep> SendNextSubpacket(OpenFrame& frame, FileOutcome& outcome);
  void Advance(int32_t n);
  std::optional<DataStep> LookAtLine(OpenFrame& frame, bool look, FileOutcome& outcome);
  FileOutcome EndOfFile(bool& resend);
  void SayGoodbye();

  // Whether a confirmation is an answer, or only taken in passing while
  // the answer is awaited.
  enum class Confirmations { kAnswer, kReadPast };
  // The receiver's answer: from a header read now, or from one already read
  // into received_ (its type given).
  // inData: the wait is for the answer to data, not to the file's end.
  Answer Resync(Confirmations confirmations = Confirmations::kAnswer, bool inData = false);
  Answer ResyncWith(Frame first, Confirmations confirmations = Confirmations::kAnswer,
                    bool inData = false);
  Frame ReadAfterDamage();
  bool ResendFromConfirmed();
  std::optional<Answer> AnswerOf(Frame c, Confirmations confirmations, int32_t& timeouts);
  Answer ResendFrom(int64_t position);
  bool StalePositionRequest(int64_t position) const;
  bool TakeConfirmations(bool look, Frame& other, bool& lost);
  bool HeaderArriving(bool& lost);
  bool HeaderFollows(uint64_t millis);
  void TakeConfirmation(int64_t position);
  bool ReceiverStreams() const;
  bool RecentlyDamaged() const;
  int64_t Window() const;
  void NoteFailure(const char* otherwise);

  // The file's data: read from the disk in large blocks and cut into
  // subpackets from there.
  bool MoveTo(int64_t position);
  bool DataAt(int64_t position, int32_t want, const uint8_t*& data, int32_t& got);
  void ForgetReadAhead();

  const RetryPolicy policy_;
  TransferObserver& observer_;
  TransferStatus status_;
  TransferSummary summary_;
  Link link_;
  int32_t lineSpeed_;

  bool resume_ = false;
  uint8_t receiverFlags_ = 0;
  int32_t receiverBuffer_ = 0;
  // The last header read from the receiver.
  Header received_;

  TransferFile file_;
  std::string foundName_;
  int64_t fileSize_ = 0;
  int64_t fileTime_ = 0;
  uint8_t info_[1024] = {};
  int32_t infoLength_ = 0;
  std::vector<uint8_t> readAhead_;
  int64_t readAheadStart_ = 0;  // the file position of its first byte
  int32_t readAheadFill_ = 0;
  bool readAheadAtEnd_ = false;  // the last read reached the file's end

  int64_t txPosition_ = 0;
  // Where the receiver last asked the data to start again; the first
  // subpacket sent from there waits for its acknowledgement, so that a
  // receiver still busy with the damage gets one subpacket, not a stream.
  int64_t lastSync_ = -1;
  // What the receiver has confirmed, and where the last subpacket that asks
  // for a confirmation ended. No more than a window goes out unconfirmed:
  // everything on its way when damage is found is garbage the receiver has
  // to read past, and a receiver gives up after so much of it.
  int64_t acked_ = 0;
  int64_t lastQuery_ = 0;
  // When the data last went out again from a requested position.
  uint64_t syncMillis_ = 0;
  // Whether so much was on its way then that the receiver may ask for that
  // position again while it reads past it.
  bool echoesExpected_ = false;
  int32_t blockLength_ = 0;
  int32_t blockMaximum_ = 0;
  int32_t goodBlocks_ = 0;
  int32_t goodBlocksNeeded_ = 1;
  // A header read while a frame was open, for the wait that follows.
  bool pending_ = false;
  Frame pendingFrame_ = Frame::kGarbled;
};

// The ZFILE data for a file: name, NUL, size, space, octal date, lower case.
int32_t BuildFileInfo(const std::string& name, int64_t size, int64_t modified, uint8_t* block);

}  // namespace corvane
