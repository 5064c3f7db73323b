#include "transfer/receiver.h"

#include <sys/statvfs.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "transfer/transfer_files.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kInfoSize = 1024;
constexpr uint8_t kZrinitFlags = CANFDX | CANOVIO | CANBRK | CANFC32;  // 39

struct ReceiverState {
  ShortString directory;
  int sendType = ZRINIT;
  uint8_t info[kInfoSize] = {};
  ShortString name;
  int32_t announcedSize = 0;
  uint32_t fileDate = 0;
  int32_t resumePosition = 0;
  bool fileOpened = false;  // a file was opened for the current ZFILE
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

int32_t FreeBytes() {
  struct statvfs info {};
  std::string path = rx.directory.empty() ? std::string(".") : rx.directory.str();
  if (statvfs(path.c_str(), &info) != 0) return 0;
  unsigned long long bytes = static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
  return bytes > 0x7FFFFFFFull ? 0x7FFFFFFF : static_cast<int32_t>(bytes);
}

bool CreateReceived() {
  if (CreateTransferFile(rx.directory + rx.name, receiveFile)) return true;
  if (CreateTransferFile(ShortString("./") + rx.name, receiveFile)) return true;
  rx.name = ShortFileName(rx.name);
  if (!rx.name.empty() && rx.name != "." && rx.name != ".." &&
      CreateTransferFile(rx.directory + rx.name, receiveFile))
    return true;
  return false;
}

}  // namespace

ShortString SafeReceivedName(const ShortString& announced) {
  ShortString name;
  for (int i = 0; i < announced.size(); ++i) {
    uint8_t c = announced[i];
    if (c == '/' || c == '\\' || c == ':') {
      name.clear();
    } else {
      name.push_back(c);
    }
  }
  if (name == "." || name == "..") name.clear();
  return name;
}

