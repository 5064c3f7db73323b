/*
 * Draws the transfer window in text-mode cells: a fixed picture of frame, labels and colours built
 * once, and over it the file's name, sizes, rates, times, progress bar and status words. Draw
 * shows a new file over a freshly copied frame. Update, limited to one redraw per 40 ms unless a
 * new note arrives, and ShowFinalState then copy the transfer's status into status_ and rewrite
 * the changing fields through DrawFigures. Measure derives the rate, line speed, efficiency and
 * times from tick counts, and StatusWords turns a note into text through the kWords table. Until
 * Draw has run, only notes are shown.
 */
#include "transfer/transfer_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "screen/screen.h"
#include "screen/write_at.h"
#include "util/cp437.h"
#include "util/strings.h"

namespace corvane {

namespace {

constexpr uint64_t kRedrawMillis = 40;

// Rows are screen rows and columns count from 1, so row kWindowTopRow, column 1 is cell 0 of the
// image.
void Put(TransferWindowImage& image, int row, int column, uint8_t character, uint8_t attribute) {
  image[static_cast<size_t>((row - kWindowTopRow) * kScreenColumns + column - 1)] =
      ScreenCell{character, attribute};
}

// Sets characters only and keeps the attributes already there, so text and colours can be laid
// down in either order.
void Text(TransferWindowImage& image, int row, int column, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto& cell = image[static_cast<size_t>((row - kWindowTopRow) * kScreenColumns + column - 1 +
                                           static_cast<int>(i))];
    cell.character = static_cast<uint8_t>(text[i]);
  }
}

void Colour(TransferWindowImage& image, int row, int first, int last, uint8_t attribute) {
  for (int column = first; column <= last; ++column)
    image[static_cast<size_t>((row - kWindowTopRow) * kScreenColumns + column - 1)].attribute =
        attribute;
}

// A label: its first character blue, the rest light blue, the colon grey.
void Label(TransferWindowImage& image, int row, int column, std::string_view text) {
  // "size:" at column 3 gets colour 1 on 's' at column 3, 9 on "ize" at columns 4 to 6, and 8 on
  // ':' at column 7.
  Text(image, row, column, text);
  Colour(image, row, column, column, 1);
  Colour(image, row, column + 1, column + static_cast<int>(text.size()) - 2, 9);
  Colour(image, row, column + static_cast<int>(text.size()) - 1,
         column + static_cast<int>(text.size()) - 1, 8);
}

void Divider(TransferWindowImage& image, int row) {
  Put(image, row, 1, kBoxVertical, 8);
  Put(image, row, 2, '-', 8);
  for (int column = 3; column <= 77; ++column) Put(image, row, column, kBoxHorizontal, 8);
  Put(image, row, 78, '-', 8);
  Put(image, row, 79, '-', 8);
  Put(image, row, 80, kBoxVertical, 8);
}

// Lays out rows 8 to 18: the frame, the filename row, three rows of four labelled figures each,
// the progress row with 59 light-shade cells from column 19 to 77, and the status row. The value
// fields are coloured 15 before any text goes into them.
TransferWindowImage BuildPicture() {
  TransferWindowImage image;
  image.fill(ScreenCell{' ', 8});
  Put(image, 8, 1, kBoxTopLeft, 8);
  for (int column = 2; column <= 79; ++column) Put(image, 8, column, kBoxHorizontal, 8);
  Put(image, 8, 80, kBoxTopRight, 8);
  for (int row : {9, 11, 12, 13, 15, 17}) {
    Put(image, row, 1, kBoxVertical, 8);
    Put(image, row, 80, kBoxVertical, 8);
  }
  Text(image, 9, 3, "filename:");
  Colour(image, 9, 4, 10, 7);
  Colour(image, 9, 12, 79, 15);
  for (int row : {10, 14, 16}) Divider(image, row);

  for (int row = 11; row <= 13; ++row) {
    Colour(image, row, 8, 21, 15);
    // On row 12 the second and third fields end where the labels "elapsed:" (column 42) and
    // "check:" (column 63) begin, unlike rows 11 and 13.
    Colour(image, row, 31, row == 12 ? 41 : 39, 15);
    Colour(image, row, 50, row == 12 ? 62 : 63, 15);
    Colour(image, row, 69, 79, 15);
  }
  Label(image, 11, 3, "size:");
  Label(image, 11, 22, "cps rate:");
  Label(image, 11, 40, "estimated:");
  Label(image, 11, 64, "baud:");
  Label(image, 12, 3, "sent:");
  Label(image, 12, 22, "blk size:");
  Label(image, 12, 42, "elapsed:");
  Label(image, 12, 63, "check:");
  Label(image, 13, 3, "left:");
  Label(image, 13, 22, "# errors:");
  Colour(image, 13, 23, 23, 1);
  Label(image, 13, 40, "remaining:");
  Label(image, 13, 64, "%eff:");

  Text(image, 15, 3, "progress:");
  Put(image, 15, 16, '%', 7);
  Put(image, 15, 18, '[', 8);
  for (int column = 19; column <= 77; ++column) Put(image, 15, column, kLightShade, 8);
  Put(image, 15, 78, ']', 8);
  Colour(image, 15, 3, 3, 5);
  Colour(image, 15, 4, 10, 13);
  Colour(image, 15, 16, 17, 7);

  Text(image, 17, 3, "status:");
  Colour(image, 17, 4, 8, 7);
  Colour(image, 17, 10, 79, 15);

  Put(image, 18, 1, kBoxBottomLeft, 8);
  for (int column = 2; column <= 79; ++column) Put(image, 18, column, kBoxHorizontal, 8);
  Put(image, 18, 80, kBoxBottomRight, 8);
  return image;
}

// Draws in the colours of screen.CurrentAttr, the low four bits as foreground and the high four as
// background; DrawFrame and DrawBar leave it at 7.
void Write(int column, int row, const ShortString& text) {
  WriteAt(column, row, text, screen.CurrentAttr & 15, screen.CurrentAttr >> 4);
}

constexpr uint32_t kTicksPerSecond = 18;

// The text followed by blanks to width, cut to width.
ShortString Padded(ShortString text, int width) {
  // "abc" at width 5 gives "abc  ", and "abcdef" at width 3 gives "abc".
  for (int i = text.size(); i < width; ++i) text.push_back(' ');
  text.resize(width);
  return text;
}

ShortString Figure(int64_t n) {
  return ShortString(std::to_string(n));
}

}  // namespace

