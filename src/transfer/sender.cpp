#include "transfer/sender.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/clock.h"
#include "screen/keyboard.h"
#include "transfer/transfer_files.h"
#include "transfer/transfer_summary.h"
#include "util/key_codes.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr int kBlockMaximum = 1024;
constexpr int32_t kGoodBlocksCeiling = 15;
constexpr int32_t kWindow = 256 * 1024;
// Longer than the receiver takes to read past a window of stale data, well
// below its own time-out for repeating a request.
constexpr uint64_t kEchoMillis = 3000;
constexpr int32_t kAckSpacing = kWindow / 4;
constexpr int32_t kNoHeader = INT32_MIN;
// SendFileHeader's result for a file not sent because the receiver would
// have resumed it.
constexpr int32_t kDeclined = 2;

struct SenderState {
  std::string path;
  ShortString foundName;
  bool resume = false;
  uint8_t receiverFlags = 0;
  // Where the receiver last asked the data to start again; the first
  // subpacket sent from there waits for its acknowledgement, so that a
  // receiver still busy with the damage gets one subpacket, not a stream.
  int32_t lastSync = -1;
  // What the receiver has confirmed, and where the last subpacket that asks
  // for a confirmation ended. No more than a window goes out unconfirmed:
  // everything on its way when damage is found is garbage the receiver has
  // to read past, and a receiver gives up after so much of it.
  int32_t acked = 0;
  int32_t lastQuery = 0;
  // When the data last went out again from a requested position.
  uint64_t syncMillis = 0;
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

// Whether the receiver takes a stream: one that cannot talk back while data
// comes (no full duplex) or cannot take data while it writes to its disk
// (no overlapped I/O) gets every subpacket acknowledged before the next.
bool ReceiverStreams() {
  return (tx.receiverFlags & CANFDX) != 0 && (tx.receiverFlags & CANOVIO) != 0;
}

// Opens path for sending and takes its name, size and date. The path may be
// as long as the system allows; only its last component travels.
bool OpenUpload(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  sendFile = TransferFile{};
  sendFile.fd = fd;
  size_t slash = path.find_last_of('/');
  tx.foundName = ShortString(slash == std::string::npos ? path : path.substr(slash + 1));
  tx.fileSize = info.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_size);
  tx.fileTime = info.st_mtime;
  return true;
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
        tx.receiverFlags = zlink.rxHeader[3];
        zlink.sendCrc32 = zlink.crc32Switch && (tx.receiverFlags & CANFC32) != 0;
        zlink.escapeControls = (tx.receiverFlags & ESCCTL) != 0;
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

namespace {

// A receiver that finds damage asks for the data again from there, and asks
// again for every stretch of the stream already on its way that it reads
// past. Answering each of those would send the same data again and again,
// each copy one more stretch of garbage that the receiver counts against
// its retries. So shortly after data went out again from a position, a
// request for that position or for one the receiver has confirmed since is
// an echo; later on the receiver's request is taken whatever it is.
bool StalePositionRequest() {
  if (CurrentClock().MonotonicMillis() - tx.syncMillis >= kEchoMillis) return false;
  return zlink.rxPosition < tx.acked ||
         (zlink.rxPosition == tx.lastSync && tx.txPosition > tx.lastSync);
}

}  // namespace

int32_t Resync() {
  return ResyncWith(ReadHeader(zlink.rxHeader));
}

int32_t ResyncWith(int32_t header) {
  int allowance = 7;
  for (bool first = true;; first = false) {
    int32_t c = first ? header : ReadHeader(zlink.rxHeader);
    // What follows a header is dropped, but not after a confirmation or an
    // echoed request: the receiver's next header may already be behind it.
    if (c != ZACK && !(c == ZRPOS && StalePositionRequest())) PurgeReceiveBuffer();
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
        if (StalePositionRequest()) continue;
        if (!SeekTransferFile(sendFile, zlink.rxPosition)) {
          transferStatus.statusMessage = "File seek error";
          return ERROR;
        }
        tx.syncMillis = CurrentClock().MonotonicMillis();
        transferStatus.statusMessage =
            ShortString("Resending from : ") + IntToStr(zlink.rxPosition);
        tx.txPosition = zlink.rxPosition;
        tx.acked = tx.lastQuery = zlink.rxPosition;
        return ZRPOS;
      case ZACK:
        if (zlink.rxPosition > tx.acked && zlink.rxPosition <= tx.txPosition)
          tx.acked = zlink.rxPosition;
        transferStatus.statusMessage = "Waiting for file";
        return c;
      case ZSKIP:
      case ZRINIT:
        transferStatus.statusMessage = "Waiting for file";
        return c;
      default:
        transferStatus.statusMessage = "Received Junk";
        SendBinaryHeader(zlink.txHeader, ZNAK);
        continue;
    }
  }
}

