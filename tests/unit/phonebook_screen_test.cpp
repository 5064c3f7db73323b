/*
 * Tests the phonebook screen, first through the cursor arithmetic alone and then through whole
 * runs of PhonebookScreen driven by scripted keys. The fixture fills slots with the same record
 * writes the program uses, so each run sees real file contents. It also leaves a known terminal
 * screen in place beforehand. After each run the tests check what the console showed, which file
 * bytes changed, and what the session and connection were handed. The dialling cases use a
 * loopback listener and a fake clock; one pushes keys with timestamps so that they land inside the
 * pause between redials.
 */
#include "phonebook/phonebook_screen.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "net/sockets.h"
#include "net/telnet_transport.h"
#include "phonebook/dialer.h"
#include "phonebook/phonebook_file.h"
#include "screen/screen.h"
#include "screen/terminal.h"
#include "support/file_bytes.h"
#include "support/loopback_listener.h"
#include "support/phonebook_fixture.h"
#include "support/screen_text.h"
#include "support/scripted_keys.h"
#include "util/session.h"
#include "util/settings.h"

namespace corvane {
namespace {

TEST(MovePhonebookCursor, PagesAndStepsWithinTheHundredEntries) {
  // MovePhonebookCursor takes the scan code alone; on the screen these codes follow a 0 byte, as
  // the key scripts further down show.
  constexpr uint8_t kUp = 72, kPgUp = 73, kDown = 80, kPgDn = 81;
  struct Case {
    const char* name;
    PhonebookCursor from;
    uint8_t key;
    PhonebookCursor to;
  };
  // Each cursor reads as {current entry, top entry, bar row} on an eleven-row list, where current
  // = top + bar - 1. Most steps keep that sum; for example, PgUp from {45,40,6} drops both entry
  // and top by ten and keeps the bar on row 6. A PgDn that would pass entry 100 stops there: from
  // 85 it lands on 100 with top 90 and the bar on row 11.
  const Case cases[] = {
      {"Up on entry 1", {1, 1, 1}, kUp, {1, 1, 1}},
      {"Up moves the bar", {5, 1, 5}, kUp, {4, 1, 4}},
      {"Up at the top row scrolls", {12, 12, 1}, kUp, {11, 11, 1}},
      {"Down on entry 100", {100, 90, 11}, kDown, {100, 90, 11}},
      {"Down moves the bar", {1, 1, 1}, kDown, {2, 1, 2}},
      {"Down at the bottom row scrolls", {11, 1, 11}, kDown, {12, 2, 11}},
      {"PgDn from 85", {85, 80, 6}, kPgDn, {100, 90, 11}},
      {"PgDn from 80, bar on top", {80, 80, 1}, kPgDn, {90, 90, 1}},
      {"PgDn in the middle", {23, 20, 4}, kPgDn, {33, 30, 4}},
      {"PgUp from 15 with top 5", {15, 5, 11}, kPgUp, {1, 1, 1}},
      {"PgUp from 45 with top 40", {45, 40, 6}, kPgUp, {35, 30, 6}},
      {"PgUp from 11 with top 11", {11, 11, 1}, kPgUp, {1, 1, 1}},
      {"other keys", {45, 40, 6}, 'x', {45, 40, 6}},
  };
  // The cursor is copied from each case, so one case's move never carries into the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PhonebookCursor cursor = c.from;
    MovePhonebookCursor(cursor, c.key);
    EXPECT_EQ(cursor.currentEntry, c.to.currentEntry);
    EXPECT_EQ(cursor.topEntry, c.to.topEntry);
    EXPECT_EQ(cursor.barRow, c.to.barRow);
  }
  // Eleven Downs from entry 1 scroll the list by one.
  PhonebookCursor cursor;
  for (int i = 0; i < 11; ++i) MovePhonebookCursor(cursor, kDown);
  // Ten Downs only carry the bar from row 1 to row 11; the eleventh Down is the first to scroll.
  EXPECT_EQ(cursor.topEntry, 2);
  EXPECT_EQ(cursor.barRow, 11);
  EXPECT_EQ(cursor.currentEntry, 12);
}

class PhonebookScreenTest : public PhonebookTest {
 protected:
  Terminal terminal_;