// Bytes of the file so far: where this run started plus what it has moved.
int64_t TransferWindow::Done() const {
  return status_.startOffset + status_.bytesThisRun;
}

void TransferWindow::ShowMessage() {
  // Blanks forty columns first so that a shorter message leaves no tail of the one before.
  Write(11, 17, ShortString(std::string_view("                                        ")));
  Write(11, 17, ShortString(StatusWords(status_.note)));
  // Remembered so that NewNote does not report the same note again.
  shownNote_ = status_.note;
}

bool TransferWindow::NewNote(const TransferStatus& status) const {
  // All four fields are compared, so the same kind at a new position, such as another bad CRC,
  // counts as new; kNothing never does.
  return status.note.say != Say::kNothing && status.note != shownNote_;
}

// The window draws from its own copy of the transfer's status, taken when
// it draws; the direction is the window's own.
void TransferWindow::TakeStatus(const TransferStatus& status) {
  status_ = status;
  status_.sending = sending_;
}

// The words of each thing a transfer says: %p stands for its position, %t
// for its text, %d for its detail.
constexpr std::pair<Say, const char*> kWords[] = {
    {Say::kNothing, ""},
    {Say::kReceivingData, "Receiving data"},
    {Say::kSavingAs, "Saving as %t"},
    {Say::kSavedAs, "Saved as %t"},
    {Say::kWaitingForFile, "Waiting for File"},
    {Say::kWaitingForNextFile, "Waiting for file"},
    {Say::kSendingData, "Sending data"},
    {Say::kResendingFrom, "Resending from : %p"},
    {Say::kReceiverWantsResume, "Receiver wants to resume"},
    {Say::kSkippingFile, "Skipping file"},
    {Say::kFileComplete, "File is already complete"},
    {Say::kTransferComplete, "Transfer complete"},
    {Say::kTimeout, "Timeout"},
    {Say::kTimeoutAt, "%p : Timeout"},
    {Say::kBadCrcAt, "%p : Bad CRC"},
    {Say::kBadHeader, "Bad Header"},
    {Say::kBadPacket, "Bad packet"},
    {Say::kLongPacket, "Long packet"},
    {Say::kBadPosition, "Bad position"},
    {Say::kReceivedJunk, "Received Junk"},
    {Say::kTooMuchGarbage, "Too much garbage"},
    {Say::kTooManyErrors, "Too many errors"},
    {Say::kSenderStopped, "Sender stopped"},
    {Say::kTransferFailed, "Transfer failed"},
    {Say::kAbort, "Abort"},
    {Say::kRemoteCancelled, "Remote Cancelled"},
    {Say::kCancelledFromKeyboard, "Cancelled from keyboard"},
    {Say::kAbortedFromKeyboard, "Aborted from keyboard"},
    {Say::kAbortedByEsc, "Aborted by Esc"},
    {Say::kLostCarrier, "Lost carrier"},
    {Say::kCarrierLost, "Carrier lost"},
    {Say::kDataOverrun, "Data overrun in send()"},
    {Say::kNoConnection, "Serial port # is 0!?"},
    {Say::kMoreDataThanAnnounced, "More data than announced"},
    {Say::kRefusedName, "Refused file name: skipped"},
    {Say::kCannotCreateFolder, "Cannot create %t: %d"},
    {Say::kCannotCreateFile, "Unable to create %t: %d"},
    {Say::kNoFreeName, "No free name for %t"},
    {Say::kErrorOpening, "Error opening %t"},
    {Say::kErrorPositioning, "Error positioning file"},
    {Say::kDiskError, "%t"},
    {Say::kFileSeekError, "File seek error"},
    {Say::kFilePositioningError, "File positioning error"},
    {Say::kErrorReadingDisk, "Error reading disk"},
    {Say::kNoFileToSend, "Unable to find/open file"},
};

