"""Keeping what scrolled by, in the real program at 80x25 against the demo
board behind telnetd: the session capture (Alt-W), the backscroll's find
(Alt-F) and its export (Alt-W in the viewer)."""

import glob
import html.parser
import os
import re
import subprocess
import sys
import tempfile
import shutil
import unittest

import harness

BAR = "esc - quit backscroll"
ZBOARD = os.path.join(harness.ROOT, "tools", "demo_board", "zmodem_board.py")


def dump(path):
    """The screen corvane_dump draws from a file, as 25 rows of text."""
    tool = os.path.join(os.path.dirname(harness.binary()), "corvane_dump")
    out = subprocess.run([tool, path], check=True, capture_output=True).stdout
    return [row.ljust(80) for row in out.decode("utf-8").split("\n")[:25]]


class CellsParser(html.parser.HTMLParser):
    """The <pre> of an exported page as rows of (glyph, css classes)."""

    def __init__(self):
        super().__init__()
        self.rows = [[]]
        self.classes = None
        self.pres = 0
        self.in_pre = False

    def handle_starttag(self, tag, attrs):
        if tag == "pre":
            self.pres += 1
            self.in_pre = True
        elif tag == "span" and self.in_pre:
            self.classes = dict(attrs)["class"]

    def handle_endtag(self, tag):
        if tag == "pre":
            self.in_pre = False
        elif tag == "span":
            self.classes = None

    def handle_data(self, data):
        if not self.in_pre:
            return
        for ch in data:
            if ch == "\n":
                self.rows.append([])
            else:
                self.rows[-1].append((ch, self.classes))


