#include "transfer/sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

#include "platform/clock.h"

namespace corvane {

namespace {

constexpr int32_t kBlockMaximum = 1024;
constexpr int32_t kGoodBlocksCeiling = 15;
// What may go out unconfirmed: on a clean link enough to keep the line full,
// and for a while after damage little (see Window).
constexpr int64_t kWindow = 256 * 1024;
constexpr int64_t kDamagedWindow = 16 * 1024;
// Longer than the receiver takes to read past a window of stale data, well
// below its own time-out for repeating a request.
constexpr uint64_t kEchoMillis = 3000;
// How long the line may stay silent after a damaged header in the data
// before the sender takes it for a lost request (see ResyncWith).
constexpr uint64_t kSilenceAfterDamageMillis = 1000;
// How long a header may take to follow a ZRINIT that answered an offer.
constexpr uint64_t kFollowingHeaderMillis = 500;
// The stream goes out in pieces, each after a look at the line: a position
// request found before a piece goes out lets the sender drop it instead of
// sending it for nothing. On a clean link the pieces are large (few system
// calls); for a while after damage each subpacket is a piece of its own,
// since everything sent after the receiver asked is garbage it must read
// past, the damage rate counts those bytes too, and a receiver gives up
// after so much garbage.
constexpr int64_t kCleanPiece = 16 * 1024;
constexpr uint64_t kDamageMemoryMillis = 10000;
// The file is read this much at a time; subpackets are cut from it.
constexpr int32_t kReadAheadSize = 64 * 1024;

uint64_t NowMillis() {
  return CurrentClock().MonotonicMillis();
}

std::string LastComponent(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int32_t BuildFileInfo(const std::string& name, int64_t size, int64_t modified, uint8_t* block) {
  std::memset(block, 0, 1024);
  std::string text = name;
  text.push_back('\0');
  text += std::to_string(size);
  text.push_back(' ');
  text += SecondsToOctal(modified);
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (text.size() > 1024) text.resize(1024);
  std::memcpy(block, text.data(), text.size());
  return static_cast<int32_t>(text.size());
}

Sender::Sender(LinkPort& port, TransferObserver& observer, int32_t lineSpeed,
               const RetryPolicy& policy)
    : policy_(policy),
      observer_(observer),
      link_(port, observer, status_),
      lineSpeed_(lineSpeed),
      readAhead_(kReadAheadSize) {
  link_.SetLineSpeed(lineSpeed);
  status_.sending = true;
}

// A failed file: a stop and a lost connection say so whatever step they hit.
void Sender::NoteFailure(const char* otherwise) {
  ++summary_.filesFailed;
  if (link_.StopLatched()) {
    summary_.AddNote("aborted by Esc");
  } else if (link_.CarrierLost()) {
    summary_.AddNote("lost carrier");
  } else {
    summary_.AddNote(otherwise);
  }
}

// Drops what the receiver sent; true when a header (CAN or ZPAD) starts.
// Never waits: the stream goes on while nothing has come.
bool Sender::HeaderArriving(bool& lost) {
  lost = false;
  while (link_.InputWaiting()) {
    const int c = link_.ReadByte(0);
    if (c == CAN || c == ZPAD) {
      // The byte stays for the header reader: a binary header has a single
      // ZPAD, and a cancel is only seen with all of its CANs.
      link_.UnreadByte();
      return true;
    }
  }
  lost = !link_.Connected();
  return false;
}

// Whether a header starts within millis; what comes before it is dropped.
bool Sender::HeaderFollows(uint64_t millis) {
  const uint64_t deadline = NowMillis() + millis;
  for (;;) {
    const uint64_t now = NowMillis();
    if (now >= deadline) return false;
    const int c = link_.ReadByte(deadline - now);
    if (c < 0) return false;
    if (c == ZPAD || c == CAN) {
      link_.UnreadByte();
      return true;
    }
  }
}

// Whether the receiver takes a stream: one that cannot talk back while data
// comes (no full duplex) or cannot take data while it writes to its disk
// (no overlapped I/O) gets every subpacket acknowledged before the next.
bool Sender::ReceiverStreams() const {
  return (receiverFlags_ & CANFDX) != 0 && (receiverFlags_ & CANOVIO) != 0;
}

bool Sender::RecentlyDamaged() const {
  return syncMillis_ != 0 && NowMillis() - syncMillis_ < kDamageMemoryMillis;
}

// Everything on its way when the receiver finds damage is garbage it reads
// past before it sees the data again from where it asked, and every byte of
// it counts: against the line (the same data goes out again), and against
// the receiver, which gives up after so much garbage and asks again for
// each stretch of it. On a clean link the window keeps the line full; on a
// damaged one it is what each error costs, so for a while after damage it
// is small.
int64_t Sender::Window() const {
  return RecentlyDamaged() ? kDamagedWindow : kWindow;
}

void Sender::TakeConfirmation(int64_t position) {
  if (position > acked_ && position <= txPosition_) acked_ = position;
}

// Opens path for sending and takes its name, size and date. The path may be
// as long as the system allows; only its last component travels.
bool Sender::OpenUpload(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  file_ = TransferFile{};
  file_.fd = fd;
  file_.name = path;
  foundName_ = LastComponent(path);
  fileSize_ = info.st_size;
  fileTime_ = info.st_mtime;
  ForgetReadAhead();
  return true;
}

// The read-ahead holds the file from readAheadStart_ on, and the file's own
// position is always right behind it.
void Sender::ForgetReadAhead() {
  readAheadStart_ = 0;
  readAheadFill_ = 0;
  readAheadAtEnd_ = false;
}

bool Sender::MoveTo(int64_t position) {
  if (position >= readAheadStart_ && position <= readAheadStart_ + readAheadFill_) return true;
  if (!SeekTransferFile(file_, position)) return false;
  readAheadStart_ = position;
  readAheadFill_ = 0;
  readAheadAtEnd_ = false;
  return true;
}

// Up to want bytes of the file from position, in place in the read-ahead;
// fewer only at the file's end.
bool Sender::DataAt(int64_t position, int32_t want, const uint8_t*& data, int32_t& got) {
  if (!MoveTo(position)) return false;
  auto offset = static_cast<int32_t>(position - readAheadStart_);
  if (readAheadFill_ - offset < want && !readAheadAtEnd_) {
    // What is left moves to the front and the next block is read behind it.
    uint8_t* base = readAhead_.data();
    std::memmove(base, base + offset, static_cast<size_t>(readAheadFill_ - offset));
    readAheadStart_ = position;
    readAheadFill_ -= offset;
    offset = 0;
    const int32_t room = kReadAheadSize - readAheadFill_;
    int32_t n = 0;
    if (!ReadBlock(file_, base + readAheadFill_, room, n)) return false;
    readAheadFill_ += n;
    if (n < room) readAheadAtEnd_ = true;
  }
  got = std::min(want, readAheadFill_ - offset);
  data = readAhead_.data() + offset;
  return true;
}

bool Sender::AwaitReceiverInit() {
  for (int32_t headers = 1; policy_.receiverInitHeaders.GoesOn(headers); ++headers) {
    const Frame c = link_.ReadHeader(received_);
    switch (c) {
      case Frame::ZCHALLENGE:
        link_.SendHexHeader(Header::At(Frame::ZACK, received_.Position()));
        break;
      case Frame::ZCOMMAND:
        link_.SendHexHeader(Header::At(Frame::ZRQINIT, 0));
        break;
      case Frame::ZRINIT: {
        receiverBuffer_ = received_.bytes[0] + 256 * received_.bytes[1];
        receiverFlags_ = received_.bytes[3];
        const bool crc32 = (receiverFlags_ & CANFC32) != 0;
        link_.SetSendCrc32(crc32);
        link_.SetEscapeControls((receiverFlags_ & ESCCTL) != 0);
        status_.checkLabel = crc32 ? "CRC-32" : "CRC-16";
        return true;
      }
      case Frame::ZCAN:
      case Frame::kCarrierLost:
      case Frame::kTimeout:
        return false;
      case Frame::ZRQINIT:
        if (received_.bytes[3] == static_cast<uint8_t>(Frame::ZCOMMAND)) break;
        link_.SendHexHeader(Header::At(Frame::ZNAK, 0));
        break;
      default:
        link_.SendHexHeader(Header::At(Frame::ZNAK, 0));
        break;
    }
  }
  return false;
}

// A receiver that finds damage asks for the data again from there, and asks
// again for every stretch of the stream already on its way that it reads
// past. Answering each of those would send the same data again and again,
// each copy one more stretch of garbage that the receiver counts against
// its retries. So shortly after data went out again from a position, a
// request for that position or for one the receiver has confirmed since is
// an echo; later on the receiver's request is taken whatever it is. Echoes
// of the same position come only when more was on its way than a damaged
// window: with less, the receiver reads past it without asking again, and
// a request for the same position is a real one (the data sent again was
// damaged or lost too), which waiting out would cost both sides the
// receiver's time-out.
bool Sender::StalePositionRequest(int64_t position) const {
  if (NowMillis() - syncMillis_ >= kEchoMillis) return false;
  return position < acked_ || (position == lastSync_ && txPosition_ > lastSync_ && echoesExpected_);
}

Sender::Answer Sender::Resync(Confirmations confirmations, bool inData) {
  return ResyncWith(link_.ReadHeader(received_), confirmations, inData);
}

// In the data, a damaged header followed by silence was most likely a
// request (or a confirmation) whose loss leaves both sides waiting: the
// receiver for data from where it asked, the sender for an answer. rz
// breaks such a wait only after 20 s. So after a second of silence the
// data goes out again from the last confirmed position: a receiver that
// stands there takes it, and one that stands further on asks again at once
// for its own position.
Sender::Answer Sender::ResyncWith(Frame first, Confirmations confirmations, bool inData) {
  int32_t timeouts = 0;
  bool afterDamage = false;
  Frame c = first;
  for (bool isFirst = true;; isFirst = false) {
    if (!isFirst && afterDamage && inData) {
      c = ReadAfterDamage();
      if (c == Frame::kTimeout && ResendFromConfirmed()) return Answer::kResend;
    } else if (!isFirst) {
      c = link_.ReadHeader(received_);
    }
    afterDamage = c == Frame::kGarbled;
    const std::optional<Answer> answer = AnswerOf(c, confirmations, timeouts);
    if (answer) return *answer;
  }
}

// A header after damage in the data, waited for a short while only.
Frame Sender::ReadAfterDamage() {
  const uint64_t timeout = link_.ReadTimeout();
  link_.SetReadTimeout(std::min(timeout, kSilenceAfterDamageMillis));
  const Frame c = link_.ReadHeader(received_);
  link_.SetReadTimeout(timeout);
  return c;
}

bool Sender::ResendFromConfirmed() {
  if (!MoveTo(acked_)) return false;
  syncMillis_ = NowMillis();
  echoesExpected_ = false;
  status_.note = {Say::kResendingFrom, acked_};
  txPosition_ = lastQuery_ = acked_;
  return true;
}

// What one header of the receiver's comes to; nothing while the wait for
// its answer goes on.
std::optional<Sender::Answer> Sender::AnswerOf(Frame c, Confirmations confirmations,
                                               int32_t& timeouts) {
  const int64_t position = received_.PositionNear(txPosition_);
  // What follows a header is dropped, but not after a confirmation, an
  // echoed request or a damaged header: the receiver's next header may
  // already be behind it (a damaged confirmation with a position request
  // right behind it, dropped, would leave both sides waiting for the other
  // until the receiver's time-out).
  if (c != Frame::ZACK && c != Frame::kGarbled &&
      !(c == Frame::ZRPOS && StalePositionRequest(position)))
    link_.DropInput();
  switch (c) {
    case Frame::kTimeout:
      if (policy_.answerTimeouts.GoesOn(++timeouts)) return std::nullopt;
      status_.note = {Say::kTimeout};
      return Answer::kFailed;
    case Frame::ZCAN:
    case Frame::ZABORT:
    case Frame::ZFIN:
    case Frame::kCarrierLost:
      status_.note = {Say::kAbort};
      return Answer::kFailed;
    case Frame::ZRPOS:
      if (StalePositionRequest(position)) return std::nullopt;
      return ResendFrom(position);
    case Frame::ZACK:
      TakeConfirmation(position);
      if (confirmations == Confirmations::kReadPast) return std::nullopt;
      status_.note = {Say::kWaitingForNextFile};
      return Answer::kConfirmed;
    case Frame::ZSKIP:
      status_.note = {Say::kWaitingForNextFile};
      return Answer::kSkip;
    case Frame::ZRINIT:
      status_.note = {Say::kWaitingForNextFile};
      return Answer::kNextFile;
    case Frame::kGarbled:
      // Damage, and no telling what it was: the receiver repeats a request
      // that goes unanswered. A ZNAK would do harm here: rz takes the
      // subpacket that follows one as part of it and drops it, so the data
      // sent again from a request right behind the damaged header would be
      // lost, and both sides would wait for each other.
      status_.note = {Say::kReceivedJunk};
      return std::nullopt;
    default:
      status_.note = {Say::kReceivedJunk};
      link_.SendBinaryHeader(Header::At(Frame::ZNAK, txPosition_));
      return std::nullopt;
  }
}

// The receiver's position request, taken.
Sender::Answer Sender::ResendFrom(int64_t position) {
  if (!MoveTo(position)) {
    status_.note = {Say::kFileSeekError};
    return Answer::kFailed;
  }
  syncMillis_ = NowMillis();
  echoesExpected_ = txPosition_ - position > kDamagedWindow + kBlockMaximum;
  status_.note = {Say::kResendingFrom, position};
  txPosition_ = position;
  acked_ = lastQuery_ = position;
  return Answer::kResend;
}

// What the receiver sent while a frame is open. Confirmations are taken in
// passing, and echoed position requests dropped, without ending the frame
// (some receivers take nothing but the end of the file after a frame's
// end). With a window's worth unconfirmed, an empty subpacket asks for a
// confirmation and the sender waits for it. False, with the header in
// other, when something else came (or the connection went: lost). The
// line is only looked at when look is set: each look costs a receive, and
// an answer cannot be about data still queued here.
bool Sender::TakeConfirmations(bool look, Frame& other, bool& lost) {
  lost = false;
  for (;;) {
    const bool full = receiverBuffer_ == 0 && txPosition_ - acked_ >= Window();
    if (full && lastQuery_ != txPosition_) {
      link_.QueueSubpacket(readAhead_.data(), 0, Packet::ZCRCQ);
      lastQuery_ = txPosition_;
    }
    if (!full && !(look && HeaderArriving(lost))) return !lost;
    const Frame c = link_.ReadHeader(received_);
    const int64_t position = received_.PositionNear(txPosition_);
    if (c == Frame::ZACK) {
      TakeConfirmation(position);
      continue;
    }
    if (c == Frame::ZRPOS && StalePositionRequest(position)) continue;
    other = c;
    return false;
  }
}

Sender::DataStep Sender::Finish(FileOutcome& outcome, FileOutcome value) {
  outcome = value;
  return DataStep::kDone;
}

Sender::FileOutcome Sender::SendFileData() {
  blockMaximum_ = lineSpeed_ < 300 ? 128 : kBlockMaximum;
  if (receiverBuffer_ > 0 && receiverBuffer_ < blockMaximum_) blockMaximum_ = receiverBuffer_;
  blockLength_ = blockMaximum_;
  status_.blockSize = blockLength_;
  goodBlocksNeeded_ = 1;
  goodBlocks_ = 0;
  pending_ = false;
  pendingFrame_ = Frame::kGarbled;

  FileOutcome outcome = FileOutcome::kFailed;
  DataStep step = DataStep::kSomeMore;
  while (step != DataStep::kDone) {
    switch (step) {
      case DataStep::kSomeMore:
        step = link_.InputWaiting() ? DataStep::kWait : DataStep::kFrame;
        break;
      case DataStep::kWait:
        step = AwaitDataAnswer(outcome);
        break;
      case DataStep::kDrain:
        step = DrainAfterAnswer(outcome);
        break;
      case DataStep::kFrame:
        step = SendFrame(outcome);
        break;
      case DataStep::kEnd: {
        bool resend = false;
        outcome = EndOfFile(resend);
        step = resend ? DataStep::kSomeMore : DataStep::kDone;
        break;
      }
      case DataStep::kDone:
        break;
    }
  }
  return outcome;
}

// The receiver's answer to the data: a header read in the stream, or the
// next one.
Sender::DataStep Sender::AwaitDataAnswer(FileOutcome& outcome) {
  const Answer answer = pending_ ? ResyncWith(pendingFrame_, Confirmations::kAnswer, true)
                                 : Resync(Confirmations::kAnswer, true);
  pending_ = false;
  switch (answer) {
    case Answer::kSkip:
      return Finish(outcome, FileOutcome::kSkipped);
    case Answer::kNextFile:
      return Finish(outcome, FileOutcome::kSent);
    case Answer::kConfirmed:
      status_.note = {Say::kSendingData};
      return DataStep::kDrain;
    case Answer::kResend:
      ShrinkBlocks();
      return DataStep::kDrain;
    default:
      return Finish(outcome, FileOutcome::kFailed);
  }
}

// After damage the subpackets get shorter, and take longer to grow back.
void Sender::ShrinkBlocks() {
  ++status_.errorCount;
  blockLength_ = std::max(blockLength_ / 4, 32);
  goodBlocks_ = 0;
  // Growing back never needs more than 16 good blocks at a time: on a long
  // file with scattered damage the length would otherwise stay at its
  // minimum for good.
  goodBlocksNeeded_ = std::min(goodBlocksNeeded_ * 2 + 1, kGoodBlocksCeiling);
  lastSync_ = txPosition_;
  status_.blockSize = blockLength_;
}

Sender::DataStep Sender::DrainAfterAnswer(FileOutcome& outcome) {
  bool lost = false;
  if (HeaderArriving(lost)) return DataStep::kWait;
  if (lost) return Finish(outcome, FileOutcome::kFailed);
  return DataStep::kFrame;
}

// A frame: subpackets are queued, and the link sends them in large pieces;
// a wait for the receiver sends what is queued first.
Sender::DataStep Sender::SendFrame(FileOutcome& outcome) {
  OpenFrame frame;
  frame.countdown = receiverBuffer_;
  link_.QueueBinaryHeader(Header::At(Frame::ZDATA, txPosition_));
  frame.sent = link_.Queued() == 0;
  for (;;) {
    const std::optional<DataStep> next = SendNextSubpacket(frame, outcome);
    if (next) return *next;
  }
}

// How a subpacket ends: the file's last one ends the frame, one that fills
// the receiver's buffer or follows damage waits for its confirmation, one
// that reaches a quarter window asks for one in passing.
Packet Sender::SubpacketEnd(int32_t n, int32_t want, int64_t countdown) {
  if (n < want) return Packet::ZCRCE;
  if (receiverBuffer_ != 0 && countdown <= 0) return Packet::ZCRCW;
  if (txPosition_ == lastSync_ || !ReceiverStreams()) return Packet::ZCRCW;
  if (receiverBuffer_ == 0 &&
      (txPosition_ + n - lastQuery_ >= Window() / 4 || txPosition_ + n - acked_ >= Window())) {
    lastQuery_ = txPosition_ + n;
    return Packet::ZCRCQ;
  }
  return Packet::ZCRCG;
}

std::optional<Sender::DataStep> Sender::SendNextSubpacket(OpenFrame& frame, FileOutcome& outcome) {
  if (link_.StopRequested()) {
    status_.note = {Say::kAbortedFromKeyboard};
    return Finish(outcome, FileOutcome::kFailed);
  }
  if (!link_.Connected()) {
    status_.note = {Say::kCarrierLost};
    return Finish(outcome, FileOutcome::kFailed);
  }
  // No more than the receiver's buffer still has room for: it may have
  // given a size that is no multiple of the block length.
  int32_t want = blockLength_;
  if (receiverBuffer_ != 0 && frame.countdown < want) want = static_cast<int32_t>(frame.countdown);
  const uint8_t* data = nullptr;
  int32_t n = 0;
  if (!DataAt(txPosition_, want, data, n)) {
    status_.note = {Say::kErrorReadingDisk};
    return Finish(outcome, FileOutcome::kFailed);
  }
  if (receiverBuffer_ != 0) frame.countdown -= n;
  const Packet end = SubpacketEnd(n, want, frame.countdown);
  // The file's last subpacket goes out with the ZEOF behind it; one that
  // waits for its confirmation goes out now.
  link_.QueueSubpacket(data, static_cast<size_t>(n), end);
  if (end == Packet::ZCRCW) link_.Flush();
  const bool sentOut = link_.Queued() == 0;
  frame.sent = frame.sent || sentOut;
  frame.unlooked += n;
  const bool look = sentOut || RecentlyDamaged() || frame.unlooked >= kCleanPiece;
  if (look) frame.unlooked = 0;
  Advance(n);
  if (end == Packet::ZCRCW) return DataStep::kWait;
  if (end == Packet::ZCRCE) return DataStep::kEnd;
  return LookAtLine(frame, look, outcome);
}

// A subpacket went out: the position moves on, and after enough good ones
// the subpackets grow again.
void Sender::Advance(int32_t n) {
  txPosition_ += n;
  ++goodBlocks_;
  if (blockLength_ < blockMaximum_ && goodBlocks_ > goodBlocksNeeded_) {
    blockLength_ = std::min(blockLength_ * 2, blockMaximum_);
    goodBlocks_ = 0;
  }
  status_.blockSize = blockLength_;
  status_.bytesThisRun = txPosition_ - status_.startOffset;
  observer_.Progress(status_);
}

// What the receiver sent while the frame is open; nothing when the frame
// goes on.
std::optional<Sender::DataStep> Sender::LookAtLine(OpenFrame& frame, bool look,
                                                   FileOutcome& outcome) {
  bool lost = false;
  if (!TakeConfirmations(look, pendingFrame_, lost)) {
    if (lost) return Finish(outcome, FileOutcome::kFailed);
    pending_ = true;
    // What is still queued lies past the requested position: the receiver
    // would only read past it. Queued data is whole subpackets, so what went
    // out ends at a subpacket's end, and the frame is closed there.
    if (pendingFrame_ == Frame::ZRPOS) {
      link_.DropQueued();
      if (frame.sent) link_.QueueSubpacket(readAhead_.data(), 0, Packet::ZCRCE);
    } else {
      link_.QueueSubpacket(readAhead_.data(), 0, Packet::ZCRCE);
    }
    return DataStep::kWait;
  }
  if (look) {
    link_.Flush();
    frame.sent = true;
  }
  return std::nullopt;
}

// The file's end goes out once each time the data reaches it. Whatever the
// receiver sends before its answer is read past: a confirmation is of data
// sent before the end (a receiver that has taken the end wants nothing else
// until the next file, and a second ZEOF ends its session), an echoed
// position request is no answer either. Only a position request brings the
// data again, and with it, once it reaches the end, the next ZEOF; silence
// brings nothing, as the receiver asks for the data again when it misses
// the end. resend is set when the receiver asks for data again.
Sender::FileOutcome Sender::EndOfFile(bool& resend) {
  resend = false;
  link_.SendBinaryHeader(Header::At(Frame::ZEOF, txPosition_));
  const Answer answer = Resync(Confirmations::kReadPast);
  if (answer == Answer::kResend) {
    resend = true;
    return FileOutcome::kFailed;
  }
  FileOutcome outcome = FileOutcome::kFailed;
  if (answer == Answer::kNextFile) {
    outcome = FileOutcome::kSent;
    status_.note = {Say::kTransferComplete};
  } else if (answer == Answer::kSkip) {
    outcome = FileOutcome::kSkipped;
    status_.note = {Say::kSkippingFile};
  }
  observer_.Progress(status_);
  return outcome;
}

// The answer to a resume the user did not ask for: the receiver gets an
// empty frame where its copy ends and the file's end right there, so the
// copy stays as it was (a cancel would make the receiver delete it) and the
// batch goes on. A receiver takes data only in a frame from the position
// it asked for, and some take nothing else after their request (a ZEOF
// alone ends their session): the frame goes first, even empty. kDeclined
// once the receiver is ready for the next file.
Sender::FileOutcome Sender::DeclineResume(int64_t position) {
  status_.note = {Say::kReceiverWantsResume};
  for (int32_t tries = 1; policy_.declineTries.GoesOn(tries); ++tries) {
    txPosition_ = acked_ = lastQuery_ = position;
    link_.QueueBinaryHeader(Header::At(Frame::ZDATA, position));
    link_.QueueSubpacket(readAhead_.data(), 0, Packet::ZCRCE);
    link_.SendBinaryHeader(Header::At(Frame::ZEOF, position));
    const Answer answer = Resync(Confirmations::kReadPast);
    if (answer == Answer::kNextFile) return FileOutcome::kDeclined;
    if (answer != Answer::kResend) return FileOutcome::kFailed;
    position = received_.PositionNear(position);
  }
  return FileOutcome::kFailed;
}

Sender::FileOutcome Sender::OfferFile() {
  // Resuming is the user's choice: asked for by default, a receiver
  // holding an older file of the same name would keep its start and append
  // the new file's tail.
  const Header offer = Header::Flags(Frame::ZFILE, resume_ ? ZCRESUM : 0);
  // A receiver that answers every offer with something else must not keep
  // the batch going for ever.
  for (int32_t offers = 1;; ++offers) {
    if (!policy_.offers.GoesOn(offers)) {
      status_.note = {Say::kTooManyErrors};
      return FileOutcome::kFailed;
    }
    if (link_.StopRequested()) {
      status_.note = {Say::kAbortedFromKeyboard};
      return FileOutcome::kFailed;
    }
    if (!link_.Connected()) {
      status_.note = {Say::kLostCarrier};
      return FileOutcome::kFailed;
    }
    link_.QueueBinaryHeader(offer);
    link_.SendSubpacket(info_, static_cast<size_t>(infoLength_), Packet::ZCRCW);
    bool again = true;
    while (again) {
      const std::optional<FileOutcome> outcome = AnswerToOffer(again);
      if (outcome) return *outcome;
    }
  }
}

// One header in answer to the offer: the file's outcome, or nothing while
// the offer stands (again: another header is read for it).
std::optional<Sender::FileOutcome> Sender::AnswerToOffer(bool& again) {
  again = false;
  switch (link_.ReadHeader(received_)) {
    case Frame::ZCAN:
    case Frame::kCarrierLost:
    case Frame::kTimeout:
    case Frame::ZFIN:
    case Frame::ZABORT:
      return FileOutcome::kFailed;
    case Frame::ZRINIT:
      // A second answer to the batch's start has another header right
      // behind it; otherwise the receiver never saw the offer (it answers
      // damage with its ZRINIT), and the offer goes out again.
      again = HeaderFollows(kFollowingHeaderMillis);
      return std::nullopt;
    case Frame::ZCRC: {
      const uint32_t crc = FileCrc32(file_);
      ForgetReadAhead();  // the check read the file through
      link_.SendHexHeader(Header::At(Frame::ZCRC, crc));
      return std::nullopt;
    }
    case Frame::ZSKIP:
      return FileOutcome::kSkipped;
    case Frame::ZRPOS:
      return StartData();
    default:
      return std::nullopt;
  }
}

// The receiver asked for the data from a position.
Sender::FileOutcome Sender::StartData() {
  // A receiver set to resume on its own would keep the start of whatever
  // file of that name it holds and append this file's tail: unless the user
  // asked for that, the file is not sent.
  const int64_t position = received_.PositionNear(0);
  if (position != 0 && !resume_) return DeclineResume(position);
  if (!MoveTo(position)) {
    status_.note = {Say::kFilePositioningError};
    link_.SendHexHeader(Header::Flags(Frame::ZFERR, resume_ ? ZCRESUM : 0));
    return FileOutcome::kFailed;
  }
  status_.fileMode = position == 0 ? 0 : 1;
  status_.startOffset = position;
  observer_.FileStarted(status_);
  txPosition_ = acked_ = lastQuery_ = position;
  link_.DropInput();
  return SendFileData();
}

void Sender::SayGoodbye() {
  // A header the receiver sent before it saw the ZFIN (a second ZRINIT) is
  // no reason to send another: each ZFIN is answered with one, and an answer
  // arriving after the end would be drawn on the terminal. Only a receiver
  // that has stayed without an answer for a second is asked again (its
  // ZFIN may have been damaged), and after ten such seconds it is left.
  constexpr uint64_t kRepeatMillis = 1000;
  const uint64_t readTimeout = link_.ReadTimeout();
  link_.SetReadTimeout(kRepeatMillis);
  uint64_t sentAt = 0;
  bool send = true;
  int32_t silences = 0;
  for (int32_t headers = 1; policy_.goodbyeHeaders.GoesOn(headers); ++headers) {
    if (send) {
      link_.SendBinaryHeader(Header::At(Frame::ZFIN, 0));
      sentAt = NowMillis();
    }
    const Frame c = link_.ReadHeader(received_);
    send = NowMillis() - sentAt >= kRepeatMillis;
    if (c == Frame::ZFIN) {
      link_.DropQueued();
      link_.QueueRaw("OO");
      link_.Flush();
      break;
    }
    if (c == Frame::kTimeout && policy_.goodbyeSilences.GoesOn(++silences) && !link_.StopLatched())
      continue;
    if (c == Frame::ZCAN || c == Frame::kCarrierLost || c == Frame::ZFERR || c == Frame::kTimeout)
      break;
  }
  link_.SetReadTimeout(readTimeout);
}

// Offers one file of the batch and sends it.
Sender::FileOutcome Sender::SendOneFile(const std::string& path) {
  if (!OpenUpload(path)) {
    ++summary_.filesFailed;
    summary_.AddNote("cannot open " + LastComponent(path));
    return FileOutcome::kNotOpened;
  }
  status_.fileName = foundName_;
  status_.fileSize = fileSize_;
  status_.startOffset = 0;
  status_.bytesThisRun = 0;
  status_.fileMode = 0;
  const int64_t perSecond = lineSpeed_ / 10;
  status_.estimatedSeconds =
      perSecond > 0 ? static_cast<int32_t>(std::min<int64_t>(fileSize_ / perSecond, INT32_MAX)) : 0;
  infoLength_ = BuildFileInfo(foundName_, fileSize_, fileTime_, info_);
  txPosition_ = 0;
  lastSync_ = -1;
  acked_ = lastQuery_ = 0;
  syncMillis_ = 0;
  echoesExpected_ = false;
  status_.MarkStart();
  status_.note = {Say::kSendingData};
  observer_.FileStarted(status_);
  const FileOutcome outcome = OfferFile();
  CloseTransferFile(file_);
  summary_.bytes += status_.bytesThisRun;
  return outcome;
}

void Sender::Run(const UploadRequest& request) {
  resume_ = request.resume;
  summary_.Start(true);
  for (const std::string& note : request.notes) {
    ++summary_.filesFailed;
    summary_.AddNote(note);
  }
  if (StartBatch(request)) SendBatch(request);
  if (summary_.filesDone + summary_.filesSkipped + summary_.filesFailed == 0)
    NoteFailure("lost carrier");
  link_.DropQueued();
  summary_.Finish();
  observer_.Progress(status_);
}

// Wakes the board's receiver and waits for it; true once it is ready.
bool Sender::StartBatch(const UploadRequest& request) {
  if (request.files.empty()) {
    status_.note = {Say::kNoFileToSend};
    return false;
  }
  if (!link_.Connected()) {
    status_.note = {Say::kLostCarrier};
    return false;
  }
  // The wait for an answer: ten seconds, longer on a slow line.
  uint32_t ticks = lineSpeed_ > 0 ? (614400u / static_cast<uint32_t>(lineSpeed_)) * 10 / 18 : 180;
  ticks = std::max(ticks, 180u);
  link_.SetReadTimeout(uint64_t{ticks} * 1000 / 18);

  // Wakes a board's receiver that waits for a command.
  static constexpr uint8_t kWake[] = {'r', 'z', CR, 0};
  link_.SendAttention(kWake);

  status_.MarkStart();
  link_.SendHexHeader(Header::At(Frame::ZRQINIT, 0));
  if (AwaitReceiverInit()) return true;
  NoteFailure("no receiver answered");
  summary_.filesFailed += static_cast<int32_t>(request.files.size()) - 1;
  return false;
}

void Sender::SendBatch(const UploadRequest& request) {
  const auto fileCount = static_cast<int32_t>(request.files.size());
  for (int32_t i = 0; i < fileCount; ++i) {
    const FileOutcome outcome = SendOneFile(request.files[static_cast<size_t>(i)]);
    if (outcome == FileOutcome::kFailed) {
      NoteFailure("transfer failed");
      // The files after it were never offered.
      summary_.filesFailed += fileCount - i - 1;
      link_.SendCancel();
      return;
    }
    CountOutcome(outcome);
  }
  SayGoodbye();
}

void Sender::CountOutcome(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::kDeclined:
      ++summary_.filesFailed;
      summary_.AddNote("not sent: the board would resume its own copy (-r resumes)");
      break;
    case FileOutcome::kSkipped:
      ++summary_.filesSkipped;
      summary_.AddNote("skipped by the receiver");
      break;
    case FileOutcome::kSent:
      ++summary_.filesDone;
      break;
    case FileOutcome::kFailed:
    case FileOutcome::kNotOpened:
      break;
  }
}

}  // namespace corvane