// Looks the kind up in kWords, where the last match wins and an unlisted kind gives empty text,
// then copies the pattern and replaces %p, %t and %d: a kBadCrcAt note at position 4096 reads
// "4096 : Bad CRC".
std::string StatusWords(const TransferNote& note) {
  const char* pattern = "";
  for (const auto& [say, words] : kWords)
    if (say == note.say) pattern = words;
  std::string text;
  for (const char* c = pattern; *c != 0; ++c) {
    // A '%' at the very end is copied as it is; a '%' before any other letter drops both
    // characters.
    if (c[0] != '%' || c[1] == 0) {
      text.push_back(*c);
      continue;
    }
    ++c;
    if (*c == 'p') text += std::to_string(note.position);
    if (*c == 't') text += note.text;
    if (*c == 'd') text += note.detail;
  }
  return text;
}

const TransferWindowImage& TransferWindowPicture() {
  // Built on the first call only and shared by every later call.
  static const TransferWindowImage picture = BuildPicture();
  return picture;
}

// Pads with leading zeros but never cuts: width 2 turns 5 into "05" and leaves 123 as "123".
ShortString ZeroPadded(int width, int32_t n) {
  ShortString text = IntToStr(n);
  ShortString padded;
  for (int i = text.size(); i < width; ++i) padded.push_back('0');
  return padded + text;
}

void TransferWindow::DrawFrame() {
  const TransferWindowImage& picture = TransferWindowPicture();
  // Until Draw marks the file as shown, DrawFigures draws only new notes over the bare frame.
  fileShown_ = false;
  for (int row = 0; row < kWindowRows; ++row)
    PutCells(kWindowTopRow + row, 1, kScreenColumns * 2,
             picture.data() + static_cast<size_t>(row * kScreenColumns));
  // A receiving window turns the label "sent:" into "recv:" in the same two label colours.
  if (!sending_) {
    WriteAt(3, 12, "r", 1, 0);
    WriteAt(4, 12, "ecv", 9, 0);
  }
  screen.CurrentAttr = 7;
}

