"""The real program in tmux at 80x25 against the demo board behind telnetd."""

import re
import unicodedata
import time
import unittest

import harness

# The PC glyphs of the control codes; the rest of code page 437 is Python's.
CONTROL_GLYPHS = " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"


def glyph(byte):
    if byte < 32:
        return CONTROL_GLYPHS[byte]
    if byte == 127:
        return "⌂"
    return bytes([byte]).decode("cp437")


def plain_driver(data):
    """What the plain output driver draws for data written from column 1 of
    a fresh row: {(row, column): glyph}, both 0-based."""
    cells, row, column = {}, 0, 0
    for byte in data:
        if byte == 13:
            column = 0
        elif byte == 10:
            row += 1
        elif byte == 8:
            column = max(0, column - 1)
        elif byte != 7:
            cells[(row, column)] = glyph(byte)
            column += 1
    return cells


class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.server = harness.BoardServer()
        self.addCleanup(self.server.stop)
        self.term = harness.Terminal([harness.binary(), "127.0.0.1", str(self.server.port)])
        self.addCleanup(self.term.close)

    def test_greeting_appears_below_the_status_row(self):
        rows = self.term.wait_for(r"Your choice:")
        self.assertEqual(rows[0][1:14], "Alt-Z - Help!", "row 1 belongs to the status bar")
        greeting = [i for i, row in enumerate(rows) if "Welcome to the Corvane demo board" in row]
        self.assertTrue(greeting and greeting[0] >= 1)

    def test_board_sees_vt100_on_24_rows_of_80(self):
        self.term.wait_for(r"Your choice:")
        self.term.send_text("e")
        self.term.wait_for(r"TERM=vt100 ROWS=24 COLS=80")

    def test_every_byte_shows_as_its_glyph_with_emulation_off(self):
        self.term.wait_for(r"Your choice:")
        self.term.send_keys("M-a")  # emulation off: bytes go to the plain driver
        self.term.send_text("b")
        last_row = "".join(glyph(byte) for byte in range(225, 255))
        rows = self.term.wait_for(re.escape(last_row))
        top = next(i for i, row in enumerate(rows) if "32 to a row:" in row) + 1
        table = b"".join(bytes(range(start, min(start + 32, 256))) + b"\r\n"
                         for start in range(1, 256, 32))
        for (row, column), expected in sorted(plain_driver(table).items()):
            self.assertEqual(rows[top + row][column], expected,
                             "row %d column %d:\n%s" % (row, column, "\n".join(rows)))
        # Nothing raw reached the terminal and every glyph is one cell wide:
        # measured in cells, no captured row is wider than the 80 we draw,
        # and none holds a glyph that a terminal shows two cells wide (which
        # would shift the rest of its row).
        for row in self.term.raw_rows():
            widths = [2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in row]
            self.assertLessEqual(sum(widths), 80, repr(row))
            self.assertNotIn(2, widths, repr(row))

    def test_keys_are_handled_during_a_flood(self):
        self.term.wait_for(r"Your choice:")
        self.term.send_text("f")
        self.term.wait_for(r"flooding")  # the flood is under way, and goes on for 20 s
        self.assertFalse(self.term.pane_status()[0])
        started = time.monotonic()
        self.term.quit()
        self.assertEqual(self.term.wait_exit(timeout=5), 0)
        self.assertLess(time.monotonic() - started, 3.0)

    def test_quit_switch_ends_with_zero_when_the_board_hangs_up(self):
        # The switch may stand anywhere, in either case; host and port come
        # as two arguments here.
        server = harness.BoardServer(["--then", "G"])
        self.addCleanup(server.stop)
        for argv in [["-q", "127.0.0.1", str(server.port)], ["127.0.0.1", str(server.port), "-Q"]]:
            with self.subTest(argv=argv), harness.Terminal([harness.binary()] + argv) as term:
                self.assertEqual(term.wait_exit(), 0)

    def test_hang_up_without_quit_switch_stays_offline(self):
        self.term.wait_for(r"Your choice:")
        self.term.send_text("g")
        self.term.wait_for(r"Connection Closed to 127\.0\.0\.1/%d" % self.server.port)
        dead, _ = self.term.pane_status()
        self.assertFalse(dead)
        self.term.quit()
        self.assertEqual(self.term.wait_exit(), 0)


if __name__ == "__main__":
    harness.main()
