// The backscroll history, its viewer and the rectangular screen grab.
//
// The history keeps the last 3000 rows that left the top of the terminal
// area or were wiped by an erase, exactly as they were on screen (80 cells,
// character and attribute). Its store is one block allocated when it is
// installed; capturing never allocates.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "util/screen_types.h"
#include "util/short_string.h"

namespace corvane {

constexpr int kBackscrollRows = 3000;
constexpr int kBackscrollViewRows = 23;  // screen rows 2 to 24
constexpr int kGrabMaxLines = 25;

// History store and capture ------------------------------------------------

// Allocates the store on the first call (zero-filled every call), empties the
// history and the last scrolled row, and puts the two captures into the
// screen's ScrollHook and ClearHook.
void InstallBackscroll();

// The ScrollHook: keeps the terminal area's first row as it is about to
// leave the screen, unless it repeats the row the last scroll handled or the
// cursor is on the output window's first row.
void CaptureScrolledLine();

// The ClearHook: keeps the terminal area's rows down to screen row 24 as they
// are about to be erased. The first of them is left out when it repeats the
// newest kept row, so a row the scroll capture has just kept is not kept
// twice.
void CaptureScreen();

// The row the scroll capture handled last, stored or not; all zero bytes
// while empty.
const ScreenCell* LastScrolledLine();
// Empties it, so the next scrolled row is kept whatever it holds.
void ClearLastScrolledLine();

// Rows in the history, 0 to kBackscrollRows.
int BackscrollCount();
// Row number (1 the oldest, BackscrollCount() the newest) as 80 cells;
// nullptr outside that range.
const ScreenCell* BackscrollRow(int number);

// Viewer ---------------------------------------------------------------------

// Pages through the history on screen rows 2 to 24 until Esc.
void ShowBackscroll();

// What Alt-W in the viewer runs: start-up installs the export prompt, which
// lives above the screen layer. It may draw anywhere but slot 1 of the saved
// screens; the viewer draws itself again afterwards.
using HistoryExportProc = void (*)();
void SetHistoryExporter(HistoryExportProc exporter);

// Forgets the text the find offers again.
void ResetBackscrollFind();

// The viewer's key arithmetic: the number of the row shown at the top after
// key (a scan code or the character with the same code) with count rows
// kept. Never below 1.
int BackscrollViewFirst(int first, uint8_t key, int count);

// Grab ---------------------------------------------------------------------

// The marked rectangle, absolute 1-based screen coordinates. It stays on the
// screen: left + width <= 81, top + height <= 26, all at least 1.
struct GrabRect {
  int left = 1, top = 1, width = 10, height = 1;
  friend bool operator==(const GrabRect&, const GrabRect&) = default;
};

// Marks and grabs a rectangle of the screen.
void GrabText();
// Sends the grabbed lines on the connection.
void PasteGrab();
// Writes the grabbed lines to the file, CR LF after each; false when nothing
// was grabbed or the file could not be written.
bool SaveGrab(const ShortString& fileName);

// The rectangle the next grab starts from, and the text of the last one
// (line numbers 1 to GrabCount()).
GrabRect& GrabSelection();
int GrabCount();
const ShortString& GrabLine(int number);
// Forgets the grabbed text and puts the rectangle back to its start value.
void ResetGrab();

// How a paste reaches the connection; the screen layer has no socket of its
// own. Start-up installs the byte channel's string send and byte put; with
// either left nullptr a paste sends nothing.
using PasteTextProc = std::function<void(std::string_view text)>;
using PasteByteProc = std::function<void(uint8_t byte)>;
void SetPasteSender(PasteTextProc sendText, PasteByteProc putByte);

}  // namespace corvane
