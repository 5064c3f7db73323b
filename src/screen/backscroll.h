// The backscroll history, its viewer and the rectangular screen grab, each
// an object the terminal owns.
//
// The history keeps the last 3000 rows that left the top of the terminal
// area or were wiped by an erase, exactly as they were on screen (80 cells,
// character and attribute). Its store is one block allocated when it is
// installed; capturing never allocates.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "util/screen_types.h"
#include "util/short_string.h"

namespace corvane {

constexpr int kBackscrollRows = 3000;
constexpr int kBackscrollViewRows = 23;  // screen rows 2 to 24
constexpr int kGrabMaxLines = 25;

// The marked rectangle, absolute 1-based screen coordinates. It stays on the
// screen: left + width <= 81, top + height <= 26, all at least 1.
struct GrabRect {
  int left = 1, top = 1, width = 10, height = 1;
  friend bool operator==(const GrabRect&, const GrabRect&) = default;
};

// The history store and the two captures that feed it from the screen hooks,
// with the snapshot of the terminal area the viewer, the find and the export
// read below the kept rows.
class Backscroll {
 public:
  Backscroll();
  ~Backscroll();
  Backscroll(const Backscroll&) = delete;
  Backscroll& operator=(const Backscroll&) = delete;

  // Allocates the store on the first call (zero-filled every call), empties
  // the history and the last scrolled row, and puts the two captures into
  // the screen's ScrollHook and ClearHook. Until then nothing is kept, so a
  // terminal that never installs it costs no store.
  void InstallBackscroll();

  // The ScrollHook: keeps the terminal area's first row as it is about to
  // leave the screen, unless it repeats the row the last scroll handled or
  // the cursor is on the output window's first row.
  void CaptureScrolledLine();

  // The ClearHook: keeps the terminal area's rows down to screen row 24 as
  // they are about to be erased. The first of them is left out when it
  // repeats the newest kept row, so a row the scroll capture has just kept
  // is not kept twice.
  void CaptureScreen();

  // The row the scroll capture handled last, stored or not; all zero bytes
  // while empty.
  const ScreenCell* LastScrolledLine() const { return lastScrolledLine_; }
  // Empties it, so the next scrolled row is kept whatever it holds.
  void ClearLastScrolledLine();

  // Rows in the history, 0 to kBackscrollRows.
  int BackscrollCount() const { return rowCount_; }
  // Row number (1 the oldest, BackscrollCount() the newest) as 80 cells;
  // nullptr outside that range.
  const ScreenCell* BackscrollRow(int number) const;

  // Everything the viewer can show, as one run of rows: the kept history,
  // oldest first, then the terminal area as it stood when the viewer opened.
  // Search and export read the rows through here, so the screen's last page
  // is never left out of either.
  // Copies the terminal area (screen.TerminalTop to row 25) as it is now.
  void SnapshotScreenRows();
  // History rows plus the snapshot's rows.
  int HistoryRowTotal() const { return rowCount_ + snapshotRows_; }
  // Row number 1 to HistoryRowTotal() as 80 cells; nullptr outside.
  const ScreenCell* HistoryRowAt(int number) const;

 private:
  ScreenCell* Slot(int index) const;
  void StoreRow(const ScreenCell* row);

  // The 3000 rows form a ring: once full, the newest row overwrites the
  // oldest and the start moves on, so a scrolled line costs one 160-byte
  // copy instead of moving the whole 480,000-byte block.
  std::unique_ptr<ScreenCell[]> storeRows_;  // kBackscrollRows * 80 cells
  int oldestSlot_ = 0;
  int rowCount_ = 0;
  bool installed_ = false;  // the screen's hooks point here

  ScreenCell captureLine_[kScreenColumns]{};       // the row the latest capture read
  ScreenCell lastScrolledLine_[kScreenColumns]{};  // zero bytes while empty

  ScreenCell snapshot_[kScreenRows][kScreenColumns]{};
  int snapshotRows_ = 0;
};

// What a paste sends on the connection; the screen layer has no socket of
// its own. Start-up connects both to the byte channel; with either empty a
// paste sends nothing.
struct PasteSender {
  std::function<void(std::string_view text)> sendText;
  std::function<void(uint8_t byte)> putByte;
};

// The rectangular screen grab: a rectangle marked with the cursor keys, its
// text kept until the next grab, pasted to the connection or saved as a
// text file.
class Grab {
 public:
  // Marks and grabs a rectangle of the screen.
  void GrabText();
  // Sends the grabbed lines on the connection.
  void PasteGrab() const;
  // Writes the grabbed lines to the file, CR LF after each; false when
  // nothing was grabbed or the file could not be written.
  bool SaveGrab(const ShortString& fileName) const;

  // The rectangle the next grab starts from, and the text of the last one
  // (line numbers 1 to GrabCount()).
  GrabRect& GrabSelection();
  int GrabCount() const { return grabCount_; }
  const ShortString& GrabLine(int number) const;
  // Forgets the grabbed text and puts the rectangle back to its start value.
  void ResetGrab();

  void SetPasteSender(PasteSender sender) { paste_ = std::move(sender); }

 private:
  void ShowMarked(const ScreenImage& picture) const;
  void TakeText(ScreenImage& picture);

  GrabRect selection_;
  // The first grab starts on the terminal's first row, not on the status
  // bar; after that the rectangle stays where the user left it.
  bool selectionPlaced_ = false;
  ShortString grabLines_[kGrabMaxLines];
  int grabCount_ = 0;
  PasteSender paste_;
};

// The viewer: pages through the history on screen rows 2 to 24 until Esc,
// with the grab over whatever the view shows, a find and an export hook.
class BackscrollViewer {
 public:
  BackscrollViewer(Backscroll& backscroll, Grab& grab) : backscroll_(backscroll), grab_(grab) {}
  BackscrollViewer(const BackscrollViewer&) = delete;
  BackscrollViewer& operator=(const BackscrollViewer&) = delete;

  void ShowBackscroll();

  // What Alt-W in the viewer runs: start-up installs the export prompt,
  // which lives above the screen layer. It may draw anywhere but slot 1 of
  // the saved screens; the viewer draws itself again afterwards.
  void SetHistoryExporter(std::function<void()> exporter) {
    historyExporter_ = std::move(exporter);
  }

  // Forgets the text the find offers again.
  void ResetBackscrollFind() { findText_.clear(); }

 private:
  struct FindState;
  void DrawView(int first, const FindState& find) const;
  ShortString AskFindText(bool& cancelled) const;
  int FindStart(int first) const;
  int FirstShowing(int first, int row) const;
  void Find(int& first, FindState& find);

  Backscroll& backscroll_;
  Grab& grab_;
  std::function<void()> historyExporter_;
  // Kept between openings: Alt-F offers the last text again, and Enter on it
  // moves on to the next older match.
  ShortString findText_;
};

// The viewer's key arithmetic: the number of the row shown at the top after
// key (a scan code or the character with the same code) with count rows
// kept. Never below 1.
int BackscrollViewFirst(int first, uint8_t key, int count);

}  // namespace corvane
