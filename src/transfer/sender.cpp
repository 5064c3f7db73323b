#include "transfer/sender.h"

#include <cstring>

#include "platform/clock.h"
#include "screen/keyboard.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_summary.h"
#include "util/key_codes.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kBlockMaximum = 1024;

struct SenderState {
  ShortString path;
  ShortString foundName;
  int32_t fileSize = 0;
  int64_t fileTime = 0;
  uint8_t info[1024] = {};
  int32_t infoLength = 0;
  int32_t txPosition = 0;
  int32_t receiverBuffer = 0;
  int32_t blockLength = 0;
  int32_t blockMaximum = 0;
  int32_t goodBlocks = 0;
  int32_t goodBlocksNeeded = 1;
  int32_t countdown = 0;
  uint8_t data[kBlockMaximum] = {};
  TransferProc update = nullptr;
  TransferProc draw = nullptr;
};

SenderState tx;

void CallUpdate() {
  if (tx.update) tx.update();
}
void CallDraw() {
  if (tx.draw) tx.draw();
}

// ESC aborts; any other key is dropped. With pause set an idle pass sleeps
// 1 ms; the data loop passes false, so the stream is paced by the socket.
bool KeyboardAbort(bool pause) {
  if (zlink.keyboardAbort) return true;
  if (KeyAvailable()) {
    if (ReadKey() == kEsc) {
      zlink.keyboardAbort = true;
      return true;
    }
  } else if (pause) {
    CurrentClock().SleepMillis(1);
  }
  return false;
}

// Drops what the receiver sent; true when a header (CAN or ZPAD) starts.
// RCDO comes back as lost.
bool HeaderArriving(bool& lost) {
  lost = false;
  while (FillReceiveBuffer()) {
    int32_t c = ReadByteTimed(200);
    if (c == CAN || c == ZPAD) {
      // The byte stays for the header reader: a binary header has a single
      // ZPAD, and a cancel is only seen with all of its CANs.
      --zlink.readIndex;
      return true;
    }
    if (c == RCDO) {
      lost = true;
      return false;
    }
  }
  if (!LinkConnected()) lost = true;
  return false;
}

