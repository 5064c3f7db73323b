#include "transfer/zmodem_link.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/clock.h"

namespace corvane {

namespace {

// Large enough that a fast line costs few receives, small enough that the
// stale data dropped after a position request stays little.
constexpr size_t kReceiveBufferSize = 65536;
// The send buffer goes out once it holds this much.
constexpr size_t kSendChunk = 32768;
// The longest wait between two looks at the stop key while a read waits.
constexpr uint64_t kWaitSliceMillis = 10;
// The wait of a cancel's second byte.
constexpr uint64_t kLongByteMillis = 11000;
// The wait of a checked hex header's line end. It comes with the header on
// any working line; when damage took it, the header is whole all the same,
// and the far side, having sent it, waits for the answer: a long wait here
// would hold both sides until the far side's time-out.
constexpr uint64_t kHeaderTailMillis = 1000;

// Bytes a subpacket carries as they are: all but ZDLE and XON/XOFF with or
// without the high bit.
struct PlainByteTable {
  bool entry[256];
  constexpr PlainByteTable() : entry() {
    for (int b = 0; b < 256; ++b) entry[b] = b != ZDLE && (b & 0x7F) != XON && (b & 0x7F) != XOFF;
  }
  constexpr bool operator[](uint8_t b) const { return entry[b]; }
};
constexpr PlainByteTable kPlainByte;

// How many bytes from the start of data stand for themselves. A random file
// has a byte to undo every fifty or so: the search goes sixteen bytes at a
// time where the processor can.
size_t PlainRunLength(const uint8_t* data, size_t count) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i zdle = _mm_set1_epi8(static_cast<char>(ZDLE));
  // XON and XOFF with or without the high bit: 0x11, 0x13, 0x91, 0x93.
  const __m128i flowMask = _mm_set1_epi8(0x7D);
  const __m128i flow = _mm_set1_epi8(XON);
  for (; i + 16 <= count; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(bytes, zdle),
                                         _mm_cmpeq_epi8(_mm_and_si128(bytes, flowMask), flow));
    const int found = _mm_movemask_epi8(special);
    if (found != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
#endif
  while (i < count && kPlainByte[data[i]]) ++i;
  return i;
}

void Pause(int millis) {
  CurrentClock().SleepMillis(millis);
}

bool TextLike(uint8_t byte) {
  return (byte >= 32 && byte < 127) || byte == CR || byte == LF || byte == '\t';
}

}  // namespace

// What stands before the first line end on the same line is the end of the
// stream, or the echo of the cancel. A random stream seldom ends in such a
// run.
std::string BoardTextAtEnd(const std::string& tail) {
  size_t start = tail.size();
  while (start > 0 && TextLike(static_cast<uint8_t>(tail[start - 1]))) --start;
  size_t lineEnd = tail.find_first_of("\r\n", start);
  if (lineEnd == std::string::npos) return {};
  std::string text = tail.substr(lineEnd);
  int printable = 0;
  for (char c : text) printable += c != '\r' && c != '\n';
  return printable >= 3 ? text : std::string();
}

// What reading one escaped byte came to.
struct Link::Escaped {
  enum Kind : uint8_t { kByte, kEnd, kCancel, kBad, kTimeout, kLost } kind;
  uint8_t value = 0;  // the byte, or the end byte for kEnd
};

void TransferStatus::MarkStart() {
  startTick = TickCount();
  linkBytesAtStart = linkBytes;
}

Link::Link(LinkPort& port, TransferObserver& observer, TransferStatus& status)
    : port_(port), observer_(observer), status_(status), in_(kReceiveBufferSize) {
  lastInputMillis_ = CurrentClock().MonotonicMillis();
  port_.SetStopCheck([this] { return StopRequested(); });
}

bool Link::StopRequested() {
  if (stopped_) return true;
  // Asked at every subpacket's end, which on a fast line is a hundred
  // thousand times a second; the user's key needs no more than a look
  // every few milliseconds.
  const uint64_t now = CurrentClock().MonotonicMillis();
  if (stopAskedAt_ != kNeverAsked && now - stopAskedAt_ < kStopAskMillis) return false;
  stopAskedAt_ = now;
  if (observer_.StopRequested()) stopped_ = true;
  return stopped_;
}

void Link::NoteInputNow() {
  lastInputMillis_ = CurrentClock().MonotonicMillis();
}

void Link::MarkSpoken() {
  sinceMark_.clear();
  markAt_ = next_;
}

// The bytes of this receive from the mark on join those kept.
void Link::KeepSinceMark() {
  constexpr size_t kKept = 2048;
  if (end_ > markAt_) {
    const size_t from = end_ - markAt_ > kKept ? end_ - kKept : markAt_;
    sinceMark_.append(reinterpret_cast<const char*>(in_.data() + from), end_ - from);
    if (sinceMark_.size() > kKept) sinceMark_.erase(0, sinceMark_.size() - kKept);
  }
  markAt_ = 0;
}

std::string Link::ReceivedSinceMark() const {
  std::string since = sinceMark_;
  if (next_ > markAt_)
    since.append(reinterpret_cast<const char*>(in_.data() + markAt_), next_ - markAt_);
  return since;
}

void Link::KeepForTerminal(std::string_view text) {
  std::string all(text);
  all.append(Unread());
  if (all.size() > in_.size()) all.erase(0, all.size() - in_.size());
  std::memcpy(in_.data(), all.data(), all.size());
  next_ = markAt_ = 0;
  end_ = all.size();
}

bool Link::Fill() {
  if (HasBuffered()) return true;
  KeepSinceMark();
  next_ = end_ = 0;
  if (carrierLost_) return false;
  // In the middle of a subpacket more is sure to come: after a short
  // receive the line gets a moment to gather it, so that a fast stream
  // costs a few large receives instead of many small ones.
  if (inSubpacket_ && lastReceiveShort_) port_.AwaitMore();
  const int n = port_.Receive(in_.data(), static_cast<int>(in_.size()));
  lastReceiveShort_ = n < static_cast<int>(in_.size() / 4);
  if (n == 0) carrierLost_ = true;
  if (n <= 0) return false;
  status_.linkBytes += n;
  NoteInputNow();
  end_ = static_cast<size_t>(n);
  return true;
}

bool Link::InputWaiting() {
  return Fill();
}

void Link::DropInput() {
  KeepSinceMark();
  next_ = end_ = 0;
}

std::string Link::TakeUnread() {
  std::string rest(reinterpret_cast<const char*>(in_.data() + next_), end_ - next_);
  DropInput();
  return rest;
}

void Link::UnreadByte() {
  if (next_ > 0) --next_;
}

int Link::ReadByte(uint64_t millis) {
  if (Fill()) return in_[next_++];
  // Nothing queued may wait while this side waits for an answer to it.
  Flush();
  Clock& clock = CurrentClock();
  const uint64_t deadline = clock.MonotonicMillis() + millis;
  for (;;) {
    if (Fill()) return in_[next_++];
    if (!Connected()) return kNoCarrier;
    const uint64_t now = clock.MonotonicMillis();
    if (now > deadline) return kTimedOut;
    // A quiet line must not freeze the window: its clocks go on.
    observer_.Waiting(status_);
    port_.WaitForInput(static_cast<int>(std::min(kWaitSliceMillis, deadline - now + 1)));
    // A stop ends the wait; the header and subpacket readers act on it.
    if (StopRequested()) return kTimedOut;
  }
}

int Link::ReadByteNoFlow() {
  for (;;) {
    const int c = ReadByte(readTimeoutMillis_);
    if (c != XON && c != XOFF) return c;
  }
}

// The next byte, from the buffer while it holds one.
int Link::NextByte() {
  return HasBuffered() ? in_[next_++] : ReadByte(readTimeoutMillis_);
}

Link::Escaped Link::ReadEscaped() {
  for (;;) {
    const int c = NextByte();
    if (c == kTimedOut) return {Escaped::kTimeout};
    if (c == kNoCarrier) return {Escaped::kLost};
    if (c == ZDLE) return ReadAfterZdle();
    if ((c & 0x7F) == XON || (c & 0x7F) == XOFF) continue;
    return {Escaped::kByte, static_cast<uint8_t>(c)};
  }
}

// What follows a ZDLE. Flow control bytes are dropped wherever they come.
Link::Escaped Link::ReadAfterZdle() {
  for (;;) {
    int c = NextByte();
    for (int more = 0; more < 3 && c == CAN; ++more) c = NextByte();
    if (c == kTimedOut) return {Escaped::kTimeout};
    if (c == kNoCarrier) return {Escaped::kLost};
    if ((c & 0x7F) == XON || (c & 0x7F) == XOFF) continue;
    return EscapedOf(c);
  }
}

Link::Escaped Link::EscapedOf(int c) {
  switch (c) {
    case CAN:
      return {Escaped::kCancel};
    case ZCRCE:
    case ZCRCG:
    case ZCRCQ:
    case ZCRCW:
      return {Escaped::kEnd, static_cast<uint8_t>(c)};
    case ZRUB0:
      return {Escaped::kByte, 127};
    case ZRUB1:
      return {Escaped::kByte, 255};
    default:
      break;
  }
  if ((c & 0x60) == 0x40) return {Escaped::kByte, static_cast<uint8_t>(c ^ 0x40)};
  return {Escaped::kBad};
}

int Link::ReadHexByte() {
  int value = 0;
  for (int i = 0; i < 2; ++i) {
    const int c = ReadByteNoFlow();
    if (c < 0) return c;
    int digit = c - 48;
    if (digit > 9) digit -= 39;
    if (digit < 0 || digit > 15) return -1;
    value = value * 16 + digit;
  }
  return value;
}

namespace {

// A type byte as a frame: the protocol's types are small numbers, and one
// that does not fit is damage, never one of the reader's own outcomes.
Frame FrameOfType(int type) {
  return type >= 0 && type < 128 ? static_cast<Frame>(type) : Frame::kGarbled;
}

Frame ByteFailure(int c) {
  if (c == Link::kTimedOut) return Frame::kTimeout;
  if (c == Link::kNoCarrier) return Frame::kCarrierLost;
  return Frame::kGarbled;
}

}  // namespace

Frame Link::HexHeaderBody(Header& header) {
  const int type = ReadHexByte();
  if (type < 0) return ByteFailure(type);
  FrameCheck check(false);
  check.Add(static_cast<uint8_t>(type));
  for (uint8_t& byte : header.bytes) {
    const int c = ReadHexByte();
    if (c < 0) return ByteFailure(c);
    byte = static_cast<uint8_t>(c);
    check.Add(byte);
  }
  for (int i = 0; i < 2; ++i) {
    const int c = ReadHexByte();
    if (c < 0) return ByteFailure(c);
    check.Add(static_cast<uint8_t>(c));
  }
  if (!check.Good()) {
    ++status_.errorCount;
    return Frame::kGarbled;
  }
  if (ReadByte(kHeaderTailMillis) == CR) ReadByte(kHeaderTailMillis);
  return FrameOfType(type);
}

Frame Link::BinaryHeaderBody(Header& header, bool crc32) {
  FrameCheck check(crc32);
  uint8_t got[9];
  const size_t count = 5 + check.Size();
  for (size_t i = 0; i < count; ++i) {
    const Escaped e = ReadEscaped();
    if (e.kind == Escaped::kTimeout) return Frame::kTimeout;
    if (e.kind == Escaped::kLost) return Frame::kCarrierLost;
    if (e.kind != Escaped::kByte) return Frame::kGarbled;
    got[i] = e.value;
  }
  check.Add(got, count);
  if (!check.Good()) {
    ++status_.errorCount;
    return Frame::kGarbled;
  }
  std::memcpy(header.bytes, got + 1, 4);
  return FrameOfType(got[0]);
}

Frame Link::ReadHeader(Header& header) {
  Frame frame = SearchHeader(header);
  // A stop that ended a wait of the search ends the transfer now, not after
  // one more request to the far side and one more wait for its answer.
  if (stopped_ && frame != Frame::ZCAN) {
    SendCancel();
    status_.note = {Say::kCancelledFromKeyboard};
    frame = Frame::ZCAN;
  }
  header.type = frame;
  return frame;
}

// Where a header search stands: what it may still read past, and the byte
// it read last.
struct Link::Search {
  static constexpr int kCancels = 5;
  int32_t garbage = 0;  // garbage bytes read past so far
  int32_t lineSpeed = 0;
  int cancels = kCancels;
  int passes = 0;
  int c = 0;
  Frame result = Frame::kGarbled;
  SearchStep Done(Frame frame) {
    result = frame;
    return SearchStep::kDone;
  }
};

Frame Link::SearchHeader(Header& header) {
  Search search;
  search.lineSpeed = lineSpeed_;
  garbageOverflow_ = false;
  header = Header{};
  SearchStep step = SearchStep::kAgain;
  while (step != SearchStep::kDone) {
    switch (step) {
      case SearchStep::kAgain:
        step = SearchAgain(search);
        break;
      case SearchStep::kCancel:
        step = SearchCancel(search);
        break;
      case SearchStep::kGarbage:
        step = SearchGarbage(search);
        break;
      case SearchStep::kPad:
        step = SearchPad(search);
        break;
      case SearchStep::kForm:
        step = SearchForm(search, header);
        break;
      case SearchStep::kDone:
        break;
    }
  }
  return search.result;
}

Link::SearchStep Link::SearchAgain(Search& search) {
  // The search yields now and then, but never while bytes are waiting: a
  // fast line can deliver megabytes of stale data after a position
  // request, and a millisecond per 41 bytes of it would let the sender time
  // out long before the search reached its header. The stop key is asked
  // then too, not at every byte: each asking is a system call, and a header
  // is a few dozen bytes.
  if (++search.passes > 40) {
    if (!Fill()) Pause(1);
    search.passes = 0;
    StopRequested();
  }
  if (stopped_) {
    SendCancel();
    status_.note = {Say::kCancelledFromKeyboard};
    return search.Done(Frame::ZCAN);
  }
  search.c = ReadByteNoFlow();
  if (search.c == ZPAD) return SearchStep::kPad;
  if (search.c < 0) return search.Done(ByteFailure(search.c));
  return search.c == CAN ? SearchStep::kCancel : SearchStep::kGarbage;
}

// A CAN: five in a row are the far side's cancel.
Link::SearchStep Link::SearchCancel(Search& search) {
  if (--search.cancels < 0) return search.Done(Frame::ZCAN);
  search.c = ReadByte(kLongByteMillis);
  if (search.c == kTimedOut) return SearchStep::kAgain;
  if (search.c == ZCRCW) return search.Done(Frame::kGarbled);
  if (search.c == kNoCarrier) return search.Done(Frame::kCarrierLost);
  if (search.c != CAN) return SearchStep::kPad;
  if (--search.cancels < 0) return search.Done(Frame::ZCAN);
  return SearchStep::kAgain;
}

Link::SearchStep Link::SearchGarbage(Search& search) {
  if (!RetryPolicy::GarbageBytes(search.lineSpeed).GoesOn(++search.garbage)) {
    ++status_.errorCount;
    status_.note = {Say::kBadHeader};
    garbageOverflow_ = true;
    return search.Done(Frame::kGarbled);
  }
  if (search.c != CAN) search.cancels = Search::kCancels;
  return SearchStep::kAgain;
}

Link::SearchStep Link::SearchPad(Search& search) {
  search.cancels = Search::kCancels;
  search.c = ReadByteNoFlow();
  if (search.c == ZDLE) return SearchStep::kForm;
  if (search.c == ZPAD) return SearchStep::kPad;
  if (search.c < 0) return search.Done(ByteFailure(search.c));
  return SearchStep::kGarbage;
}

// ZPAD ZDLE: the header's form comes next.
Link::SearchStep Link::SearchForm(Search& search, Header& header) {
  const int c = search.c = ReadByteNoFlow();
  if (c == ZBIN32 || c == ZBIN || c == ZHEX) {
    lastHeaderCrc32_ = c == ZBIN32;
    return search.Done(c == ZHEX ? HexHeaderBody(header) : BinaryHeaderBody(header, c == ZBIN32));
  }
  if (c == CAN) return SearchStep::kCancel;
  if (c < 0) return search.Done(ByteFailure(c));
  return SearchStep::kGarbage;
}

namespace {

Packet PacketOfEnd(uint8_t end) {
  switch (end) {
    case ZCRCE:
      return Packet::ZCRCE;
    case ZCRCG:
      return Packet::ZCRCG;
    case ZCRCQ:
      return Packet::ZCRCQ;
    default:
      return Packet::ZCRCW;
  }
}

}  // namespace

// Almost every byte of a subpacket stands for itself: such a run is taken
// straight from the buffer, and only the rest goes byte by byte.
void Link::TakePlainRun(uint8_t* buffer, size_t capacity, size_t& length) {
  if (!HasBuffered()) return;
  const uint8_t* in = in_.data();
  const size_t start = next_;
  const size_t limit = std::min(end_, next_ + (capacity - length));
  const size_t run = PlainRunLength(in + start, limit - start);
  if (run > 0) {
    std::memcpy(buffer + length, in + start, run);
    length += run;
    next_ = start + run;
  }
}

Packet Link::ReadSubpacket(uint8_t* buffer, size_t capacity, size_t& length) {
  struct InSubpacket {
    bool& flag;
    explicit InSubpacket(bool& f) : flag(f) { flag = true; }
    ~InSubpacket() { flag = false; }
  } inSubpacket(inSubpacket_);
  status_.checkLabel = FrameCheck(lastHeaderCrc32_).Label();
  length = 0;
  for (;;) {
    TakePlainRun(buffer, capacity, length);
    const Escaped e = ReadEscaped();
    if (e.kind == Escaped::kByte) {
      if (length >= capacity) {
        status_.note = {Say::kLongPacket};
        return Packet::kTooLong;
      }
      buffer[length++] = e.value;
      continue;
    }
    if (StopRequested()) {
      SendCancel();
      status_.note = {Say::kCancelledFromKeyboard};
      return Packet::kCancelled;
    }
    if (e.kind == Escaped::kEnd) return EndSubpacket(buffer, length, e.value);
    return SubpacketCutShort(e);
  }
}

// The subpacket's end byte came: its check follows.
Packet Link::EndSubpacket(const uint8_t* buffer, size_t length, uint8_t end) {
  FrameCheck check(lastHeaderCrc32_);
  // The data is checked in one go, once it is all there.
  check.Add(buffer, length);
  check.Add(end);
  for (size_t i = 0; i < check.Size(); ++i) {
    const Escaped e = ReadEscaped();
    // The check itself was cut short.
    if (e.kind != Escaped::kByte) return SubpacketCutShort(e);
    check.Add(e.value);
  }
  if (!check.Good()) {
    ++status_.errorCount;
    return Packet::kBadCheck;
  }
  return PacketOfEnd(end);
}

// What cut a subpacket short, said and reported.
Packet Link::SubpacketCutShort(const Escaped& cause) {
  switch (cause.kind) {
    case Escaped::kCancel:
      status_.note = {Say::kRemoteCancelled};
      return Packet::kCancelled;
    case Escaped::kTimeout:
      status_.note = {Say::kTimeout};
      return Packet::kTimeout;
    case Escaped::kLost:
      status_.note = {Say::kLostCarrier};
      return Packet::kCarrierLost;
    default:
      status_.note = {Say::kBadPacket};
      DropInput();
      return Packet::kGarbled;
  }
}

void Link::QueueRaw(std::string_view bytes) {
  out_.append(bytes);
  if (out_.size() >= kSendChunk) Flush();
}

void Link::Flush() {
  if (out_.empty()) return;
  status_.linkBytes += static_cast<int64_t>(out_.size());
  const bool sent =
      !carrierLost_ && port_.Send(reinterpret_cast<const uint8_t*>(out_.data()), out_.size());
  out_.clear();
  if (sent || stopped_) return;
  carrierLost_ = true;
  status_.note = {Say::kDataOverrun};
}

void Link::SendHexHeader(const Header& header) {
  // One send for the whole header: byte by byte, each small segment waits
  // on the peer's delayed acknowledgement, which costs every file dearly.
  EncodeHexHeader(header, out_);
  Flush();
}

void Link::QueueBinaryHeader(const Header& header) {
  EncodeBinaryHeader(header, sendCrc32_, escaper_, out_);
  if (out_.size() >= kSendChunk) Flush();
}

void Link::SendBinaryHeader(const Header& header) {
  QueueBinaryHeader(header);
  // No pause after the header: every header but ZDATA is answered, and the
  // wait for that answer is all the spacing a reliable link needs.
  Flush();
}

void Link::QueueSubpacket(const uint8_t* data, size_t count, Packet end) {
  EncodeSubpacket(data, count, end, sendCrc32_, escaper_, out_);
  if (out_.size() >= kSendChunk) Flush();
}

void Link::SendSubpacket(const uint8_t* data, size_t count, Packet end) {
  QueueSubpacket(data, count, end);
  Flush();
}

// After a cancel the far side goes on sending for a while: what was already
// on its way, and its terminal's echo of the cancel once the sender has
// gone. None of that is for the screen, but a board that keeps talking must
// not hold the program either: the bytes are read (telnet answered) and
// dropped until the line has been quiet a moment. A slow line with deep
// buffers can take seconds to empty; the wait is bounded, and the observer's
// stop (a key) ends it at once; so does a byte limit, past which a sender
// that streams on regardless would only be read for nothing. The board's own
// text at the very end is left for the terminal.
void Link::SwallowInFlight() {
  constexpr int kSliceMillis = 10, kQuietMillis = 300;
  constexpr uint64_t kLimitMillis = 15000;
  constexpr size_t kLimitBytes = 16 * 1024 * 1024;
  constexpr size_t kTailKept = 1024;
  Clock& clock = CurrentClock();
  const uint64_t start = clock.MonotonicMillis();
  std::string tail;
  size_t swallowed = 0;
  int quiet = 0;
  while (quiet < kQuietMillis && clock.MonotonicMillis() - start < kLimitMillis &&
         swallowed < kLimitBytes) {
    if (observer_.StopRequested()) break;
    if (Fill()) {
      swallowed += end_ - next_;
      tail.append(reinterpret_cast<const char*>(in_.data() + next_), end_ - next_);
      if (tail.size() > kTailKept) tail.erase(0, tail.size() - kTailKept);
      DropInput();
      quiet = 0;
      continue;
    }
    if (!Connected()) break;
    Pause(kSliceMillis);
    quiet += kSliceMillis;
  }
  const std::string text = BoardTextAtEnd(tail);
  std::memcpy(in_.data(), text.data(), text.size());
  next_ = 0;
  end_ = text.size();
}

void Link::SendCancel() {
  // Once is enough: a second round would only be echoed by the board's
  // terminal once the sender has gone.
  if (cancelSent_) return;
  cancelSent_ = true;
  DropInput();
  out_.clear();
  if (carrierLost_) return;
  // In one send: the far side counts the CANs in a row, not their spacing,
  // and every pause here would only keep the user waiting.
  static constexpr uint8_t kCancel[] = {CAN, CAN, CAN, CAN, CAN, CAN, CAN, CAN, BS,
                                        BS,  BS,  BS,  BS,  BS,  BS,  BS,  BS,  BS};
  // The user's stop usually stands already, and a send that waits for room
  // gives up on a stop: the cancel waits for room of its own, briefly, as a
  // line that takes nothing for that long would not deliver it soon anyway.
  constexpr uint64_t kRoomMillis = 250;
  const uint64_t deadline = CurrentClock().MonotonicMillis() + kRoomMillis;
  port_.SetStopCheck([deadline] { return CurrentClock().MonotonicMillis() >= deadline; });
  port_.Send(kCancel, sizeof kCancel);
  port_.SetStopCheck([this] { return StopRequested(); });
}

void Link::SendAttention(const uint8_t* text) {
  // The sender chooses the string: its pauses must neither freeze the
  // program nor outlast the user's patience.
  constexpr int kPauseMillis = 2000, kPauseBudgetMillis = 5000, kPauseSliceMillis = 50;
  int paused = 0;
  for (size_t i = 0; i < kAttentionSize - 1 && text[i] != 0; ++i) {
    if (text[i] == 221) {
      Flush();
      port_.SendBreak();
    } else if (text[i] == 222) {
      Flush();
      const uint64_t start = CurrentClock().MonotonicMillis();
      const int length = std::min(kPauseMillis, kPauseBudgetMillis - paused);
      int waited = 0;
      while (waited < length) {
        if (StopRequested()) return;
        Pause(std::min(kPauseSliceMillis, length - waited));
        waited = static_cast<int>(CurrentClock().MonotonicMillis() - start);
      }
      paused += waited;
    } else {
      out_.push_back(static_cast<char>(text[i]));
    }
  }
  Flush();
}

}  // namespace corvane