void AckFinish() {
  StorePosition(0);
  PurgeReceiveBuffer();
  int n = 4;
  do {
    SendHexHeader(ZFIN, zlink.txHeader);
    int32_t c = ReadByteTimed(200);
    if (c == TIMEOUT || c == RCDO) break;
    if (c == 'O') {
      ReadByteTimed(10);
      break;
    }
    --n;
    CurrentClock().SleepMillis(1);
  } while (n > 0);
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
      int32_t c = ReadHeader(zlink.rxHeader);
      switch (c) {
        case ZFILE:
          rx.sendType = ZRINIT;
          if (ReadDataSubpacket(rx.info, kInfoSize) == GOTCRCW) return ZFILE;
          SendHexHeader(ZNAK, zlink.txHeader);
          again = true;
          break;
        case ZSINIT:
          if (ReadDataSubpacket(zlink.attention, kInfoSize) == GOTCRCW) {
            SendHexHeader(ZACK, zlink.txHeader);
          } else {
            SendHexHeader(ZNAK, zlink.txHeader);
          }
          again = true;
          break;
        case ZFREECNT:
          StorePosition(FreeBytes());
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
  ShortString announced;
  while (pos < kInfoSize && rx.info[pos] != 0 && announced.size() < ShortString::kMaxLength)
    announced.push_back(rx.info[pos++]);
  while (pos < kInfoSize && rx.info[pos] != 0) ++pos;
  ++pos;  // the NUL
  rx.name = SafeReceivedName(announced);
  transferStatus.fileName = rx.name;

  int32_t size = 0;
  while (pos < kInfoSize && rx.info[pos] != ' ' && rx.info[pos] != 0) {
    size = static_cast<int32_t>(static_cast<uint32_t>(size) * 10u +
                                static_cast<uint32_t>(rx.info[pos] - 48));
    ++pos;
  }
  ++pos;
  rx.announcedSize = size;
  transferStatus.fileSize = size;

  ShortString date;
  while (pos < kInfoSize && rx.info[pos] >= '0' && rx.info[pos] <= '7')
    date.push_back(rx.info[pos++]);
  rx.fileDate = OctalToDosTime(date);
  transferStatus.statusMessage = "Receiving data";

  if (rx.name.empty()) {
    transferStatus.fileName = announced;
    transferStatus.statusMessage = "Refused file name: skipped";
    return ZSKIP;
  }

  ShortString found;
  int32_t localSize = 0;
  uint32_t localTime = 0;
  bool exists =
      zlink.resumeSwitch && GetFileInfo(rx.directory + rx.name, found, localSize, localTime, true);
  if (exists && localSize == rx.announcedSize) {
    transferStatus.startOffset = localSize;
    transferStatus.bytesThisRun = 0;
    transferStatus.statusMessage = "File is already complete";
    return ZSKIP;
  }
  if (exists && rx.announcedSize > localSize) {
    rx.resumePosition = localSize;
    transferStatus.startOffset = localSize;
    if (!OpenExisting(rx.directory + rx.name, receiveFile)) {
      transferStatus.statusMessage = ShortString("Error opening ") + rx.name;
      return ERROR;
    }
    rx.fileOpened = true;
    if (!SeekTransferFile(receiveFile, localSize)) {
      transferStatus.statusMessage = "Error positioning file";
      return ERROR;
    }
    transferStatus.fileMode = 1;
    return 0;
  }
  transferStatus.fileMode = exists ? 2 : 0;
  rx.resumePosition = 0;
  transferStatus.startOffset = 0;
  if (!CreateReceived()) {
    if (rx.name.empty()) {
      transferStatus.statusMessage = "Refused file name: skipped";
      return ZSKIP;
    }
    transferStatus.statusMessage = ShortString("Unable to create ") + rx.name;
    return ERROR;
  }
  rx.fileOpened = true;
  transferStatus.fileName = rx.name;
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
  transferStatus.statusMessage = "Receiving data";
  CallDraw();
  int n = 10;

  enum { kAsk, kHeader, kData, kRetry } step = kAsk;
  for (;;) {
    switch (step) {
      case kAsk:
        StorePosition(p);
        SendHexHeader(ZRPOS, zlink.txHeader);
        step = kHeader;
        break;
      case kHeader:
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
            if (--n < 0) {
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
            // time-out ends it if the request was lost.
            if (zlink.garbageOverflow) break;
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
          if (n < 0) {
            CallUpdate();
            return ERROR;
          }
          step = kRetry;
          break;
        }
        if (c >= GOTCRCE && c <= GOTCRCW) {
          n = 10;
          if (!WriteBuffered(zlink.subpacketCount, rx.info, receiveFile)) {
            transferStatus.statusMessage = "Disk write error";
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
    int32_t c = ReceiveFile();
    if (c != ZSKIP && rx.fileOpened) {
      CloseTransferFile(receiveFile);
      // The date is set on the closed and reopened file, so the last write
      // cannot move it again.
      if (!OpenExisting(receiveFile.name, receiveFile)) return ERROR;
      SetFileTime(receiveFile, rx.fileDate);
      CloseTransferFile(receiveFile);
    }
    if (c != ZEOF && c != ZSKIP) return c;
    c = ReceiverInit();
    if (c == ZFILE) {
      transferStatus.startOffset = 0;
      transferStatus.bytesThisRun = 0;
      transferStatus.errorCount = 0;
      transferStatus.startTick = TickCount();
      transferStatus.statusMessage = "Waiting for File";
      transferStatus.fileMode = 0;
      CallUpdate();
      continue;
    }
    if (c == ZCOMPL) {
      transferStatus.statusMessage = "Transfer complete";
      return 0;
    }
    return ERROR;
  }
}

void ZmodemReceive(bool& success, TransferProc update, TransferProc draw, int32_t connection,
                   int32_t lineSpeed, const ShortString& downloadDirectory) {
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
  if (connection == 0) {
    transferStatus.statusMessage = "Serial port # is 0!?";
    success = false;
    CallUpdate();
    return;
  }
  AttachLink(connection);
  zlink.peerClosed = false;
  if (lineSpeed != 0) zlink.lineSpeed = lineSpeed;
  rx.directory = downloadDirectory;
  if (!rx.directory.empty() && rx.directory[rx.directory.size() - 1] != '/') rx.directory += "/";
  zlink.receiveTimeout = 3240;
  rx.sendType = ZRINIT;
  int32_t c = ReceiverInit();
  transferStatus.startTick = TickCount();
  success = c == ZCOMPL || (c == ZFILE && ReceiveBatch() == 0);
  if (!success) {
    if (receiveFile.fd >= 0) CloseTransferFile(receiveFile);
    SendCancel();
  }
  CallUpdate();
}

}  // namespace corvane