// A failed file: Esc and a lost connection say so whatever step they hit.
void NoteSendFailure(const char* otherwise) {
  ++transferSummary.filesFailed;
  if (zlink.keyboardAbort) {
    AddSummaryNote("aborted by Esc");
  } else if (zlink.peerClosed || !LinkConnected()) {
    AddSummaryNote("lost carrier");
  } else {
    AddSummaryNote(otherwise);
  }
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

int32_t AwaitReceiverInit() {
  for (int headers = 0; headers < 10; ++headers) {
    int32_t c = ReadHeader(zlink.rxHeader);
    switch (c) {
      case ZCHALLENGE:
        StorePosition(zlink.rxPosition);
        SendHexHeader(ZACK, zlink.txHeader);
        break;
      case ZCOMMAND:
        StorePosition(0);
        SendHexHeader(ZRQINIT, zlink.txHeader);
        break;
      case ZRINIT:
        tx.receiverBuffer = zlink.rxHeader[0] + 256 * zlink.rxHeader[1];
        zlink.sendCrc32 = zlink.crc32Switch && (zlink.rxHeader[3] & CANFC32) != 0;
        transferStatus.checkLabel = zlink.sendCrc32 ? "CRC-32" : "CRC-16";
        return 0;
      case ZCAN:
      case RCDO:
      case TIMEOUT:
        return ERROR;
      case ZRQINIT:
        if (zlink.rxHeader[3] == ZCOMMAND) break;
        SendHexHeader(ZNAK, zlink.txHeader);
        break;
      default:
        SendHexHeader(ZNAK, zlink.txHeader);
        break;
    }
  }
  return ERROR;
}

int32_t Resync() {
  int allowance = 7;
  for (;;) {
    int32_t c = ReadHeader(zlink.rxHeader);
    PurgeReceiveBuffer();
    switch (c) {
      case TIMEOUT:
        if (--allowance < 0) {
          transferStatus.statusMessage = "Timeout";
          return ERROR;
        }
        continue;
      case ZCAN:
      case ZABORT:
      case ZFIN:
      case RCDO:
        transferStatus.statusMessage = "Abort";
        return ERROR;
      case ZRPOS:
        if (!SeekTransferFile(sendFile, zlink.rxPosition)) {
          transferStatus.statusMessage = "File seek error";
          return ERROR;
        }
        transferStatus.statusMessage =
            ShortString("Resending from : ") + IntToStr(zlink.rxPosition);
        tx.txPosition = zlink.rxPosition;
        return ZRPOS;
      case ZSKIP:
      case ZRINIT:
      case ZACK:
        transferStatus.statusMessage = "Waiting for file";
        return c;
      default:
        transferStatus.statusMessage = "Received Junk";
        SendBinaryHeader(zlink.txHeader, ZNAK);
        continue;
    }
  }
}

int32_t SendFileData() {
  tx.blockMaximum = zlink.lineSpeed < 300 ? 128 : kBlockMaximum;
  if (tx.receiverBuffer > 0 && tx.receiverBuffer < tx.blockMaximum)
    tx.blockMaximum = tx.receiverBuffer;
  tx.blockLength = tx.blockMaximum;
  transferStatus.blockSize = tx.blockLength;
  tx.goodBlocksNeeded = 1;
  tx.goodBlocks = 0;

  enum { kSomeMore, kWait, kDrain, kStart } step = kSomeMore;
  for (;;) {
    switch (step) {
      case kSomeMore:
        step = FillReceiveBuffer() ? kWait : kStart;
        continue;
      case kWait: {
        int32_t c = Resync();
        if (c == ZSKIP) return ZSKIP;
        if (c == ZRINIT) return 0;
        if (c == ZACK) {
          step = kDrain;
          continue;
        }
        if (c == ZRPOS) {
          ++transferStatus.errorCount;
          tx.blockLength = tx.blockLength / 4 > 32 ? tx.blockLength / 4 : 32;
          tx.goodBlocks = 0;
          tx.goodBlocksNeeded = tx.goodBlocksNeeded * 2 + 1;
          transferStatus.blockSize = tx.blockLength;
          step = kDrain;
          continue;
        }
        return ERROR;
      }
      case kDrain: {
        bool lost = false;
        if (HeaderArriving(lost)) {
          step = kWait;
          continue;
        }
        if (lost) return ERROR;
        step = kStart;
        continue;
      }
      case kStart:
        break;
    }

    tx.countdown = tx.receiverBuffer;
    StorePosition(tx.txPosition);
    SendBinaryHeader(zlink.txHeader, ZDATA);
    uint8_t end;
    bool toWait = false;
    do {
      if (KeyboardAbort(false)) {
        transferStatus.statusMessage = "Aborted from keyboard";
        return ERROR;
      }
      if (!LinkConnected()) {
        transferStatus.statusMessage = "Carrier lost";
        return ERROR;
      }
      // No more than the receiver's buffer still has room for: it may have
      // given a size that is no multiple of the block length.
      int32_t want = tx.blockLength;
      if (tx.receiverBuffer != 0 && tx.countdown < want) want = tx.countdown;
      int32_t n = 0;
      if (!ReadBlock(sendFile, tx.data, want, n)) {
        transferStatus.statusMessage = "Error reading disk";
        return ERROR;
      }
      if (n < want) {
        end = ZCRCE;
      } else if (tx.receiverBuffer != 0) {
        tx.countdown -= n;
        end = tx.countdown <= 0 ? ZCRCW : ZCRCG;
      } else {
        end = ZCRCG;
      }
      SendDataSubpacket(tx.data, n, end);
      tx.txPosition += n;
      ++tx.goodBlocks;
      if (tx.blockLength < tx.blockMaximum && tx.goodBlocks > tx.goodBlocksNeeded) {
        tx.blockLength =
            tx.blockLength * 2 > tx.blockMaximum ? tx.blockMaximum : tx.blockLength * 2;
        tx.goodBlocks = 0;
      }
      transferStatus.blockSize = tx.blockLength;
      transferStatus.bytesThisRun = tx.txPosition - transferStatus.startOffset;
      CallUpdate();
      if (end == ZCRCW) {
        toWait = true;
        break;
      }
      bool lost = false;
      if (HeaderArriving(lost)) {
        transferStatus.statusMessage = "Incoming garbage";
        SendDataSubpacket(tx.data, 0, ZCRCE);
        toWait = true;
        break;
      }
      if (lost) return ERROR;
    } while (end == ZCRCG);
    if (toWait) {
      step = kWait;
      continue;
    }

    // End of file.
    for (;;) {
      StorePosition(tx.txPosition);
      SendBinaryHeader(zlink.txHeader, ZEOF);
      int32_t c = Resync();
      int32_t result;
      if (c == ZACK) {
        CallUpdate();
        CurrentClock().SleepMillis(1);
        continue;
      }
      if (c == ZRPOS) {
        step = kSomeMore;
        break;
      }
      if (c == ZRINIT) {
        result = 0;
        transferStatus.statusMessage = "Transfer complete";
      } else if (c == ZSKIP) {
        result = ZSKIP;
        transferStatus.statusMessage = "Skipping file";
      } else {
        result = ERROR;
      }
      CallUpdate();
      CurrentClock().SleepMillis(1);
      return result;
    }
  }
}

int32_t SendFileHeader() {
  for (;;) {
    if (KeyboardAbort(true)) {
      transferStatus.statusMessage = "Aborted from keyboard";
      return ERROR;
    }
    if (!LinkConnected()) {
      transferStatus.statusMessage = "Lost carrier";
      return ERROR;
    }
    zlink.txHeader[0] = zlink.txHeader[1] = zlink.txHeader[2] = 0;
    zlink.txHeader[3] = ZCRESUM;
    SendBinaryHeader(zlink.txHeader, ZFILE);
    SendDataSubpacket(tx.info, tx.infoLength, ZCRCW);
    for (bool again = true; again;) {
      again = false;
      int32_t c = ReadHeader(zlink.rxHeader);
      switch (c) {
        case ZCAN:
        case RCDO:
        case TIMEOUT:
        case ZFIN:
        case ZABORT:
          return ERROR;
        case ZRINIT:
          again = true;
          break;
        case ZCRC:
          StorePosition(static_cast<int32_t>(FileCrc32(sendFile)));
          SendHexHeader(ZCRC, zlink.txHeader);
          break;
        case ZSKIP:
          return ZSKIP;
        case ZRPOS:
          if (!SeekTransferFile(sendFile, zlink.rxPosition)) {
            transferStatus.statusMessage = "File positioning error";
            SendHexHeader(ZFERR, zlink.txHeader);
            return ERROR;
          }
          transferStatus.fileMode = zlink.rxPosition == 0 ? 0 : 1;
          transferStatus.startOffset = zlink.rxPosition;
          CallDraw();
          tx.txPosition = zlink.rxPosition;
          PurgeReceiveBuffer();
          return SendFileData();
        default:
          break;
      }
    }
  }
}

void SayGoodbye() {
  for (;;) {
    StorePosition(0);
    SendBinaryHeader(zlink.txHeader, ZFIN);
    int32_t c = ReadHeader(zlink.rxHeader);
    if (c == ZFIN) {
      for (int i = 0; i < 2; ++i) {
        zlink.sendCount = 0;
        PutRaw('O');
        FlushSendBuffer();
      }
      CurrentClock().SleepMillis(500);
      return;
    }
    if (c == ZCAN || c == RCDO || c == ZFERR || c == TIMEOUT) return;
  }
}

void ZmodemSend(TransferProc update, TransferProc draw, int32_t connection, int32_t lineSpeed,
                const ShortString& path) {
  zlink.keyboardAbort = false;
  ResetLinkInput();
  transferStatus.errorCount = 0;
  transferStatus.startTick = 0;
  transferStatus.startOffset = 0;
  transferStatus.bytesThisRun = 0;
  transferStatus.fileSize = 0;
  transferStatus.blockSize = 0;
  transferStatus.fileName.clear();
  transferStatus.checkLabel.clear();
  transferStatus.statusMessage.clear();
  transferStatus.fileMode = 0;
  tx.update = update;
  tx.draw = draw;
  tx.path = path;
  zlink.lineSpeed = lineSpeed;
  zlink.rxPosition = 0;
  tx.txPosition = 0;
  AttachLink(connection);
  zlink.peerClosed = false;
  StartSummary(true);

  do {
    if (!LinkConnected()) {
      transferStatus.statusMessage = "Lost carrier";
      break;
    }
    int64_t fullSize = 0;
    int64_t time = 0;
    std::string found;
    if (!GetFileInfo(path.str(), found, fullSize, time)) {
      transferStatus.statusMessage = "Unable to find/open file";
      ++transferSummary.filesFailed;
      AddSummaryNote("file not found: " + path.str());
      break;
    }
    int32_t size = fullSize > INT32_MAX ? INT32_MAX : static_cast<int32_t>(fullSize);
    tx.foundName = ShortString(found);
    tx.fileSize = size;
    tx.fileTime = time;
    transferStatus.fileName = ShortString(found);
    transferStatus.fileSize = size;
    int32_t perSecond = zlink.lineSpeed / 10;
    transferStatus.estimatedSeconds = perSecond > 0 ? size / perSecond : 0;
    tx.infoLength = BuildFileInfo(found, size, time, tx.info);
    uint32_t timeout =
        zlink.lineSpeed > 0 ? (614400u / static_cast<uint32_t>(zlink.lineSpeed)) * 10 / 18 : 180;
    zlink.receiveTimeout = timeout < 180 ? 180 : timeout;

    std::memset(zlink.attention, 0, sizeof zlink.attention);
    zlink.attention[0] = 'r';
    zlink.attention[1] = 'z';
    zlink.attention[2] = CR;
    SendAttention(zlink.attention);
    std::memset(zlink.attention, 0, sizeof zlink.attention);

    StorePosition(0);
    MarkTransferStart();
    SendHexHeader(ZRQINIT, zlink.txHeader);
    if (AwaitReceiverInit() == ERROR) {
      NoteSendFailure("no receiver answered");
      break;
    }
    if (!OpenForReading(path.str(), sendFile)) {
      transferStatus.statusMessage = "Failure to open file";
      ++transferSummary.filesFailed;
      AddSummaryNote("cannot open " + path.str());
      SendCancel();
      break;
    }
    transferStatus.statusMessage = "Sending data";
    int32_t c = SendFileHeader();
    CloseTransferFile(sendFile);
    transferSummary.bytes += transferStatus.bytesThisRun;
    if (c == ERROR) {
      NoteSendFailure("transfer failed");
      SendCancel();
    } else {
      if (c == ZSKIP) {
        ++transferSummary.filesSkipped;
        AddSummaryNote("skipped by the receiver");
      } else {
        ++transferSummary.filesDone;
      }
      SayGoodbye();
    }
  } while (false);
  if (transferSummary.filesDone + transferSummary.filesSkipped + transferSummary.filesFailed == 0)
    NoteSendFailure("lost carrier");
  FinishSummary();
  CallUpdate();
}

}  // namespace corvane