namespace {

// What the receiver sent while a frame is open. Confirmations are taken in
// passing, and echoed position requests dropped, without ending the frame
// (some receivers take nothing but the end of the file after a frame's
// end). With a window's worth unconfirmed, an empty subpacket asks for a
// confirmation and the sender waits for it. False, with the header in
// other, when something else came (or the connection went: lost).
bool TakeConfirmations(int32_t& other, bool& lost) {
  for (;;) {
    const bool full = tx.receiverBuffer == 0 && tx.txPosition - tx.acked >= kWindow;
    if (full && tx.lastQuery != tx.txPosition) {
      SendDataSubpacket(tx.data, 0, ZCRCQ);
      tx.lastQuery = tx.txPosition;
    }
    if (!full && !HeaderArriving(lost)) return !lost;
    int32_t c = ReadHeader(zlink.rxHeader);
    if (c == ZACK) {
      if (zlink.rxPosition > tx.acked && zlink.rxPosition <= tx.txPosition)
        tx.acked = zlink.rxPosition;
      continue;
    }
    if (c == ZRPOS && StalePositionRequest()) continue;
    other = c;
    return false;
  }
}

}  // namespace

int32_t SendFileData() {
  tx.blockMaximum = zlink.lineSpeed < 300 ? 128 : kBlockMaximum;
  if (tx.receiverBuffer > 0 && tx.receiverBuffer < tx.blockMaximum)
    tx.blockMaximum = tx.receiverBuffer;
  tx.blockLength = tx.blockMaximum;
  transferStatus.blockSize = tx.blockLength;
  tx.goodBlocksNeeded = 1;
  tx.goodBlocks = 0;

  enum { kSomeMore, kWait, kDrain, kStart } step = kSomeMore;
  int32_t pending = kNoHeader;  // a header read in the stream, for the wait
  for (;;) {
    switch (step) {
      case kSomeMore:
        step = FillReceiveBuffer() ? kWait : kStart;
        continue;
      case kWait: {
        int32_t c = pending != kNoHeader ? ResyncWith(pending) : Resync();
        pending = kNoHeader;
        if (c == ZSKIP) return ZSKIP;
        if (c == ZRINIT) return 0;
        if (c == ZACK) {
          transferStatus.statusMessage = "Sending data";
          step = kDrain;
          continue;
        }
        if (c == ZRPOS) {
          ++transferStatus.errorCount;
          tx.blockLength = tx.blockLength / 4 > 32 ? tx.blockLength / 4 : 32;
          tx.goodBlocks = 0;
          // Growing back never needs more than 16 good blocks at a time: on
          // a long file with scattered damage the length would otherwise
          // stay at its minimum for good.
          tx.goodBlocksNeeded = std::min(tx.goodBlocksNeeded * 2 + 1, kGoodBlocksCeiling);
          tx.lastSync = tx.txPosition;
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
    QueueBinaryHeader(zlink.txHeader, ZDATA);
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
      if (tx.receiverBuffer != 0) tx.countdown -= n;
      if (n < want) {
        end = ZCRCE;
      } else if (tx.receiverBuffer != 0 && tx.countdown <= 0) {
        end = ZCRCW;
      } else if (tx.txPosition == tx.lastSync || !ReceiverStreams()) {
        end = ZCRCW;
      } else if (tx.receiverBuffer == 0 && (tx.txPosition + n - tx.lastQuery >= kAckSpacing ||
                                            tx.txPosition + n - tx.acked >= kWindow)) {
        end = ZCRCQ;
        tx.lastQuery = tx.txPosition + n;
      } else {
        end = ZCRCG;
      }
      // The file's last subpacket goes out with the ZEOF behind it.
      SendDataSubpacket(tx.data, n, end, end != ZCRCE);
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
      if (end == ZCRCE) break;
      bool lost = false;
      if (!TakeConfirmations(pending, lost)) {
        if (lost) return ERROR;
        SendDataSubpacket(tx.data, 0, ZCRCE);
        toWait = true;
        break;
      }
    } while (end == ZCRCG || end == ZCRCQ);
    if (toWait) {
      step = kWait;
      continue;
    }

    // End of file.
    for (;;) {
      StorePosition(tx.txPosition);
      SendBinaryHeader(zlink.txHeader, ZEOF);
      int32_t c = Resync();
      // A confirmation of data still on its way is no answer to the ZEOF;
      // sending it again would end the file twice.
      for (int late = 0; c == ZACK && zlink.rxPosition != tx.txPosition && late < 8; ++late)
        c = Resync();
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

namespace {

// The answer to a resume the user did not ask for: an end of file where the
// receiver's copy ends. kDeclined once the receiver is ready for the next
// file, ERROR otherwise.
int32_t DeclineResume() {
  transferStatus.statusMessage = "Receiver wants to resume";
  for (int tries = 0; tries < 10; ++tries) {
    StorePosition(zlink.rxPosition);
    SendBinaryHeader(zlink.txHeader, ZEOF);
    int32_t c = Resync();
    if (c == ZRINIT) return kDeclined;
    if (c != ZACK && c != ZRPOS) return ERROR;
  }
  return ERROR;
}

}  // namespace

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
    // Resuming is the user's choice: asked for by default, a receiver
    // holding an older file of the same name would keep its start and
    // append the new file's tail.
    zlink.txHeader[0] = zlink.txHeader[1] = zlink.txHeader[2] = 0;
    zlink.txHeader[3] = tx.resume ? ZCRESUM : 0;
    QueueBinaryHeader(zlink.txHeader, ZFILE);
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
          // A receiver set to resume on its own would keep the start of
          // whatever file of that name it holds and append this file's
          // tail: unless the user asked for that, the file is not sent.
          // Its end comes at once, where the receiver's copy ends, so the
          // copy stays as it was (a cancel would make the receiver delete
          // it) and the batch goes on.
          if (zlink.rxPosition != 0 && !tx.resume) return DeclineResume();
          if (!SeekTransferFile(sendFile, zlink.rxPosition)) {
            transferStatus.statusMessage = "File positioning error";
            SendHexHeader(ZFERR, zlink.txHeader);
            return ERROR;
          }
          transferStatus.fileMode = zlink.rxPosition == 0 ? 0 : 1;
          transferStatus.startOffset = zlink.rxPosition;
          CallDraw();
          tx.txPosition = tx.acked = tx.lastQuery = zlink.rxPosition;
          PurgeReceiveBuffer();
          return SendFileData();
        default:
          break;
      }
    }
  }
}

void SayGoodbye() {
  // A header the receiver sent before it saw the ZFIN (a second ZRINIT) is
  // no reason to send another: each ZFIN is answered with one, and an answer
  // arriving after the end would be drawn on the terminal. Only a receiver
  // that has stayed without an answer for a second is asked again.
  constexpr uint64_t kRepeatMillis = 1000;
  uint64_t sentAt = 0;
  bool send = true;
  for (int headers = 0; headers < 20; ++headers) {
    if (send) {
      StorePosition(0);
      SendBinaryHeader(zlink.txHeader, ZFIN);
      sentAt = CurrentClock().MonotonicMillis();
    }
    int32_t c = ReadHeader(zlink.rxHeader);
    send = CurrentClock().MonotonicMillis() - sentAt >= kRepeatMillis;
    if (c == ZFIN) {
      zlink.sendCount = 0;
      PutRaw('O');
      PutRaw('O');
      FlushSendBuffer();
      return;
    }
    if (c == ZCAN || c == RCDO || c == ZFERR || c == TIMEOUT) return;
  }
}

namespace {

// Offers one file of the batch and sends it: 0, ZSKIP, ERROR, or 1 when the
// file could not be opened (noted; the batch goes on without it).
int32_t SendOneFile(const std::string& path) {
  tx.path = path;
  if (!OpenUpload(path)) {
    ++transferSummary.filesFailed;
    size_t slash = path.find_last_of('/');
    AddSummaryNote("cannot open " + path.substr(slash == std::string::npos ? 0 : slash + 1));
    return 1;
  }
  transferStatus.fileName = tx.foundName;
  transferStatus.fileSize = tx.fileSize;
  transferStatus.startOffset = 0;
  transferStatus.bytesThisRun = 0;
  transferStatus.fileMode = 0;
  int32_t perSecond = zlink.lineSpeed / 10;
  transferStatus.estimatedSeconds = perSecond > 0 ? tx.fileSize / perSecond : 0;
  tx.infoLength = BuildFileInfo(tx.foundName.str(), tx.fileSize, tx.fileTime, tx.info);
  tx.txPosition = 0;
  tx.lastSync = -1;
  tx.acked = tx.lastQuery = 0;
  tx.syncMillis = 0;
  MarkTransferStart();
  transferStatus.statusMessage = "Sending data";
  CallDraw();
  int32_t c = SendFileHeader();
  CloseTransferFile(sendFile);
  transferSummary.bytes += transferStatus.bytesThisRun;
  return c;
}

}  // namespace

void ZmodemSend(TransferProc update, TransferProc draw, int32_t connection, int32_t lineSpeed,
                const UploadRequest& request) {
  zlink.keyboardAbort = false;
  zlink.escapeControls = false;
  zlink.sendCount = 0;  // nothing a failed transfer queued goes out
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
  tx.resume = request.resume;
  zlink.lineSpeed = lineSpeed;
  zlink.rxPosition = 0;
  tx.txPosition = 0;
  AttachLink(connection);
  zlink.peerClosed = false;
  StartSummary(true);
  for (const std::string& note : request.notes) {
    ++transferSummary.filesFailed;
    AddSummaryNote(note);
  }

  do {
    if (request.files.empty()) {
      transferStatus.statusMessage = "Unable to find/open file";
      break;
    }
    if (!LinkConnected()) {
      transferStatus.statusMessage = "Lost carrier";
      break;
    }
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
      transferSummary.filesFailed += static_cast<int32_t>(request.files.size()) - 1;
      break;
    }
    bool failed = false;
    for (size_t i = 0; i < request.files.size() && !failed; ++i) {
      int32_t c = SendOneFile(request.files[i]);
      if (c == ERROR) {
        failed = true;
        NoteSendFailure("transfer failed");
        // The files after it were never offered.
        transferSummary.filesFailed += static_cast<int32_t>(request.files.size() - i - 1);
        SendCancel();
      } else if (c == kDeclined) {
        ++transferSummary.filesFailed;
        AddSummaryNote("not sent: the board would resume its own copy (-r resumes)");
      } else if (c == ZSKIP) {
        ++transferSummary.filesSkipped;
        AddSummaryNote("skipped by the receiver");
      } else if (c == 0) {
        ++transferSummary.filesDone;
      }
    }
    if (!failed) SayGoodbye();
  } while (false);
  if (transferSummary.filesDone + transferSummary.filesSkipped + transferSummary.filesFailed == 0)
    NoteSendFailure("lost carrier");
  zlink.sendCount = 0;
  FinishSummary();
  CallUpdate();
}

void ZmodemSend(TransferProc update, TransferProc draw, int32_t connection, int32_t lineSpeed,
                const ShortString& path) {
  UploadRequest request;
  struct stat info {};
  if (stat(path.str().c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
    request.files.push_back(path.str());
  } else {
    request.notes.push_back("file not found: " + path.str());
  }
  ZmodemSend(update, draw, connection, lineSpeed, request);
}

}  // namespace corvane
