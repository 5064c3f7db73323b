// The ZMODEM link layer: a receive buffer of its own over the connection with
// tick time-outs (the telnet layer taken out of it), ZDLE escaping, the three header
// forms, data subpackets with CRC-16 or CRC-32, the cancel sequence and the
// attention string. TransferStatus is what every transfer step shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/short_string.h"

namespace corvane {

// Frame types.
constexpr int ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6,
              ZABORT = 7, ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13,
              ZCHALLENGE = 14, ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18;
// Characters of the framing.
constexpr uint8_t ZPAD = '*', ZDLE = 24, CAN = 24, ZBIN = 'A', ZHEX = 'B', ZBIN32 = 'C';
constexpr uint8_t ZCRCE = 'h', ZCRCG = 'i', ZCRCQ = 'j', ZCRCW = 'k', ZRUB0 = 'l', ZRUB1 = 'm';
constexpr uint8_t XON = 17, XOFF = 19, BS = 8, CR = 13, LF = 10;
// Reader results.
constexpr int32_t ERROR = -1, TIMEOUT = -2, RCDO = -3;
constexpr int32_t GOTOR = 256;
constexpr int32_t GOTCRCE = GOTOR + ZCRCE, GOTCRCG = GOTOR + ZCRCG, GOTCRCQ = GOTOR + ZCRCQ,
                  GOTCRCW = GOTOR + ZCRCW, GOTCAN = GOTOR + CAN;
// Receiver capability flags (ZF0 of ZRINIT).
constexpr uint8_t CANFDX = 1, CANOVIO = 2, CANBRK = 4, CANFC32 = 32, ESCCTL = 64, ESC8 = 128;
constexpr uint8_t ZCRESUM = 3;

constexpr int kReceiveBufferSize = 4096;
constexpr int kSendBufferSize = 3073;
constexpr int kAttentionSize = 1025;
// The register a good CRC-32 frame leaves behind.
constexpr uint32_t kCrc32Residue = 0xDEBB20E3;

struct ZmodemLink {
  // Both buffers are allocated once by InitialiseTransfers and kept.
  std::vector<uint8_t> receiveBuffer;
  int32_t readIndex = 0;  // 1-based position of the next byte
  int32_t fillCount = 0;
  std::vector<uint8_t> sendBuffer;
  int32_t sendCount = 0;
  uint8_t txHeader[4] = {};
  uint8_t rxHeader[4] = {};
  int32_t rxType = 0;
  uint8_t frameForm = 0;
  int32_t rxPosition = 0;
  uint8_t lastSent = 0;
  bool sendCrc32 = false;
  uint32_t receiveTimeout = 180;
  int32_t lineSpeed = 0;
  bool keyboardAbort = false;
  int32_t subpacketCount = 0;
  uint8_t attention[kAttentionSize] = {};
  bool crc32Switch = true;
  bool resumeSwitch = true;
  // The connection the transfer reads and writes; set by each direction's entry.
  int socket = 0;
  // Set when a receive finds the connection closed: the byte channel cannot
  // see a close, and without this every wait would run into its time-out.
  bool peerClosed = false;
  // Whether the connection speaks telnet (commands in the received data,
  // taken out by the session's telnet layer); SSH carries bytes as they are.
  bool telnet = true;
  // Bytes the link has received and sent on the connection, as they went
  // over it: what the transfer window's line speed and efficiency measure.
  int64_t linkBytes = 0;
  // Set once a transfer has sent its cancel.
  bool cancelSent = false;
  // Set when the last ReadHeader gave up on too much garbage.
  bool garbageOverflow = false;
  // When bytes last arrived (monotonic milliseconds): how long the far side
  // has been silent.
  uint64_t lastInputMillis = 0;
  // Called now and then while a read waits for the line; may be null.
  void (*waitUpdate)() = nullptr;
  // The receiver asked for every control character escaped (its line or
  // something on it eats them); the sender's frames then carry none bare.
  bool escapeControls = false;
};

struct TransferStatus {
  ShortString fileName;
  int32_t fileSize = 0;
  int32_t startOffset = 0;
  int32_t bytesThisRun = 0;
  uint32_t startTick = 0;
  int64_t linkBytesAtStart = 0;  // zlink.linkBytes when startTick was taken
  int32_t estimatedSeconds = 0;
  int32_t blockSize = 0;
  int32_t errorCount = 0;
  ShortString checkLabel;
  ShortString statusMessage;
  uint8_t fileMode = 0;  // 0 new, 1 resumed, 2 replaced, 3 saved under a new name, 4 skipped
  bool sending = false;
  uint32_t shownSpeed = 0;
};

extern ZmodemLink zlink;
extern TransferStatus transferStatus;

// The start of a file's timing: its rate and efficiency count from here.
void MarkTransferStart();

// A procedure the receiver and sender call to report; may be null.
using TransferProc = void (*)();

// Start-up: allocates the buffers, sets the capability switches, and puts the
// nominal line speed in place. Also what tests call to start clean.
void InitialiseTransfers();
// Allocates the two buffers if start-up has not.
void EnsureTransferBuffers();
// The line speed both entry points pass to the transfers.
constexpr int32_t kNominalLineSpeed = 28800;
extern int32_t nominalLineSpeed;

// Where the link's bytes come from: one non-blocking receive into buffer,
// returning the count, 0 for a closed connection, negative for nothing
// waiting. The default reads zlink.socket; tests and the fuzz target feed it
// from memory.
using LinkReceiveProc = int (*)(uint8_t* buffer, int capacity);
void SetLinkReceive(LinkReceiveProc proc);

// Reading.
bool FillReceiveBuffer();
int32_t NextBufferedByte();
void PurgeReceiveBuffer();
// Empties the receive buffer and forgets a telnet command cut off in the
// middle; each transfer starts with it.
void ResetLinkInput();
// The data the link has received but no transfer step has read (what a
// board sent after the transfer's end); the buffer is empty afterwards.
std::string TakeUnreadLinkInput();
// Puts the link on the open connection, given by its descriptor, and notes
// whether telnet applies; any other descriptor leaves the link unconnected.
void AttachLink(int32_t connection);
int32_t ReadByteTimed(uint32_t ticks);
int32_t ReadByteNoFlow();
int32_t ReadEscaped();
int32_t ReadHexByte();
int32_t ReadHeader(uint8_t* header);
int32_t ReadDataSubpacket(uint8_t* buffer, int32_t maximum);
// True while the transfer's connection is open.
bool LinkConnected();

// Sending.
void PutRaw(uint8_t byte);
void PutEscaped(uint8_t byte);
// Whether the sender escapes byte, sent after previous: ZDLE, the flow
// control characters and DLE always, CR after '@' (a telnet or modem escape
// could start there), and with escapeControls every byte whose low seven
// bits are below 32.
bool SenderEscapes(uint8_t byte, uint8_t previous, bool escapeControls);
void FlushSendBuffer();
void SendHexHeader(int type, const uint8_t* header);
// Headers and subpackets are built in the send buffer, after what is
// already there, and sent with it: a second small send right behind the
// first would wait on the network for the first one's acknowledgement. So
// the sender queues a ZDATA or ZFILE header for the subpacket that follows,
// and keeps the file's last subpacket for the ZEOF behind it.
void SendBinaryHeader(const uint8_t* header, int type);
void QueueBinaryHeader(const uint8_t* header, int type);
void SendDataSubpacket(const uint8_t* buffer, int32_t length, uint8_t end, bool flush = true);
void StorePosition(int32_t position);
void SendCancel();
// Byte 221 sends a break, 222 pauses two seconds; the pauses of one
// attention string end after five seconds in all, or at once on Esc.
void SendAttention(const uint8_t* text);

uint16_t Crc16Update(uint16_t crc, uint8_t byte);
uint32_t Crc32Update(uint32_t crc, uint8_t byte);

}  // namespace corvane
