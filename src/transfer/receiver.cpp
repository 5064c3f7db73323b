#include "transfer/receiver.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "transfer/download_folder.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_summary.h"
#include "util/strings.h"

namespace corvane {

namespace {

// The longest data subpacket taken: senders with 8 KB blocks send that
// much; anything longer is a damaged packet and asked for again.
constexpr int kInfoSize = 8192;
constexpr uint8_t kZrinitFlags = CANFDX | CANOVIO | CANBRK | CANFC32;  // 39

struct ReceiverState {
  std::string directory;
  int sendType = ZRINIT;
  uint8_t info[kInfoSize] = {};
  std::string name;
  int32_t announcedSize = 0;
  int64_t fileDate = 0;  // seconds since 1970
  bool hasDate = false;
  int32_t resumePosition = 0;
  bool fileOpened = false;      // a file was opened for the current ZFILE
  bool fileInProgress = false;  // a ZFILE arrived and its file is not done
  ShortString endStatus;        // the status the batch ends with, when not "Transfer complete"
  std::string failReason;       // why the transfer failed, for the summary
  TransferProc update = nullptr;
  TransferProc draw = nullptr;
};

ReceiverState rx;

void CallUpdate() {
  if (rx.update) rx.update();
}
void CallDraw() {
  if (rx.draw) rx.draw();
}

void SendZrinit(int type) {
  StorePosition(0);
  zlink.txHeader[3] = kZrinitFlags;
  SendHexHeader(type, zlink.txHeader);
}

int64_t FreeBytes() {
  struct statvfs info {};
  if (statvfs(rx.directory.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// Whether count bytes more than the sender announced may still be written:
// only while the disk keeps a floor of free space (64 MB or 1 % of it,
// whichever is more), so that a sender cannot fill the disk with a file it
// said was small.
bool RoomBeyondAnnounced(int32_t count) {
  struct statvfs info {};
  if (statvfs(rx.directory.c_str(), &info) != 0) return false;
  const int64_t block = static_cast<int64_t>(info.f_frsize);
  const int64_t free = static_cast<int64_t>(info.f_bavail) * block;
  const int64_t floor =
      std::max<int64_t>(int64_t{64} << 20, static_cast<int64_t>(info.f_blocks) * block / 100);
  return free - count - WriteBufferFill() > floor;
}

// How long the sender may stay silent before the transfer ends; the
// window's clocks go on meanwhile.
constexpr uint64_t kSilenceMillis = 60000;
// The wait of one read: a few of them make up the silence allowed.
constexpr uint32_t kReadTimeoutTicks = 182;  // ten seconds

// Each read waits at most until the sender's silence reaches its limit,
// so that the limit is kept to the tick, not to the next whole wait.
void LimitWaitToSilence() {
  const uint64_t silent = CurrentClock().MonotonicMillis() - zlink.lastInputMillis;
  const uint64_t left = silent < kSilenceMillis ? kSilenceMillis - silent : 0;
  zlink.receiveTimeout =
      static_cast<uint32_t>(std::min<uint64_t>(kReadTimeoutTicks, left * 18 / 1000 + 1));
}

bool SenderStopped() {
  if (CurrentClock().MonotonicMillis() - zlink.lastInputMillis < kSilenceMillis) return false;
  transferStatus.statusMessage = "Sender stopped";
  rx.failReason = "sender stopped";
  return true;
}

// A file that is not received: the window's status, the summary's note.
int32_t Refuse(const ShortString& status, const std::string& note) {
  transferStatus.statusMessage = status;
  rx.endStatus = status;
  ++transferSummary.filesFailed;
  AddSummaryNote(note);
  return ZSKIP;
}

std::string Lower(const ShortString& text) {
  std::string lower = text.str();
  if (!lower.empty() && lower[0] >= 'A' && lower[0] <= 'Z')
    lower[0] = static_cast<char>(lower[0] + 32);
  return lower;
}

// Creates the file under its own name, or when that name is taken by
// anything at all, under the first free numbered name beside it.
int32_t CreateReceived(bool nameTaken) {
  const size_t limit = NameLimit(rx.directory);
  std::string name = FittedName(rx.name, limit);
  for (int number = 1; number <= 999; ++number) {
    if (!nameTaken) {
      if (CreateNewTransferFile(rx.directory + name, receiveFile)) {
        if (name != rx.name) {
          transferStatus.fileMode = 3;
          rx.endStatus = ShortString("Saved as ") + name;
          AddSummaryNote("saved as " + name);
        }
        rx.name = name;
        transferStatus.fileName = ShortString(name);
        return 0;
      }
      if (errno != EEXIST) {
        ShortString reason = FileErrorText(errno);
        return Refuse(ShortString("Unable to create ") + name + ": " + reason,
                      "cannot create " + name + ": " + Lower(reason));
      }
    }
    name = FittedName(NumberedName(rx.name, number), limit);
    nameTaken = LookUpExact(rx.directory + name).exists;
  }
  return Refuse(ShortString("No free name for ") + rx.name, "no free name for " + rx.name);
}

// Why the batch broke off, in the summary's words.
std::string FailureReason() {
  // The link reports an Esc either by the flag or by its own status.
  if (zlink.keyboardAbort || transferStatus.statusMessage == "Cancelled from keyboard") {
    transferStatus.statusMessage = "Aborted by Esc";
    return "aborted by Esc";
  }
  if (!rx.failReason.empty()) return rx.failReason;
  if (zlink.peerClosed || !LinkConnected()) {
    transferStatus.statusMessage = "Lost carrier";
    return "lost carrier";
  }
  if (transferStatus.statusMessage == "Timeout") return "timeout";
  transferStatus.statusMessage = "Transfer failed";
  return "transfer failed";
}

}  // namespace

std::string SafeReceivedName(std::string_view announced) {
  std::string name;
  for (char c : announced) {
    if (c == '/' || c == '\\' || c == ':') {
      name.clear();
    } else if (static_cast<uint8_t>(c) < 32 || c == 127) {
      // A control character in a name on disk would reach the user's own
      // terminal through every listing of the folder.
      name.push_back('_');
    } else {
      name.push_back(c);
    }
  }
  if (name == "." || name == "..") name.clear();
  return name;
}

// The end of the batch: the sender answers the ZFIN with "OO" (over and
// out). Anything else that comes instead is the board talking again after
// the sender has gone: it stays in the buffer for the terminal, and no
// further ZFIN goes into a board that is no longer listening for one. A
// header from the sender (its ZFIN again: it missed ours) is answered anew.
void AckFinish() {
  StorePosition(0);
  // Whatever is buffered already came after the sender's ZFIN: the board's
  // words, which stay for the terminal. The "OO" comes at once or not at
  // all (a server that flushes the terminal when the sender exits drops
  // it), so the wait is short: the user is done once the ZFINs have crossed.
  constexpr uint32_t kOverAndOutTicks = 18;
  for (int tries = 4; tries > 0; --tries) {
    SendHexHeader(ZFIN, zlink.txHeader);
    int32_t c = ReadByteTimed(kOverAndOutTicks);
    // The end of the sender's own header line is not the board's.
    while (c == XON || c == (LF | 0x80)) c = ReadByteTimed(kOverAndOutTicks);
    if (c == TIMEOUT || c == RCDO) return;
    if (c == 'O') {
      int32_t second = ReadByteTimed(10);
      if (second >= 0 && second != 'O') --zlink.readIndex;
      return;
    }
    if (c != ZPAD) {
      --zlink.readIndex;
      return;
    }
    // The rest of the sender's hex header, up to its line end.
    for (int length = 0; length < 32; ++length) {
      c = ReadByteTimed(18);
      if (c < 0) return;
      if ((c & 0x7F) == LF) break;
    }
  }
}

int32_t ReceiverInit() {
  std::memset(zlink.attention, 0, sizeof zlink.attention);
  for (int tries = 10; tries > 0; --tries) {
    if (!LinkConnected()) {
      transferStatus.statusMessage = "Lost carrier";
      return ERROR;
    }
    SendZrinit(rx.sendType);
    if (rx.sendType == ZSKIP) rx.sendType = ZRINIT;
    for (bool again = true; again;) {
      again = false;
      LimitWaitToSilence();
      int32_t c = ReadHeader(zlink.rxHeader);
      switch (c) {
        case ZFILE:
          rx.sendType = ZRINIT;
          // A file's details end where the sender's bytes end, never in
          // what an earlier subpacket left in the buffer.
          std::memset(rx.info, 0, sizeof rx.info);
          if (ReadDataSubpacket(rx.info, kInfoSize) == GOTCRCW) return ZFILE;
          SendHexHeader(ZNAK, zlink.txHeader);
          again = true;
          break;
        case ZSINIT:
          if (ReadDataSubpacket(zlink.attention, kAttentionSize - 1) == GOTCRCW) {
            SendHexHeader(ZACK, zlink.txHeader);
          } else {
            SendHexHeader(ZNAK, zlink.txHeader);
          }
          again = true;
          break;
        case ZFREECNT:
          StorePosition(static_cast<int32_t>(std::min<int64_t>(FreeBytes(), 0x7FFFFFFF)));
          SendHexHeader(ZACK, zlink.txHeader);
          again = true;
          break;
        case ZCOMMAND:
          if (ReadDataSubpacket(rx.info, kInfoSize) == GOTCRCW) {
            // A remote command is acknowledged as done but never run.
            StorePosition(0);
            for (int i = 0; i < 11; ++i) {
              SendHexHeader(ZCOMPL, zlink.txHeader);
              if (i < 10 && ReadHeader(zlink.rxHeader) == ZFIN) break;
            }
            AckFinish();
            return ZCOMPL;
          }
          SendHexHeader(ZNAK, zlink.txHeader);
          again = true;
          break;
        case ZCOMPL:
        case ZFIN:
          AckFinish();
          return ZCOMPL;
        case ZCAN:
        case RCDO:
          return c;
        default:
          if (c == TIMEOUT && SenderStopped()) return ERROR;
          break;
      }
    }
  }
  transferStatus.statusMessage = "Timeout";
  return ERROR;
}

int32_t ProcessFileInfo() {
  rx.fileOpened = false;
  int pos = 0;
  std::string announced;
  while (pos < kInfoSize && rx.info[pos] != 0)
    announced.push_back(static_cast<char>(rx.info[pos++]));
  ++pos;  // the NUL
  rx.name = SafeReceivedName(announced);
  transferStatus.fileName = ShortString(rx.name);

  int32_t size = 0;
  while (pos < kInfoSize && rx.info[pos] != ' ' && rx.info[pos] != 0) {
    size = static_cast<int32_t>(static_cast<uint32_t>(size) * 10u +
                                static_cast<uint32_t>(rx.info[pos] - 48));
    ++pos;
  }
  ++pos;
  rx.announcedSize = size;
  transferStatus.fileSize = size;

  std::string date;
  while (pos < kInfoSize && rx.info[pos] >= '0' && rx.info[pos] <= '7')
    date.push_back(static_cast<char>(rx.info[pos++]));
  rx.fileDate = OctalToSeconds(date);
  // A date of 0 is what a sender puts when it has none to give.
  rx.hasDate = rx.fileDate != 0;
  transferStatus.statusMessage = "Receiving data";
  transferStatus.fileMode = 0;
  rx.resumePosition = 0;
  transferStatus.startOffset = 0;

  if (rx.name.empty()) {
    transferStatus.fileName = ShortString(announced);
    return Refuse("Refused file name: skipped", "refused name: " + announced);
  }
  int error = 0;
  if (!EnsureFolder(rx.directory, error)) {
    ShortString reason = FileErrorText(error);
    return Refuse(ShortString("Cannot create ") + rx.directory + ": " + reason,
                  "cannot create " + rx.directory + ": " + Lower(reason));
  }

  // A local file of that name is part of this download only when it
  // carries the sender's date: every received file is stamped with it from
  // its first write on. Anything else of that name is someone else's file
  // and is left whole.
  // A name too long for the file system was stored shortened: that is the
  // name an earlier part of this file has.
  LocalEntry local = LookUpExact(rx.directory + FittedName(rx.name, NameLimit(rx.directory)));
  bool sameFile =
      local.regular && zlink.resumeSwitch && (!rx.hasDate || local.modified == rx.fileDate);
  if (sameFile && local.size == rx.announcedSize) {
    transferStatus.startOffset = rx.announcedSize;
    transferStatus.bytesThisRun = 0;
    transferStatus.fileMode = 4;
    transferStatus.statusMessage = "File is already complete";
    rx.endStatus = "File is already complete";
    ++transferSummary.filesSkipped;
    AddSummaryNote("skipped: already complete");
    return ZSKIP;
  }
  if (sameFile && local.size < rx.announcedSize) {
    int32_t localSize = static_cast<int32_t>(local.size);
    rx.resumePosition = localSize;
    transferStatus.startOffset = localSize;
    rx.name = FittedName(rx.name, NameLimit(rx.directory));
    transferStatus.fileName = ShortString(rx.name);
    if (!OpenExisting(rx.directory + rx.name, receiveFile)) {
      transferStatus.statusMessage = ShortString("Error opening ") + rx.name;
      rx.failReason = "cannot open " + rx.name;
      return ERROR;
    }
    rx.fileOpened = true;
    if (rx.hasDate) KeepFileTime(receiveFile, rx.fileDate);
    if (!SeekTransferFile(receiveFile, localSize)) {
      transferStatus.statusMessage = "Error positioning file";
      rx.failReason = "cannot position " + rx.name;
      return ERROR;
    }
    transferStatus.fileMode = 1;
    AddSummaryInformation("resumed " + rx.name);
    return 0;
  }
  int32_t created = CreateReceived(local.exists);
  if (created != 0) return created;
  rx.fileOpened = true;
  if (rx.hasDate) KeepFileTime(receiveFile, rx.fileDate);
  return 0;
}

int32_t ReceiveFile() {
  int32_t c = ProcessFileInfo();
  if (c != 0) {
    if (c == ZSKIP) rx.sendType = ZSKIP;
    CallDraw();
    return c;
  }
  int32_t p = rx.resumePosition;
  zlink.rxPosition = p;
  transferStatus.startOffset = p;
  transferStatus.bytesThisRun = 0;
  int32_t perSecond = zlink.lineSpeed / 10;
  transferStatus.estimatedSeconds = perSecond > 0 ? (transferStatus.fileSize - p) / perSecond : 0;
  transferStatus.statusMessage = transferStatus.fileMode == 3 ? ShortString("Saving as ") + rx.name
                                                              : ShortString("Receiving data");
  CallDraw();
  int n = 10;
  // When garbage was last charged against the retries.
  uint64_t garbageSince = CurrentClock().MonotonicMillis();

  enum { kAsk, kHeader, kData, kRetry } step = kAsk;
  for (;;) {
    switch (step) {
      case kAsk:
        StorePosition(p);
        SendHexHeader(ZRPOS, zlink.txHeader);
        step = kHeader;
        break;
      case kHeader:
        LimitWaitToSilence();
        c = ReadHeader(zlink.rxHeader);
        switch (c) {
          case ZDATA:
            if (zlink.rxPosition != p) {
              --n;
              ++transferStatus.errorCount;
              if (n < 0) {
                CallUpdate();
                return ERROR;
              }
              transferStatus.statusMessage = "Bad position";
              SendAttention(zlink.attention);
              step = kRetry;
            } else {
              step = kData;
            }
            break;
          case ZNAK:
          case TIMEOUT:
            if (--n < 0 || (c == TIMEOUT && SenderStopped())) {
              CallUpdate();
              return ERROR;
            }
            transferStatus.bytesThisRun = p - transferStatus.startOffset;
            step = kRetry;
            break;
          case ZFILE:
            ReadDataSubpacket(rx.info, kInfoSize);
            step = kRetry;
            break;
          case ZEOF:
            if (zlink.rxPosition == p) return ZEOF;
            break;
          case ERROR:
            // After a position request the sender's stale stream is still
            // arriving: on a fast line far more of it than the garbage
            // limit. Asking again would only start yet another stale
            // stream, so the search simply goes on; the sender's ZEOF or a
            // time-out ends it if the request was lost. A stale stream is
            // over in a moment, though: garbage that goes on for seconds
            // is a sender gone wrong, and each second of it counts
            // against the retries.
            if (zlink.garbageOverflow) {
              const uint64_t now = CurrentClock().MonotonicMillis();
              if (now - garbageSince < 1000) break;
              garbageSince = now;
              ++transferStatus.errorCount;
              if (--n < 0) {
                transferStatus.statusMessage = "Too much garbage";
                rx.failReason = "garbage from the sender";
                CallUpdate();
                return ERROR;
              }
              break;
            }
            if (--n < 0) {
              CallUpdate();
              return ERROR;
            }
            transferStatus.bytesThisRun = p - transferStatus.startOffset;
            SendAttention(zlink.attention);
            step = kRetry;
            break;
          default:
            CallUpdate();
            return ERROR;
        }
        break;
      case kData:
        CallUpdate();
        LimitWaitToSilence();
        c = ReadDataSubpacket(rx.info, kInfoSize);
        transferStatus.blockSize = zlink.subpacketCount;
        if (c == ZCAN || c == RCDO) {
          CallUpdate();
          return ERROR;
        }
        if (c == ERROR || c == TIMEOUT) {
          --n;
          ++transferStatus.errorCount;
          transferStatus.statusMessage =
              IntToStr(transferStatus.startOffset + transferStatus.bytesThisRun) +
              (c == ERROR ? " : Bad CRC" : " : Timeout");
          if (n < 0 || (c == TIMEOUT && SenderStopped())) {
            CallUpdate();
            return ERROR;
          }
          step = kRetry;
          break;
        }
        if (c >= GOTCRCE && c <= GOTCRCW) {
          n = 10;
          garbageSince = CurrentClock().MonotonicMillis();
          if (p + zlink.subpacketCount > rx.announcedSize &&
              !RoomBeyondAnnounced(zlink.subpacketCount)) {
            transferStatus.statusMessage = "More data than announced";
            rx.failReason = "more data than announced, disk space kept";
            return ERROR;
          }
          if (!WriteBuffered(zlink.subpacketCount, rx.info, receiveFile)) {
            ShortString reason = FileErrorText(receiveFile.error);
            transferStatus.statusMessage = reason;
            rx.failReason = Lower(reason);
            p += zlink.subpacketCount;
            transferStatus.bytesThisRun = p - transferStatus.startOffset;
            return ERROR;
          }
          p += zlink.subpacketCount;
          transferStatus.bytesThisRun = p - transferStatus.startOffset;
          if (c == GOTCRCW || c == GOTCRCQ) {
            StorePosition(p);
            SendHexHeader(ZACK, zlink.txHeader);
          }
          if (c == GOTCRCW || c == GOTCRCE) step = kHeader;
          break;
        }
        step = kRetry;
        break;
      case kRetry:
        CallUpdate();
        step = kAsk;
        break;
    }
  }
}

int32_t ReceiveBatch() {
  for (;;) {
    if (!LinkConnected()) return ERROR;
    rx.fileInProgress = true;
    int32_t c = ReceiveFile();
    transferSummary.bytes += transferStatus.bytesThisRun;
    if (c != ZSKIP && rx.fileOpened) {
      // Every write has stamped the sender's date already; closing writes
      // the buffered rest and stamps it once more.
      rx.fileOpened = false;
      bool written = !receiveFile.failed;
      if (!CloseTransferFile(receiveFile) && written) {
        ShortString reason = FileErrorText(receiveFile.error);
        transferStatus.statusMessage = reason;
        rx.failReason = Lower(reason);
        c = ERROR;
      }
    }
    if (c == ZEOF) ++transferSummary.filesDone;
    if (c != ZEOF && c != ZSKIP) return c;
    rx.fileInProgress = false;
    c = ReceiverInit();
    if (c == ZFILE) {
      transferStatus.startOffset = 0;
      transferStatus.bytesThisRun = 0;
      transferStatus.errorCount = 0;
      MarkTransferStart();
      transferStatus.statusMessage = "Waiting for File";
      transferStatus.fileMode = 0;
      CallUpdate();
      continue;
    }
    if (c == ZCOMPL) {
      transferStatus.statusMessage =
          rx.endStatus.empty() ? ShortString("Transfer complete") : rx.endStatus;
      return 0;
    }
    return ERROR;
  }
}

void ZmodemReceive(bool& success, TransferProc update, TransferProc draw, int32_t connection,
                   int32_t lineSpeed, const std::string& downloadDirectory) {
  zlink.keyboardAbort = false;
  ResetLinkInput();
  transferStatus.startOffset = 0;
  transferStatus.errorCount = 0;
  transferStatus.blockSize = 0;
  transferStatus.bytesThisRun = 0;
  transferStatus.checkLabel.clear();
  transferStatus.statusMessage.clear();
  rx.update = update;
  rx.draw = draw;
  rx.fileOpened = false;
  rx.endStatus.clear();
  rx.failReason.clear();
  rx.fileInProgress = false;
  StartSummary(false);
  if (connection == 0) {
    transferStatus.statusMessage = "Serial port # is 0!?";
    AddSummaryNote("no connection");
    success = false;
    CallUpdate();
    return;
  }
  AttachLink(connection);
  zlink.peerClosed = false;
  if (lineSpeed != 0) zlink.lineSpeed = lineSpeed;
  rx.directory = DownloadFolder(downloadDirectory);
  zlink.receiveTimeout = kReadTimeoutTicks;
  zlink.lastInputMillis = CurrentClock().MonotonicMillis();
  zlink.waitUpdate = update;
  rx.sendType = ZRINIT;
  int32_t c = ReceiverInit();
  MarkTransferStart();
  bool batchEnded = c == ZCOMPL || (c == ZFILE && ReceiveBatch() == 0);
  if (!batchEnded) {
    if (receiveFile.fd >= 0) CloseTransferFile(receiveFile);
    SendCancel();
    if (rx.fileInProgress) ++transferSummary.filesFailed;
    AddSummaryNote(FailureReason());
  }
  zlink.waitUpdate = nullptr;
  success = batchEnded && transferSummary.filesFailed == 0;
  FinishSummary();
  CallUpdate();
}

}  // namespace corvane