void TransferWindow::Draw(const TransferStatus& status) {
  TakeStatus(status);
  DrawFrame();
  fileShown_ = true;
  // Indexed by fileMode: 3 gives " (new name)", and a value above 4 falls back to " (new)".
  static constexpr const char* kSuffix[] = {" (new)", " (recover)", " (replace)", " (new name)",
                                            " (skipped)"};
  // Names come as the far side's system wrote them, mostly UTF-8 today.
  Write(13, 9,
        ShortString(Utf8ToCp437(status_.fileName)) +
            kSuffix[status_.fileMode > 4 ? 0 : status_.fileMode]);
  // Nothing is measured yet: the figures that come from the rate wait for it.
  Write(70, 11, ShortString("--"));
  Write(70, 12, ShortString(status_.checkLabel));
  Write(51, 11, ShortString("--:--"));
  Write(51, 12, ShortString("00:00"));
  Write(51, 13, ShortString("--:--"));
  Write(32, 13, IntToStr(status_.errorCount));
  Write(9, 11, Figure(status_.fileSize));
  Write(9, 12, Figure(Done()));
  Write(9, 13, Figure(std::max<int64_t>(0, status_.fileSize - Done())));
  // The frame just drawn has blanked the status row, so the current note is shown again rather
  // than taken as already on screen.
  shownNote_ = TransferNote{};
  if (status_.note.say != Say::kNothing) ShowMessage();
}

TransferFigures TransferWindow::Measure(uint32_t nowTick) const {
  TransferFigures figures;
  // Unsigned subtraction keeps the count right when the tick counter wraps between the start and
  // now.
  uint32_t ticks = nowTick - status_.startTick;
  figures.elapsedSeconds = static_cast<int32_t>(ticks / kTicksPerSecond);
  // Half a second of data before a rate is trusted: a single block over a
  // few ticks would make the first figures jump wildly.
  if (ticks < kTicksPerSecond / 2) return figures;
  int64_t moved = status_.bytesThisRun;
  int64_t onLink = status_.linkBytes - status_.linkBytesAtStart;
  // With 36 ticks (2 seconds), 20000 bytes moved and 22000 on the link, the rate is 10000 bytes a
  // second, the line speed 110000 and the efficiency 90. With 80000 bytes left, remaining is 8
  // seconds and estimated is 10.
  figures.bytesPerSecond = moved * kTicksPerSecond / ticks;
  // The line speed a serial line would have needed for what the link
  // carried: ten bits a byte, as the rate and efficiency always related.
  figures.lineSpeed = onLink * kTicksPerSecond * 10 / ticks;
  // Capped at 100, and left as it is when the link has carried nothing.
  if (onLink > 0) figures.efficiency = std::min<int64_t>(100, moved * 100 / onLink);
  if (figures.bytesPerSecond > 0) {
    int64_t left = std::max<int64_t>(0, status_.fileSize - Done());
    figures.remainingSeconds = static_cast<int32_t>(left / figures.bytesPerSecond);
    figures.estimatedSeconds = figures.elapsedSeconds + figures.remainingSeconds;
  }
  return figures;
}

// Up to 999999 the full number is shown; below 100 million it gets one decimal of millions, so
// 1234567 gives "1.2M", and above that whole millions rounded, so 123456789 gives "123M".
ShortString CompactCount(int64_t n) {
  if (n < 1000000) return IntToStr(static_cast<int32_t>(n));
  char text[16];
  if (n < 100000000)
    std::snprintf(text, sizeof text, "%.1fM", static_cast<double>(n) / 1e6);
  else
    std::snprintf(text, sizeof text, "%lldM", static_cast<long long>((n + 500000) / 1000000));
  return ShortString(text);
}

