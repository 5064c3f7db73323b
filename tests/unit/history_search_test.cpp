// Finding text in the history and the screen below it, after the history's
// ring has wrapped.
#include "screen/history_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "screen/backscroll.h"
#include "screen/emulator.h"
#include "screen/screen.h"
#include "screen/terminal.h"

namespace corvane {
namespace {

std::string RowText(const Backscroll& history, int number) {
  const ScreenCell* row = history.HistoryRowAt(number);
  if (row == nullptr) return "<none>";
  std::string text;
  for (int i = 0; i < kScreenColumns; ++i) text.push_back(static_cast<char>(row[i].character));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

class HistorySearchTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetScreen();
    screen.TerminalTop = 2;
    SetWindow(1, 2, 80, 25);
    terminal_.emulator.AbandonSequence();
    terminal_.emulator.ResetEmulator();
    terminal_.backscroll.InstallBackscroll();
    // "Line 0001 ..." to "Line 3600 ...": the ring holds 578-3577 and has
    // wrapped, the screen 3578-3600 and the empty cursor row.
    for (int n = 1; n <= 3600; ++n) {
      char line[64];
      std::snprintf(line, sizeof line, "Line %04d of the Caller's LOG\r\n", n);
      terminal_.emulator.Emulate(line);
    }
    terminal_.backscroll.SnapshotScreenRows();
  }
  void TearDown() override {
    screen.ScrollHook = nullptr;
    screen.ClearHook = nullptr;
  }

  Terminal terminal_;
};

TEST_F(HistorySearchTest, RowsRunFromTheOldestKeptThroughTheScreen) {
  ASSERT_EQ(terminal_.backscroll.HistoryRowTotal(), 3000 + 24);
  EXPECT_EQ(RowText(terminal_.backscroll, 1), "Line 0578 of the Caller's LOG");
  EXPECT_EQ(RowText(terminal_.backscroll, 3000), "Line 3577 of the Caller's LOG");
  EXPECT_EQ(RowText(terminal_.backscroll, 3001), "Line 3578 of the Caller's LOG");
  EXPECT_EQ(RowText(terminal_.backscroll, 3023), "Line 3600 of the Caller's LOG");
  EXPECT_EQ(RowText(terminal_.backscroll, 3024), "");
  EXPECT_EQ(RowText(terminal_.backscroll, 3025), "<none>");
}

TEST_F(HistorySearchTest, FindsTheNewestMatchAtOrAboveTheStartWithCaseIgnored) {
  const int total = terminal_.backscroll.HistoryRowTotal();
  struct Case {
    const char* text;
    int from;
    const char* expected;  // the matching row's text, or nullptr for none
    int column;
  } cases[] = {
      {"line 3600", total, "Line 3600 of the Caller's LOG", 1},  // on the screen
      {"CALLER'S log", total, "Line 3600 of the Caller's LOG", 18},
      {"line 35", total, "Line 3599 of the Caller's LOG", 1},     // newest of many
      {"line 35", 3000 - 1, "Line 3576 of the Caller's LOG", 1},  // from a row on
      {"Line 0578", total, "Line 0578 of the Caller's LOG", 1},   // oldest kept
      {"Line 0577", total, nullptr, 0},                           // dropped by the ring
      {"Line 3000", 2000, nullptr, 0},                            // newer than the start
      {"log\r", total, nullptr, 0},
      {"", total, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " from " + std::to_string(c.from));
    HistoryMatch match = FindInHistory(terminal_.backscroll, c.text, c.from);
    if (c.expected == nullptr) {
      EXPECT_FALSE(match);
      continue;
    }
    ASSERT_TRUE(match);
    EXPECT_EQ(RowText(terminal_.backscroll, match.row), c.expected);
    EXPECT_EQ(match.column, c.column);
  }
}

TEST_F(HistorySearchTest, ATextLongerThanARowNeverMatchesAndBlanksMatchSpaces) {
  EXPECT_FALSE(FindInHistory(terminal_.backscroll, std::string(81, ' '),
                             terminal_.backscroll.HistoryRowTotal()));
  // The empty cursor row is 80 blanks, whatever the cells hold.
  HistoryMatch match = FindInHistory(terminal_.backscroll, std::string(80, ' '),
                                     terminal_.backscroll.HistoryRowTotal());
  ASSERT_TRUE(match);
  EXPECT_EQ(match.row, terminal_.backscroll.HistoryRowTotal());
}

}  // namespace
}  // namespace corvane
