#include "transfer/receiver.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "transfer/download_folder.h"
#include "util/cp437.h"
#include "util/short_string.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr uint8_t kZrinitFlags = CANFDX | CANOVIO | CANBRK | CANFC32;  // 39
// How a sender's start (its ZRQINIT as a hex header) begins on the wire.
constexpr std::string_view kSessionStart =
    "**\x18"
    "B00";

// The wait of one read: a few of them make up the silence allowed.
constexpr uint64_t kReadTimeoutMillis = 10000;
// A sender quiet this long before the transfer broke off (the line closed,
// or it stopped) had gone; what came after it is the board's.
constexpr uint64_t kQuietBeforeBoardMillis = 1000;

int64_t FreeBytes(const std::string& directory) {
  struct statvfs info {};
  if (statvfs(directory.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

std::string Lower(const std::string& text) {
  std::string lower = text;
  if (!lower.empty() && lower[0] >= 'A' && lower[0] <= 'Z')
    lower[0] = static_cast<char>(lower[0] + 32);
  return lower;
}

std::string ErrorText(int error) {
  return FileErrorText(error).str();
}

// The headers this side sends. One read back is the board's terminal
// echoing ours once the sender has gone, never the sender speaking.
bool OwnHeader(Frame frame) {
  switch (frame) {
    case Frame::ZRINIT:
    case Frame::ZACK:
    case Frame::ZSKIP:
    case Frame::ZRPOS:
    case Frame::ZFERR:
    case Frame::ZCRC:
      return true;
    default:
      return false;
  }
}

// A header of the sender's: any real one that is not ours.
bool SenderHeader(Frame frame) {
  return static_cast<int>(frame) >= 0 && frame != Frame::ZCAN && !OwnHeader(frame);
}

bool HexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// Where the echo of one of our hex headers at at ends: "**", ZDLE (as it
// is or shown as ^X), "B" and seven hex pairs; npos when none starts there.
size_t OwnHeaderEchoEnd(const std::string& text, size_t at) {
  if (text.compare(at, 2, "**") != 0) return std::string::npos;
  size_t i = at + 2;
  if (i < text.size() && text[i] == '\x18') {
    ++i;
  } else if (text.compare(i, 2, "^X") == 0) {
    i += 2;
  } else {
    return std::string::npos;
  }
  if (i >= text.size() || text[i] != 'B') return std::string::npos;
  size_t digits = 0;
  for (++i; i < text.size() && digits < 14 && HexDigit(text[i]); ++i) ++digits;
  return digits == 14 ? i : std::string::npos;
}

// Past the line end and XON behind an echoed header, raw or shown.
size_t PastHeaderTail(const std::string& text, size_t end) {
  for (;;) {
    if (end < text.size() &&
        std::string_view("\r\n\x11\x8a\x8d").find(text[end]) != std::string_view::npos) {
      ++end;
    } else if (text.compare(end, 2, "^Q") == 0) {
      end += 2;
    } else {
      return end;
    }
  }
}

// text without the echoes of our own hex headers and what ends their lines.
std::string WithoutOwnHeaders(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t end = OwnHeaderEchoEnd(text, at);
    if (end == std::string::npos) {
      out.push_back(text[at++]);
    } else {
      at = PastHeaderTail(text, end);
    }
  }
  return out;
}

}  // namespace

std::string SafeReceivedName(std::string_view announced) {
  std::string name;
  for (size_t at = 0; at < announced.size();) {
    const char c = announced[at];
    char32_t ch = 0;
    const size_t length = DecodeUtf8(announced, at, ch);
    if (length > 1) {
      // A control character in a name on disk would reach the user's own
      // terminal through every listing of the folder: C1 ones too (U+009B
      // is CSI to many terminals). Any other character stays whole, even
      // when one of its bytes is in the C1 range.
      if (ch < 0xA0) {
        name.push_back('_');
      } else {
        name.append(announced.substr(at, length));
      }
      at += length;
      continue;
    }
    ++at;
    const auto byte = static_cast<uint8_t>(c);
    if (c == '/' || c == '\\' || c == ':') {
      name.clear();
    } else if (byte < 32 || byte == 127 || (byte >= 0x80 && byte < 0xA0)) {
      // A C0 control, or a C1 one as a raw byte (not part of a character).
      name.push_back('_');
    } else {
      name.push_back(c);
    }
  }
  if (name == "." || name == "..") name.clear();
  return name;
}

Receiver::Receiver(LinkPort& port, TransferObserver& observer, int32_t lineSpeed,
                   const std::string& downloadDirectory, const RetryPolicy& policy)
    : policy_(policy),
      observer_(observer),
      link_(port, observer, status_),
      directory_(downloadDirectory),
      info_(kSubpacketMaximum) {
  if (lineSpeed != 0) link_.SetLineSpeed(lineSpeed);
}

void Receiver::SendInit(Frame type) {
  link_.SendHexHeader(Header::Flags(type, kZrinitFlags));
}

// Whether count bytes more than the sender announced may still be written:
// only while the disk keeps a floor of free space (64 MB or 1 % of it,
// whichever is more), so that a sender cannot fill the disk with a file it
// said was small.
bool Receiver::RoomBeyondAnnounced(size_t count) {
  struct statvfs info {};
  if (statvfs(directory_.c_str(), &info) != 0) return false;
  const int64_t block = static_cast<int64_t>(info.f_frsize);
  const int64_t free = static_cast<int64_t>(info.f_bavail) * block;
  const int64_t floor =
      std::max<int64_t>(int64_t{64} << 20, static_cast<int64_t>(info.f_blocks) * block / 100);
  return free - static_cast<int64_t>(count) - WriteBufferFill(file_) > floor;
}

// Each read waits at most until the sender's silence reaches its limit,
// so that the limit is kept to the millisecond, not to the next whole wait.
// The silence is the sender's: bytes that are not its headers or data (the
// board's terminal echoing our own requests, the board's words after the
// sender has died) do not end it.
void Receiver::LimitWaitToSilence() {
  const uint64_t silent = CurrentClock().MonotonicMillis() - heardMillis_;
  const uint64_t limit = policy_.senderSilenceMillis;
  const uint64_t left = silent < limit ? limit - silent : 0;
  link_.SetReadTimeout(std::min(kReadTimeoutMillis, left + 1));
}

// The sender said something: a header of its own or a good subpacket.
void Receiver::Heard(uint64_t now) {
  heardMillis_ = now;
  link_.MarkSpoken();
}

bool Receiver::SenderStopped() {
  if (CurrentClock().MonotonicMillis() - heardMillis_ < policy_.senderSilenceMillis) return false;
  status_.note = {Say::kSenderStopped};
  failReason_ = "sender stopped";
  senderGone_ = true;
  return true;
}

// What the board said after its sender had gone quiet, for the terminal:
// the text at the end of what arrived since, without our echoed headers.
std::string Receiver::BoardTextSinceSender() const {
  return BoardTextAtEnd(WithoutOwnHeaders(link_.ReceivedSinceMark()));
}

// A file that is not received: the window's status, the summary's note.
Receiver::Step Receiver::Refuse(const TransferNote& status, const std::string& note) {
  status_.note = status;
  endStatus_ = status;
  ++summary_.filesFailed;
  summary_.AddNote(note);
  return Step::kSkip;
}

// Creates the file under its own name, or when that name is taken by
// anything at all, under the first free numbered name beside it.
Receiver::Step Receiver::CreateReceived(bool nameTaken) {
  const size_t limit = NameLimit(directory_);
  std::string name = FittedName(name_, limit);
  for (int number = 1; number <= 999; ++number) {
    if (!nameTaken) {
      if (CreateNewTransferFile(directory_ + name, file_)) {
        if (name != name_) {
          status_.fileMode = 3;
          endStatus_ = {Say::kSavedAs, 0, name};
          summary_.AddNote("saved as " + name);
        }
        name_ = name;
        status_.fileName = name;
        return Step::kFile;
      }
      if (errno != EEXIST) {
        const std::string reason = ErrorText(errno);
        return Refuse({Say::kCannotCreateFile, 0, name, reason},
                      "cannot create " + name + ": " + Lower(reason));
      }
    }
    name = FittedName(NumberedName(name_, number), limit);
    nameTaken = LookUpExact(directory_ + name).exists;
  }
  return Refuse({Say::kNoFreeName, 0, name_}, "no free name for " + name_);
}

// Why the batch broke off, in the summary's words.
std::string Receiver::FailureReason() {
  // The link reports a stop either by the flag or by its own status.
  if (link_.StopLatched() || status_.note.say == Say::kCancelledFromKeyboard) {
    status_.note = {Say::kAbortedByEsc};
    return "aborted by Esc";
  }
  if (!failReason_.empty()) return failReason_;
  if (link_.CarrierLost()) {
    status_.note = {Say::kLostCarrier};
    return "lost carrier";
  }
  if (status_.note.say == Say::kTimeout) return "timeout";
  status_.note = {Say::kTransferFailed};
  return "transfer failed";
}

// The end of the batch: the sender answers the ZFIN with "OO" (over and
// out). Anything else that comes instead is the board talking again after
// the sender has gone: it stays in the buffer for the terminal, and no
// further ZFIN goes into a board that is no longer listening for one. A
// header from the sender (its ZFIN again: it missed ours) is answered anew.
void Receiver::AckFinish() {
  // Whatever is buffered already came after the sender's ZFIN: the board's
  // words, which stay for the terminal. The "OO" comes at once or not at
  // all (a server that flushes the terminal when the sender exits drops
  // it), so the wait is short: the user is done once the ZFINs have crossed.
  constexpr uint64_t kOverAndOutMillis = 1000;
  for (int tries = 4; tries > 0; --tries) {
    link_.SendHexHeader(Header::At(Frame::ZFIN, 0));
    int c = link_.ReadByte(kOverAndOutMillis);
    // The end of the sender's own header line is not the board's.
    while (c == XON || c == (LF | 0x80)) c = link_.ReadByte(kOverAndOutMillis);
    if (c < 0) return;
    if (c == 'O') {
      const int second = link_.ReadByte(550);
      if (second >= 0 && second != 'O') link_.UnreadByte();
      return;
    }
    if (c != ZPAD) {
      link_.UnreadByte();
      return;
    }
    // A new sender's start right behind this one: it is answered anew.
    link_.UnreadByte();
    if (link_.Unread().starts_with(kSessionStart)) return;
    link_.ReadByte(0);
    // The rest of the sender's hex header, up to its line end.
    for (int length = 0; length < 32; ++length) {
      c = link_.ReadByte(kOverAndOutMillis);
      if (c < 0) return;
      if ((c & 0x7F) == LF) break;
    }
  }
}

Receiver::Step Receiver::Init() {
  std::memset(link_.Attention(), 0, Link::kAttentionSize);
  for (int32_t tries = 1; policy_.receiverInits.GoesOn(tries); ++tries) {
    if (!link_.Connected()) {
      status_.note = {Say::kLostCarrier};
      return Step::kFailed;
    }
    SendInit(initType_);
    // Answers carry the bytes of the last header sent, as they always have.
    Header answer = Header::Flags(Frame::ZACK, kZrinitFlags);
    if (initType_ == Frame::ZSKIP) initType_ = Frame::ZRINIT;
    Step step = Step::kFailed;
    Wait wait = Wait::kReadOn;
    while (wait == Wait::kReadOn) wait = InitHeader(answer, step);
    if (wait == Wait::kEnded) return step;
  }
  status_.note = {Say::kTimeout};
  return Step::kFailed;
}

// One header while the receiver waits for a file.
Receiver::Wait Receiver::InitHeader(Header& answer, Step& step) {
  LimitWaitToSilence();
  Header header;
  const Frame frame = link_.ReadHeader(header);
  if (SenderHeader(frame)) Heard(CurrentClock().MonotonicMillis());
  size_t length = 0;
  switch (frame) {
    case Frame::ZFILE:
      return InitFile(answer, step);
    case Frame::ZSINIT:
      answer.type =
          link_.ReadSubpacket(link_.Attention(), Link::kAttentionSize - 1, length) == Packet::ZCRCW
              ? Frame::ZACK
              : Frame::ZNAK;
      link_.SendHexHeader(answer);
      return Wait::kReadOn;
    case Frame::ZFREECNT:
      answer = Header::At(Frame::ZACK, std::min<int64_t>(FreeBytes(directory_), 0x7FFFFFFF));
      link_.SendHexHeader(answer);
      return Wait::kReadOn;
    case Frame::ZCOMMAND:
      return InitCommand(header, answer, step);
    case Frame::ZCOMPL:
    case Frame::ZFIN:
      AckFinish();
      step = Step::kBatchEnd;
      return Wait::kEnded;
    case Frame::ZCAN:
    case Frame::kCarrierLost:
      step = Step::kFailed;
      return Wait::kEnded;
    default: {
      // An echo of our own is no answer: the wait for the sender goes on,
      // as long as its silence allows.
      const bool echo = OwnHeader(frame);
      if ((echo || frame == Frame::kTimeout) && SenderStopped()) {
        step = Step::kFailed;
        return Wait::kEnded;
      }
      return echo ? Wait::kReadOn : Wait::kAskAgain;
    }
  }
}

Receiver::Wait Receiver::InitFile(Header& answer, Step& step) {
  initType_ = Frame::ZRINIT;
  // A file's details end where the sender's bytes end, never in what an
  // earlier subpacket left in the buffer.
  std::fill(info_.begin(), info_.end(), 0);
  size_t length = 0;
  if (link_.ReadSubpacket(info_.data(), info_.size(), length) == Packet::ZCRCW) {
    step = Step::kFile;
    return Wait::kEnded;
  }
  answer.type = Frame::ZNAK;
  link_.SendHexHeader(answer);
  return Wait::kReadOn;
}

Receiver::Wait Receiver::InitCommand(Header& header, Header& answer, Step& step) {
  size_t length = 0;
  if (link_.ReadSubpacket(info_.data(), info_.size(), length) != Packet::ZCRCW) {
    answer.type = Frame::ZNAK;
    link_.SendHexHeader(answer);
    return Wait::kReadOn;
  }
  // A remote command is acknowledged as done but never run.
  for (int i = 0; i < 11; ++i) {
    link_.SendHexHeader(Header::At(Frame::ZCOMPL, 0));
    if (i < 10 && link_.ReadHeader(header) == Frame::ZFIN) break;
  }
  AckFinish();
  step = Step::kBatchEnd;
  return Wait::kEnded;
}

// The ZFILE's details: the name, its size and its date.
std::string Receiver::ParseFileInfo() {
  size_t pos = 0;
  const size_t size = info_.size();
  std::string announced;
  while (pos < size && info_[pos] != 0) announced.push_back(static_cast<char>(info_[pos++]));
  ++pos;  // the NUL
  name_ = SafeReceivedName(announced);
  status_.fileName = name_;

  uint64_t announcedSize = 0;
  while (pos < size && info_[pos] != ' ' && info_[pos] != 0) {
    announcedSize = announcedSize * 10u + static_cast<uint64_t>(info_[pos] - 48);
    ++pos;
  }
  ++pos;
  announcedSize_ = static_cast<int64_t>(announcedSize & 0x7FFFFFFFFFFFFFFFu);
  status_.fileSize = announcedSize_;

  std::string date;
  while (pos < size && info_[pos] >= '0' && info_[pos] <= '7')
    date.push_back(static_cast<char>(info_[pos++]));
  fileDate_ = OctalToSeconds(date);
  // A date of 0 is what a sender puts when it has none to give.
  hasDate_ = fileDate_ != 0;
  return announced;
}

Receiver::Step Receiver::ProcessFileInfo() {
  fileOpened_ = false;
  const std::string announced = ParseFileInfo();
  status_.note = {Say::kReceivingData};
  status_.fileMode = 0;
  resumePosition_ = 0;
  status_.startOffset = 0;

  if (name_.empty()) {
    status_.fileName = announced;
    return Refuse({Say::kRefusedName}, "refused name: " + announced);
  }
  int error = 0;
  if (!EnsureFolder(directory_, error)) {
    const std::string reason = ErrorText(error);
    return Refuse({Say::kCannotCreateFolder, 0, directory_, reason},
                  "cannot create " + directory_ + ": " + Lower(reason));
  }

  // A local file of that name is part of this download only when it
  // carries the sender's date: every received file is stamped with it from
  // its first write on. Anything else of that name is someone else's file
  // and is left whole. Without a date from the sender nothing says which
  // file it is, so no local file is the same one: the download gets a name
  // of its own, and a cut one starts again from 0 (a loss of time, never of
  // the user's file).
  // A name too long for the file system was stored shortened: that is the
  // name an earlier part of this file has.
  const LocalEntry local = LookUpExact(directory_ + FittedName(name_, NameLimit(directory_)));
  const bool sameFile = local.regular && hasDate_ && local.modified == fileDate_;
  if (sameFile && local.size == announcedSize_) return SkipComplete();
  if (sameFile && local.size < announcedSize_) return Resume(local.size);
  const Step created = CreateReceived(local.exists);
  if (created != Step::kFile) return created;
  fileOpened_ = true;
  if (hasDate_) KeepFileTime(file_, fileDate_);
  return Step::kFile;
}

Receiver::Step Receiver::SkipComplete() {
  status_.startOffset = announcedSize_;
  status_.bytesThisRun = 0;
  status_.fileMode = 4;
  status_.note = {Say::kFileComplete};
  endStatus_ = {Say::kFileComplete};
  ++summary_.filesSkipped;
  summary_.AddNote("skipped: already complete");
  return Step::kSkip;
}

// The local file is this one's start: the rest goes behind it.
Receiver::Step Receiver::Resume(int64_t localSize) {
  resumePosition_ = localSize;
  status_.startOffset = localSize;
  name_ = FittedName(name_, NameLimit(directory_));
  status_.fileName = name_;
  if (!OpenExisting(directory_ + name_, file_)) {
    status_.note = {Say::kErrorOpening, 0, name_};
    failReason_ = "cannot open " + name_;
    return Step::kFailed;
  }
  fileOpened_ = true;
  if (hasDate_) KeepFileTime(file_, fileDate_);
  if (!SeekTransferFile(file_, localSize)) {
    status_.note = {Say::kErrorPositioning};
    failReason_ = "cannot position " + name_;
    return Step::kFailed;
  }
  status_.fileMode = 1;
  summary_.AddInformation("resumed " + name_);
  return Step::kFile;
}

Receiver::Step Receiver::ReceiveFile() {
  Step result = ProcessFileInfo();
  if (result != Step::kFile) {
    if (result == Step::kSkip) initType_ = Frame::ZSKIP;
    observer_.FileStarted(status_);
    return result;
  }
  StartFile();
  FileState state = FileState::kAsk;
  while (state != FileState::kDone) {
    switch (state) {
      case FileState::kAsk:
        link_.SendHexHeader(Header::At(Frame::ZRPOS, position_));
        state = FileState::kHeader;
        break;
      case FileState::kHeader:
        state = HeaderInFile(result);
        break;
      case FileState::kData:
        state = DataInFile(result);
        break;
      case FileState::kRetry:
        observer_.Progress(status_);
        state = FileState::kAsk;
        break;
      case FileState::kDone:
        break;
    }
  }
  return result;
}

void Receiver::StartFile() {
  position_ = resumePosition_;
  status_.startOffset = position_;
  status_.bytesThisRun = 0;
  const int32_t perSecond = link_.LineSpeed() / 10;
  status_.estimatedSeconds = perSecond > 0
                                 ? static_cast<int32_t>(std::min<int64_t>(
                                       (status_.fileSize - position_) / perSecond, INT32_MAX))
                                 : 0;
  status_.note = status_.fileMode == 3 ? TransferNote{Say::kSavingAs, 0, name_}
                                       : TransferNote{Say::kReceivingData};
  observer_.FileStarted(status_);
  errors_ = 0;
  garbageSince_ = CurrentClock().MonotonicMillis();
}

// The file broke off: the window shows where.
Receiver::FileState Receiver::FileFailed(Step& result) {
  observer_.Progress(status_);
  result = Step::kFailed;
  return FileState::kDone;
}

// One more error in a row; false once they are too many.
bool Receiver::OneMoreError() {
  return policy_.receiverErrors.GoesOn(++errors_);
}

Receiver::FileState Receiver::HeaderInFile(Step& result) {
  LimitWaitToSilence();
  Header header;
  const Frame frame = link_.ReadHeader(header);
  if (SenderHeader(frame)) Heard(CurrentClock().MonotonicMillis());
  if (OwnHeader(frame)) {
    // An echo of our own: the wait for the sender goes on, as long as its
    // silence allows.
    return SenderStopped() ? FileFailed(result) : FileState::kHeader;
  }
  switch (frame) {
    case Frame::ZDATA:
      if (PositionOf(header) == position_) return FileState::kData;
      ++status_.errorCount;
      if (!OneMoreError()) return FileFailed(result);
      status_.note = {Say::kBadPosition};
      link_.SendAttention(link_.Attention());
      return FileState::kRetry;
    case Frame::ZNAK:
    case Frame::kTimeout:
      if (!OneMoreError() || (frame == Frame::kTimeout && SenderStopped()))
        return FileFailed(result);
      status_.bytesThisRun = position_ - status_.startOffset;
      return FileState::kRetry;
    case Frame::ZFILE: {
      size_t length = 0;
      link_.ReadSubpacket(info_.data(), info_.size(), length);
      return FileState::kRetry;
    }
    case Frame::ZEOF:
      if (PositionOf(header) != position_) return FileState::kHeader;
      result = Step::kEndOfFile;
      return FileState::kDone;
    case Frame::kGarbled:
      return GarbledInFile(result);
    default:
      return FileFailed(result);
  }
}

Receiver::FileState Receiver::GarbledInFile(Step& result) {
  // After a position request the sender's stale stream is still arriving:
  // on a fast line far more of it than the garbage limit. Asking again would
  // only start yet another stale stream, so the search simply goes on; the
  // sender's ZEOF or a time-out ends it if the request was lost. A stale
  // stream is over in a moment, though: garbage that goes on for seconds is
  // a sender gone wrong, and each second of it counts against the retries.
  if (link_.GarbageOverflow()) {
    const uint64_t now = CurrentClock().MonotonicMillis();
    if (now - garbageSince_ < policy_.garbageErrorMillis) return FileState::kHeader;
    garbageSince_ = now;
    ++status_.errorCount;
    if (!OneMoreError()) {
      status_.note = {Say::kTooMuchGarbage};
      failReason_ = "garbage from the sender";
      return FileFailed(result);
    }
    return FileState::kHeader;
  }
  if (!OneMoreError()) return FileFailed(result);
  status_.bytesThisRun = position_ - status_.startOffset;
  link_.SendAttention(link_.Attention());
  return FileState::kRetry;
}

Receiver::FileState Receiver::DataInFile(Step& result) {
  observer_.Progress(status_);
  LimitWaitToSilence();
  size_t length = 0;
  const Packet packet = link_.ReadSubpacket(info_.data(), info_.size(), length);
  status_.blockSize = static_cast<int32_t>(length);
  if (packet == Packet::kCancelled || packet == Packet::kCarrierLost) return FileFailed(result);
  if (!IsData(packet)) {
    const bool goesOn = OneMoreError();
    ++status_.errorCount;
    const bool timeout = packet == Packet::kTimeout;
    status_.note = {timeout ? Say::kTimeoutAt : Say::kBadCrcAt,
                    status_.startOffset + status_.bytesThisRun};
    if (!goesOn || (timeout && SenderStopped())) return FileFailed(result);
    return FileState::kRetry;
  }
  errors_ = 0;
  garbageSince_ = CurrentClock().MonotonicMillis();
  Heard(garbageSince_);
  return TakeData(length, packet, result);
}

// A good subpacket goes to the disk.
Receiver::FileState Receiver::TakeData(size_t length, Packet packet, Step& result) {
  result = Step::kFailed;
  if (position_ + static_cast<int64_t>(length) > announcedSize_ && !RoomBeyondAnnounced(length)) {
    status_.note = {Say::kMoreDataThanAnnounced};
    failReason_ = "more data than announced, disk space kept";
    return FileState::kDone;
  }
  const bool written = WriteBuffered(static_cast<int32_t>(length), info_.data(), file_);
  position_ += static_cast<int64_t>(length);
  status_.bytesThisRun = position_ - status_.startOffset;
  if (!written) {
    const std::string reason = ErrorText(file_.error);
    status_.note = {Say::kDiskError, 0, reason};
    failReason_ = Lower(reason);
    return FileState::kDone;
  }
  if (packet == Packet::ZCRCW || packet == Packet::ZCRCQ)
    link_.SendHexHeader(Header::At(Frame::ZACK, position_));
  return FrameEnds(packet) ? FileState::kHeader : FileState::kData;
}

Receiver::Step Receiver::ReceiveBatch() {
  for (;;) {
    if (!link_.Connected()) return Step::kFailed;
    fileInProgress_ = true;
    Step step = ReceiveFile();
    summary_.bytes += status_.bytesThisRun;
    if (step != Step::kSkip && fileOpened_) {
      // Every write has stamped the sender's date already; closing writes
      // the buffered rest and stamps it once more.
      fileOpened_ = false;
      const bool written = !file_.failed;
      if (!CloseTransferFile(file_) && written) {
        const std::string reason = ErrorText(file_.error);
        status_.note = {Say::kDiskError, 0, reason};
        failReason_ = Lower(reason);
        step = Step::kFailed;
      }
    }
    if (step == Step::kEndOfFile) ++summary_.filesDone;
    if (step != Step::kEndOfFile && step != Step::kSkip) return step;
    fileInProgress_ = false;
    step = Init();
    if (step == Step::kFile) {
      status_.startOffset = 0;
      status_.bytesThisRun = 0;
      status_.errorCount = 0;
      status_.MarkStart();
      status_.note = {Say::kWaitingForFile};
      status_.fileMode = 0;
      observer_.Progress(status_);
      continue;
    }
    if (step == Step::kBatchEnd) {
      status_.note =
          endStatus_.say == Say::kNothing ? TransferNote{Say::kTransferComplete} : endStatus_;
      return step;
    }
    return Step::kFailed;
  }
}

// One sender's session, from its start to the ZFIN exchange; true when it
// ended as it should.
bool Receiver::ReceiveSession() {
  initType_ = Frame::ZRINIT;
  const Step first = Init();
  status_.MarkStart();
  return first == Step::kBatchEnd || (first == Step::kFile && ReceiveBatch() == Step::kBatchEnd);
}

// Whether the next sender's start is here already: a board that runs its
// sender again at once sends it right behind the last one's "OO", often in
// the same receive. Only what has arrived is looked at; a start that comes
// later reaches the terminal, which starts a transfer of its own for it.
bool Receiver::NextSessionStarts() {
  if (!link_.InputWaiting()) return false;
  const size_t at = link_.Unread().find(kSessionStart);
  if (at == std::string_view::npos) return false;
  // What stands before it is the new sender's "rz".
  for (size_t i = 0; i < at; ++i) link_.ReadByte(0);
  Header header;
  if (link_.ReadHeader(header) != Frame::ZRQINIT) return false;
  status_.errorCount = 0;
  status_.note = {Say::kWaitingForFile};
  observer_.Progress(status_);
  return true;
}

bool Receiver::Run() {
  status_.sending = false;
  // Until the first file starts its own clock, the batch's start.
  status_.MarkStart();
  summary_.Start(false);
  directory_ = DownloadFolder(directory_);
  link_.SetReadTimeout(kReadTimeoutMillis);
  link_.NoteInputNow();
  Heard(CurrentClock().MonotonicMillis());
  bool batchEnded = ReceiveSession();
  // A second session right behind the first is answered at once, in the
  // same window, instead of at the sender's next try.
  while (batchEnded && NextSessionStarts()) batchEnded = ReceiveSession();
  if (!batchEnded) {
    if (file_.fd >= 0) CloseTransferFile(file_);
    // A sender that died left the board talking: its words since then
    // (read as the sender's, and dropped) belong on the terminal. A sender
    // that was still speaking a moment ago (or a cancel, which keeps the
    // board's words itself) leaves none.
    const bool senderQuiet =
        senderGone_ || (!link_.CancelSent() &&
                        CurrentClock().MonotonicMillis() - heardMillis_ >= kQuietBeforeBoardMillis);
    const std::string boardText = senderQuiet ? BoardTextSinceSender() : std::string();
    link_.SendCancel();
    if (!boardText.empty()) link_.KeepForTerminal(boardText);
    if (fileInProgress_) ++summary_.filesFailed;
    summary_.AddNote(FailureReason());
  }
  summary_.Finish();
  observer_.Progress(status_);
  return batchEnded && summary_.filesFailed == 0;
}

}  // namespace corvane