// Below an hour this gives minutes and seconds, 125 giving "02:05"; from an hour on the hours are
// unpadded, 3723 giving "1:02:03"; a negative count gives "--:--".
ShortString DurationText(int32_t seconds) {
  if (seconds < 0) return ShortString("--:--");
  if (seconds < 3600) return ZeroPadded(2, seconds / 60) + ":" + ZeroPadded(2, seconds % 60);
  return IntToStr(seconds / 3600) + ":" + ZeroPadded(2, seconds / 60 % 60) + ":" +
         ZeroPadded(2, seconds % 60);
}

void TransferWindow::DrawFigures() {
  if (!fileShown_) {
    if (NewNote(status_)) ShowMessage();
    return;
  }
  TransferFigures figures = Measure(TickCount());
  // A negative figure shows as "--"; its text is built even then but not used.
  auto blankOr = [](int64_t n, ShortString text) { return n < 0 ? ShortString("--") : text; };
  // Each field is cleared to its own width only, so a long figure can never
  // run into the next label.
  Write(51, 12, Padded(DurationText(figures.elapsedSeconds), 11));
  Write(51, 13, Padded(DurationText(figures.remainingSeconds), 12));
  Write(51, 11, Padded(DurationText(figures.estimatedSeconds), 12));
  Write(32, 13, Padded(IntToStr(status_.errorCount), 7));
  Write(32, 12, Padded(IntToStr(status_.blockSize), 7));
  Write(32, 11, Padded(blankOr(figures.bytesPerSecond, CompactCount(figures.bytesPerSecond)), 7));
  Write(70, 11, Padded(blankOr(figures.lineSpeed, CompactCount(figures.lineSpeed)), 10));
  Write(70, 13, Padded(blankOr(figures.efficiency, IntToStr(figures.efficiency)), 10));
  const int64_t done = Done();
  Write(9, 12, Padded(Figure(done), 12));
  // A sender may send more than it announced: nothing is left then.
  Write(9, 13, Padded(Figure(std::max<int64_t>(0, status_.fileSize - done)), 12));
  DrawBar();
  if (NewNote(status_)) ShowMessage();
}

// The bar has 59 cells, columns 19 to 77, and its run is rounded from the share done, so half the
// file gives 30 cells and 50 percent. The run is capped at 58 so that the light-shade cell drawn
// after it stays at column 77 or before, even when more than the announced size has arrived.
void TransferWindow::DrawBar() {
  const int64_t done = Done();
  int32_t bar = 0, percent = 0;
  if (status_.fileSize > 0) {
    double share = static_cast<double>(done) / static_cast<double>(status_.fileSize);
    bar = static_cast<int32_t>(std::round(share * 59));
    percent = static_cast<int32_t>(std::round(share * 100));
  }
  Write(13, 15, IntToStr(percent));
  // With nothing to fill, only the percentage is written.
  if (bar == 0) return;
  int32_t cells = bar > 58 ? 58 : bar;
  if (cells > 0) {
    ShortString run;
    for (int i = 0; i < cells; ++i) run.push_back(kMediumShade);
    WriteAt(19, 15, run, 9, 1);
    WriteAt(19 + cells, 15, ShortString(std::string(1, static_cast<char>(kLightShade))), 1, 1);
  }
  screen.CurrentAttr = 7;
}

void TransferWindow::Update(const TransferStatus& status) {
  // Called after every subpacket, which on a fast line is tens of thousands
  // of times a second; redrawing more often than the eye can follow only
  // takes time from the transfer. A new status message always shows.
  uint64_t now = CurrentClock().MonotonicMillis();
  // The now >= lastDrawn_ test lets a clock that reads earlier than the last draw redraw at once
  // rather than wait; the note is tested on the incoming status, before it is copied.
  if (!NewNote(status) && now - lastDrawn_ < kRedrawMillis && now >= lastDrawn_) return;
  lastDrawn_ = now;
  TakeStatus(status);
  DrawFigures();
}

// Unlike Update it always draws, so the last figures of a transfer show even within 40 ms of the
// previous draw.
void TransferWindow::ShowFinalState(const TransferStatus& status) {
  TakeStatus(status);
  DrawFigures();
}

}  // namespace corvane