  // Each of the 24 rows gets its own letter, and the position and colours are set to odd values.
  // Anything the phonebook fails to restore then shows up in the whole-screen comparison.
  void SetUp() override {
    PhonebookTest::SetUp();

    // A terminal screen the phonebook must give back as it found it.
    SetWindow(1, screen.TerminalTop, 80, 25);
    for (int row = 0; row < 24; ++row) WriteText(std::string(80, static_cast<char>('a' + row)));
    MoveInWindow(7, 3);
    SetForeground(14);
    SetBackground(4);
  }

  // Writes the slot both in memory and to its record in the file, so a test can start the screen
  // on a known book and can compare file bytes afterwards.
  void Fill(int n, const std::string& description, const std::string& hostname,
            const std::string& login = "", const std::string& password = "") {
    PhonebookEntry& entry = book.Slot(n);
    entry.description.Set(ShortString(description));
    entry.hostname.Set(ShortString(hostname));
    entry.entryLogin.Set(ShortString(login));
    entry.entryPassword.Set(ShortString(password));
    int file = OpenPhonebookFile();
    ASSERT_GE(file, 0);
    WriteEntryAt(file, book, n);
    ClosePhonebookFile(file);
  }
};

// The whole run is repeated with passwords shown and hidden. Each time, the terminal cells and the
// current attribute must come back unchanged.
TEST_F(PhonebookScreenTest, ListAndDetailsOfTheSelectedEntry) {
  const std::string description = "The Harbour, boards and files since 1991 !";  // 42
  const std::string hostname = "harbour.bbs.example.org:2323";                   // 28
  Fill(1, description, hostname, "a.login.of.fourteen", "password-of-14");
  Fill(2, "Short", "short.example.org", "guest", "");
  for (bool hidden : {false, true}) {
    SCOPED_TRACE(hidden ? "passwords hidden" : "passwords shown");
    settings.hidePasswords = hidden;
    const ScreenImage before = screen.cells;
    const uint8_t attr = screen.CurrentAttr;
    // Reads past the script get Esc, which ends the screen (never use this
    // where a dial runs: the dialer would take it as a cancel).
    keys.ReplyWhenEmpty(27);
    keys.Push(27);
    PhonebookScreen(book, dialer, terminal_.statusBar);
    EXPECT_TRUE(screen.cells == before);
    EXPECT_EQ(screen.CurrentAttr, attr);

    // The bar on entry 1: light blue on blue, arrows light red.
    const std::string first = console.ShownRow(6);
    EXPECT_EQ(Cells(first, 1, 8), "  1   \xB3 ");
    // The 42-character description gets 41 cells, and the arrow in cell 51 marks that it was cut.
    EXPECT_EQ(Cells(first, 9, 43), " " + description.substr(0, 41) + " ");
    EXPECT_EQ(first[51], '\x1A');
    EXPECT_EQ(first[52], '\xB3');
    // Of the 28-character hostname, 25 characters are shown, followed by the same arrow.
    EXPECT_EQ(Cells(first, 55, 26), hostname.substr(0, 25) + "\x1A");
    EXPECT_EQ(console.ShownAttr(10, 6), 0x19);
    EXPECT_EQ(console.ShownAttr(52, 6), 0x1C);
    EXPECT_EQ(console.ShownAttr(80, 6), 0x1C);

    const std::string second = console.ShownRow(7);
    EXPECT_EQ(Cells(second, 2, 4), " 2  ");
    EXPECT_EQ(Cells(second, 9, 8), " Short  ");
    EXPECT_EQ(second[51], ' ');
    EXPECT_EQ(Cells(second, 55, 26), "short.example.org         ");
    EXPECT_EQ(console.ShownAttr(10, 7), 0x0F);
    EXPECT_EQ(Cells(console.ShownRow(16), 2, 4), " 11 ");

    EXPECT_EQ(Cells(console.ShownRow(21), 3, 25), "last on : " + std::string(15, ' '));
    // Even the 14-character password, which would fit the 15-cell field, is cut to 13 characters
    // and two dots, just like the 19-character login. When hidden, the field is 15 x's in dim
    // colour whatever the length.
    EXPECT_EQ(Cells(console.ShownRow(22), 13, 15), hidden ? "xxxxxxxxxxxxxxx" : "password-of-1..");
    EXPECT_EQ(console.ShownAttr(13, 22), hidden ? 0x08 : 0x0F);
    EXPECT_EQ(Cells(console.ShownRow(23), 13, 15), "a.login.of.fo..");
    EXPECT_EQ(Cells(console.ShownRow(17), 9, 43),
              "[\xFA"
              "f1 to modify entry / alt-q to quickdial\xFA]");
  }
  // Leaving without a connection changes nothing in the session.
  EXPECT_EQ(session.socket, 0);
  EXPECT_EQ(session.connectedHost, "");
  EXPECT_EQ(session.loginName, "");
  EXPECT_EQ(session.terminalType, "vt100");
  EXPECT_EQ(keys.readsPastEnd, 0);
}

// With the bar starting on entry 5, Del acts on 5 and a Down before it moves the target to 6.
// Cleared is the slot expected to end empty, or 0 when both slots must survive.
TEST_F(PhonebookScreenTest, KeysChangeOnlyTheSlotTheyAreMeantFor) {
  struct Case {
    const char* name;
    std::vector<uint8_t> script;  // Esc follows
    int cleared;                  // 0: none
  };
  const std::vector<Case> cases = {
      {"Del, Enter on Yes", {0, 83, 13}, 5},
      {"Down, Del, Y", {0, 80, 0, 83, 'Y'}, 6},
      {"P as Down, Del, Y", {'P', 0, 83, 'Y'}, 6},
      {"Del answered No", {0, 83, 'n'}, 0},
      {"Del answered Esc", {0, 83, 27}, 0},
      {"Alt-X answered No", {0, 45, 'N'}, 0},
      // Characters whose codes keys share are only characters here: had
      // they acted as the keys, S would have asked to delete (and y said
      // Yes), ";" and "." opened a form that takes the Esc, "-" the quit box.
      {"S is not Del", {'S', 'y', 's', 'y'}, 0},
      {"semicolon is not F1", {';'}, 0},
      {"period is not Alt-C", {'.'}, 0},
      {"hyphen is not Alt-X", {'-', 'n'}, 0},
      // Alt-] has the scan code of Esc and leaves nothing.
      {"Alt-] is not Esc", {0, 27, 0, 83, 'y'}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(5, "Five", "five.example.org", "five", "pw5");
    Fill(6, "Six", "six.example.org", "six", "pw6");
    // The two slots are refilled and the cursor reset for each case, so a slot cleared in one case
    // cannot carry into the next.
    book.cursor = {5, 1, 5};
    const std::string before = FileBytes(path);
    ScriptedKeys script;
    script.ReplyWhenEmpty(27);
    for (uint8_t byte : c.script) script.Push(byte);
    script.Push(27);
    PhonebookScreen(book, dialer, terminal_.statusBar);
    // All scripted keys must be used up without any read past the end, which shows the screen
    // consumed exactly what each case gave it.
    EXPECT_EQ(script.Remaining(), 0u);
    EXPECT_EQ(script.readsPastEnd, 0);

    const std::string after = FileBytes(path);
    ASSERT_EQ(after.size(), before.size());
    for (int n : {5, 6}) {
      // Records are 197 bytes and entry n starts at (n - 1) * 197; a cleared slot becomes 197 zero
      // bytes in the file.
      const size_t start = static_cast<size_t>(n - 1) * 197;
      const bool cleared = n == c.cleared;
      EXPECT_EQ(book.Slot(n).description.Get().empty(), cleared) << "entry " << n;
      EXPECT_EQ(after.substr(start, 197) == std::string(197, '\0'), cleared) << "entry " << n;
    }
    // Nothing outside the cleared slot moved.
    for (size_t i = 0; i < after.size(); ++i) {
      // Bytes of the cleared record are skipped, and every other byte must equal the file as it
      // was before the run.
      if (c.cleared != 0 && i / 197 == static_cast<size_t>(c.cleared - 1)) continue;
      ASSERT_EQ(after[i], before[i]) << "byte " << i;
    }
  }
}

// Two capital P's, read as Downs, move the bar from entry 1 to entry 3. Enter then dials the
// loopback listener, and on success the entry's login, password and the default emulation go to
// the session.
TEST_F(PhonebookScreenTest, EnterDialsAndLeavingHandsTheEntryToTheSession) {
  Listener listener;
  const std::string hostname = "telnet://127.0.0.1:" + std::to_string(listener.port());
  Fill(3, "Loopback board", hostname, "sysop", "secret");
  settings.defaultEmulation = "ansi";
  keys.Type("PP\r");  // two Downs as capital P, then Enter

  PhonebookScreen(book, dialer, terminal_.statusBar);
  EXPECT_EQ(keys.Remaining(), 0u);
  EXPECT_EQ(keys.readsPastEnd, 0);
  ASSERT_GT(session.socket, 0);
  EXPECT_EQ(session.connectedHost, hostname);
  EXPECT_EQ(session.loginName, "sysop");
  EXPECT_EQ(session.password, "secret");
  EXPECT_EQ(session.terminalType, "ansi");
  EXPECT_EQ(console.title, "Cv[" + hostname + "]");
  EXPECT_EQ(Cells(ScreenRowText(1), 50, 9), "Connected");
  // Row 2 of the screen starting with the first fill letter shows the terminal screen was put back
  // after the dial.
  EXPECT_EQ(Cells(ScreenRowText(2), 1, 5), "aaaaa");
  EXPECT_EQ(book.cursor.currentEntry, 3);
}

// Both Esc keys carry a time 500 ms after the start, and the clock is paced. The first Esc
// therefore arrives during the pause after the refusal and cancels the redialling, and the second
// one leaves the screen.
TEST_F(PhonebookScreenTest, EscInThePauseAfterAFailureStopsRedialling) {
  Listener refused(-1);
  Fill(1, "Closed board", "127.0.0.1 " + std::to_string(refused.port()));
  clock.paced = true;
  const uint64_t start = clock.MonotonicMillis();
  keys.Type("\r");
  keys.Push(27, false, start + 500);  // ends the pause and the redialling
  keys.Push(27, false, start + 500);  // leaves the phonebook

  PhonebookScreen(book, dialer, terminal_.statusBar);
  EXPECT_EQ(keys.Remaining(), 0u);
  EXPECT_EQ(keys.readsPastEnd, 0);
  EXPECT_TRUE(dialer.cancelled);
  EXPECT_EQ(session.socket, 0);
  EXPECT_EQ(session.connectedHost, "");
  // Still in the phonebook after the cancel: the last failure stays shown,
  // the other fields are blank again.
  EXPECT_EQ(Cells(console.ShownRow(22), 46, 18), "Connection Refused");
  EXPECT_EQ(Cells(console.ShownRow(21), 46, 32), std::string(32, ' '));
  EXPECT_EQ(Cells(console.ShownRow(19), 46, 32), std::string(32, ' '));
}

// A socket pair gives the connection an open transport. An unchanged attempt counter then shows
// that Enter started no dial and only asked for a hang-up first.
TEST_F(PhonebookScreenTest, EnterWhileConnectedLeavesWithoutDialling) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  connection.Install(std::make_unique<TelnetTransport>(pair[0]));
  session.connectedHost = "elsewhere";
  auto attempt = connection.attempts().Current();
  keys.ReplyWhenEmpty(27);
  keys.Type("\r");

  PhonebookScreen(book, dialer, terminal_.statusBar);
  EXPECT_EQ(keys.readsPastEnd, 0);
  EXPECT_EQ(connection.attempts().Current(), attempt);
  EXPECT_EQ(session.socket, pair[0]);
  EXPECT_EQ(session.connectedHost, "elsewhere");
  EXPECT_NE(console.ShownRow(14).find("hang up 1st!"), std::string::npos);
  close(pair[1]);
}

}  // namespace
}  // namespace corvane