class RecordsTest(unittest.TestCase):
    def call(self, port):
        term = harness.Terminal([harness.binary(), "127.0.0.1", str(port)])
        self.addCleanup(term.close)
        return term

    def start(self):
        server = harness.BoardServer()
        self.addCleanup(server.stop)
        term = self.call(server.port)
        term.wait_for(r"Your choice:")
        return term

    def show_art(self, term):
        """Every picture of the board, a key after each, until its menu."""
        term.send_text("a")
        # The menu's prompt stays on the screen until the board answers: it
        # must not be taken for the menu that follows the last picture.
        term.wait_gone(r"Your choice:\s*$")
        for _ in range(10):
            rows = term.wait_for(r"\[[\w.]+\] Press a key|Your choice:\s*$")
            picture = re.search(r"\[([\w.]+)\] Press a key", "\n".join(rows))
            if picture is None:
                return
            term.send_text(" ")
            term.wait_gone(re.escape(picture.group(0)))
        self.fail("the art did not end:\n" + term.screen_text())

    def toggle_capture(self, term, message):
        term.send_keys("M-w")
        term.wait_for(message)
        # The box goes by itself; a key would reach the board.
        term.wait_gone(message)

    def capture_file(self, term):
        files = glob.glob(os.path.join(term.downloads, "127.0.0.1-*.ans"))
        self.assertEqual(len(files), 1, files)
        with open(files[0], "rb") as f:
            return files[0], f.read()

    def test_capture_replays_to_the_same_screen_without_telnet_doubling(self):
        term = self.start()
        self.toggle_capture(term, r"Capturing to 127\.0\.0\.1-\d{4}-\d\d-\d\d-\d{4}\.ans")
        self.assertEqual(term.rows()[0][59:66], "Capture")
        # Every byte 1-255 (telnetd doubles 255 on the line), then art that
        # starts with a cleared screen.
        term.send_text("b")
        term.wait_for("\u00df\u0393\u03c0[\\s\\S]*Your choice:")
        self.show_art(term)
        screen = term.rows()
        term.wait_still()
        self.toggle_capture(term, r"Capture saved to 127\.0\.0\.1-")
        self.assertEqual(term.rows()[0][59:66], "       ")

        path, data = self.capture_file(term)
        # (assertTrue: a failure would print the whole capture)
        self.assertTrue(bytes(range(225, 256)) + b"\r\n" in data)
        self.assertFalse(b"\xff\xff" in data)
        self.assertEqual(dump(path)[1:], term.rows()[1:])
        self.assertEqual(term.rows()[1:], screen[1:])

    def test_quitting_keeps_what_the_capture_gathered(self):
        term = self.start()
        self.toggle_capture(term, r"Capturing to")
        # The second report comes well inside the second in which the
        # capture gathers before it writes: only the way out can save it.
        term.send_text("e")
        term.wait_for(r"TERM=vt100")
        term.send_text("e")
        term.wait_for(r"TERM=vt100[\s\S]*TERM=vt100")
        term.quit()
        self.assertEqual(term.wait_exit(), 0)
        _, data = self.capture_file(term)
        self.assertEqual(data.count(b"\r\nTERM=vt100 ROWS=24 COLS=80\r\n"), 2)

    def test_capture_goes_on_over_a_download_and_leaves_its_bytes_out(self):
        work = tempfile.mkdtemp(prefix="corvane-rec-")
        self.addCleanup(shutil.rmtree, work, True)
        sent = os.path.join(work, "payload.bin")
        with open(sent, "wb") as f:
            f.write(b"PAYLOAD-MARK " * 4000 + bytes(range(256)) * 8)
        program = " ".join([sys.executable, ZBOARD, "send", sent, "--wait=6"])
        server = subprocess.Popen([sys.executable, harness.SERVE, "--port", "0",
                                   "--program", program], stdout=subprocess.PIPE, text=True)
        self.addCleanup(server.stdout.close)
        self.addCleanup(server.wait, 10)
        self.addCleanup(server.terminate)
        port = int(re.match(r"PORT (\d+)", server.stdout.readline()).group(1))
        term = self.call(port)
        term.wait_for(r"Zmodem board: sending")
        self.toggle_capture(term, r"Capturing to")
        term.wait_for(r"Board: done 0", timeout=60)
        self.assertEqual(term.rows()[0][59:66], "Capture")
        self.toggle_capture(term, r"Capture saved to")
        with open(os.path.join(term.downloads, "payload.bin"), "rb") as f:
            self.assertEqual(f.read()[:13], b"PAYLOAD-MARK ")

        _, data = self.capture_file(term)
        # (assertTrue: a failure would print the whole capture)
        self.assertTrue(b"Board: done 0" in data)
        self.assertFalse(b"PAYLOAD-MARK" in data)
        self.assertFalse(b"\x18B0" in data)  # no ZMODEM header either

    def test_find_walks_a_3000_row_history_from_newest_to_oldest(self):
        term = self.start()
        term.send_text("n")
        term.wait_for(r"LINE 3100[\s\S]*Your choice:")
        term.send_keys("M-b")
        term.wait_for(re.escape(BAR))
        # The text is offered again, and Enter on it finds the next older.
        for expected, typed in (("LINE 0159", "line 015"), ("LINE 0158", "")):
            term.send_keys("M-f")
            term.wait_for(r"Find:")
            term.send_text(typed)
            term.send_keys("Enter")
            rows = term.wait_for(expected)
            row = next(i for i, r in enumerate(rows) if r.startswith(expected))
            self.assertTrue(1 <= row <= 23, row)
            # The found text (not the rest of the row) marked black on cyan.
            self.assertRegex(term.colored_rows()[row],
                             r"^\x1b\[(30;46|30m\x1b\[46)mLINE 015(\x1b\[[0-9;]*m)+" + expected[-1])
        # Dropped from the history, or longer than any row: not found.
        term.send_keys("M-f")
        term.wait_for(r"Find:")
        term.send_keys(*["BSpace"] * 8)
        term.send_text("LINE 0050")
        term.send_keys("Enter")
        term.wait_for(r"Not found")
        term.send_keys("M-f")
        term.wait_for(r"Find:")
        term.send_text("x" * 90)
        term.send_keys("Enter")
        term.wait_for(r"Not found")
        rows = term.rows()
        self.assertTrue(any(r.startswith("LINE 0158") for r in rows[1:24]))
        term.send_keys("Escape")
        term.wait_gone(re.escape(BAR))

    def test_export_writes_all_three_forms(self):
        term = self.start()
        term.send_text("n")
        term.wait_for(r"LINE 3100[\s\S]*Your choice:\s*$")
        self.show_art(term)
        live = term.rows()
        term.send_keys("M-b")
        term.wait_for(re.escape(BAR))
        for name in ("history.txt", "history.ans", "history.html"):
            term.send_keys("M-w")
            term.wait_for(r"Backscroll Filename")
            term.send_text(name)
            term.send_keys("Enter")
            # The message names the file with its folder (its start cut
            # with "..." when the whole path does not fit).
            term.wait_for(r"Backscroll saved to \S*/downloads/" + re.escape(name))
            term.wait_for(re.escape(BAR) + r"\s*$")
        # A name that is there already: asked, and No (or Enter, which
        # takes the preselected No) keeps the file.
        before = os.path.getmtime(os.path.join(term.downloads, "history.txt"))
        for answer in ("n", "Enter"):
            term.send_keys("M-w")
            term.wait_for(r"Backscroll Filename")
            term.send_text("history.txt")
            term.send_keys("Enter")
            term.wait_for(r"File exists! Replace it")
            term.send_keys(answer)
            term.wait_gone(r"File exists!")
            term.wait_for(re.escape(BAR) + r"\s*$")
        self.assertEqual(os.path.getmtime(os.path.join(term.downloads, "history.txt")), before)
        term.send_keys("Escape")
        term.wait_gone(re.escape(BAR))

        # Text as this system reads it: UTF-8 glyphs (the art's double-line
        # frame among them), LF line ends.
        with open(os.path.join(term.downloads, "history.txt"), "rb") as f:
            text = f.read().decode("utf-8")
        lines = text.split("\n")
        self.assertEqual(lines[-1], "")
        self.assertNotIn("\r", text)
        self.assertTrue(all(not line.endswith(" ") for line in lines))
        self.assertTrue("\nLINE 3100\n" in text)
        self.assertIn("\u2554\u2550\u2550", text)
        self.assertTrue(3000 < len(lines) - 1 <= 3000 + 24)

        # The .ans replays to the screen the viewer was opened over (less
        # the empty rows under the cursor, which do not belong to it).
        shown = live[1:]
        while not shown[-1].strip():
            shown.pop()
        replayed = dump(os.path.join(term.downloads, "history.ans"))
        self.assertEqual(replayed[25 - len(shown):], shown)

        parser = CellsParser()
        with open(os.path.join(term.downloads, "history.html"), encoding="utf-8") as f:
            parser.feed(f.read())
        self.assertEqual(parser.pres, 1)
        # The menu line: "[E]" in light cyan, "nvironment" in cyan, on black.
        menu = next(row for row in parser.rows if "".join(c for c, _ in row).startswith("[E]"))
        self.assertEqual(menu[0], ("[", "f11 b0"))
        self.assertEqual(menu[3], ("n", "f3 b0"))
        # The art's double-line frame: CP437 glyphs as Unicode.
        glyphs = "".join(c for row in parser.rows for c, _ in row)
        self.assertIn("\u2554\u2550\u2550", glyphs)


class DumpToolTest(unittest.TestCase):
    def test_a_capture_is_replayed_as_the_emulator_got_it(self):
        # A capture holds byte 255 once, as a character; only --telnet reads
        # it as the start of a telnet command.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "capture.ans")
            with open(path, "wb") as f:
                f.write(b"A\xff\xfbYB")
            self.assertEqual(dump(path)[1].rstrip(), "A\u00a0\u221aYB")
            tool = os.path.join(os.path.dirname(harness.binary()), "corvane_dump")
            wire = subprocess.run([tool, "--telnet", path], check=True, capture_output=True)
            self.assertEqual(wire.stdout.decode("utf-8").split("\n")[1].rstrip(), "AB")


if __name__ == "__main__":
    harness.main()
