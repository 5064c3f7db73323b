"""The backscroll history, its viewer and the screen grab in the real
program at 80x25 against the demo board behind telnetd."""

import os
import re
import time
import unittest

import harness

BAR = "esc - quit backscroll"


def line_number(row):
    match = re.fullmatch(r"LINE (\d{4}) *", row)
    return int(match.group(1)) if match else None


class BackscrollTest(unittest.TestCase):
    def start(self):
        self.server = harness.BoardServer()
        self.addCleanup(self.server.stop)
        term = harness.Terminal([harness.binary(), "127.0.0.1", str(self.server.port)])
        self.addCleanup(term.close)
        term.wait_for(r"Your choice:")
        return term

    def open_viewer(self, term, key=None):
        if key is None:
            term.send_keys("M-b")
        else:
            term.send_keys(key)
        return term.wait_for(re.escape(BAR))

    def test_viewer_keeps_the_newest_3000_of_3100_lines(self):
        term = self.start()
        term.send_text("n")
        live = term.wait_for(r"LINE 3100[\s\S]*Your choice:")
        # The newest kept row is the one just above the top of the terminal
        # area.
        top = line_number(live[1])
        self.assertIsNotNone(top, live[1])
        newest = top - 1

        rows = self.open_viewer(term)
        self.assertEqual(line_number(rows[23]), newest)
        self.assertEqual(rows[24].rstrip(),
                         " \u25b2 \u25bc - scroll up / down         alt-g - grab text"
                         "         esc - quit backscroll")

        term.send_keys("Home")
        rows = term.wait_for(r"LINE %04d" % (newest - 2999))
        self.assertEqual([line_number(r) for r in rows[1:24]],
                         list(range(newest - 2999, newest - 2999 + 23)))
        term.send_keys("PageDown")
        rows = term.wait_for(r"LINE %04d" % (newest - 2999 + 22 + 22))
        self.assertEqual(line_number(rows[1]), newest - 2999 + 22)

        term.send_keys("End")
        rows = term.wait_for(r"LINE %04d" % newest)
        self.assertEqual([line_number(r) for r in rows[1:24]],
                         list(range(newest - 22, newest + 1)))

        term.send_keys("Escape")
        after = term.wait_gone(re.escape(BAR))
        self.assertEqual(after, live)
        # Back in terminal mode: keys reach the board again.
        term.send_text("e")
        term.wait_for(r"TERM=vt100")

    def test_status_line_redrawn_in_place_is_kept_once_per_value(self):
        term = self.start()
        term.send_text("s")
        term.wait_for(r"ticker 3.4[\s\S]*Your choice:")
        rows = self.open_viewer(term)
        for n in (1, 2, 3):
            self.assertEqual(sum(1 for r in rows[1:24] if r.rstrip() == "STATUS %d of 3" % n), 1,
                             "\n".join(rows))
        order = [r.rstrip() for r in rows[1:24] if r.startswith("STATUS")]
        self.assertEqual(order, ["STATUS 1 of 3", "STATUS 2 of 3", "STATUS 3 of 3"])
        term.send_keys("Escape")
        term.wait_gone(re.escape(BAR))

    def test_grab_with_shift_right_then_paste_and_save(self):
        term = self.start()
        # The first rectangle is ten cells of the terminal's first row (the
        # status bar is above it); three Shift-Rights make it thirteen.
        term.send_text("k")
        term.wait_for(r"Key report: send something")
        # The row's glyphs as the code page 437 bytes they stand for.
        grabbed = term.rows()[1][:13].rstrip().encode("cp437")
        self.assertTrue(grabbed)

        plain = term.colored_rows()[1]
        term.send_keys("M-g")
        self._wait_colours(term, lambda row: row != plain)
        for _ in range(3):
            marked = term.colored_rows()[1]
            term.send_keys("S-Right")
            self._wait_colours(term, lambda row, marked=marked: row != marked)
        term.send_keys("Enter")
        self._wait_colours(term, lambda row: row == plain)

        term.send_keys("M-p")
        expected = " ".join("%02x" % b for b in grabbed)
        term.wait_for(r"KEYS: %s\s" % expected)

        # Alt-S: saved with CR LF, in the program's working folder, which
        # the message names.
        path = os.path.join(term.dir, "grab.txt")
        self._save(term, "grab.txt", message="Saved 1 line to %s" % path)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), grabbed + b"\r\n")

        # Saved again under the same name: asked first, with No on Enter.
        for answer, replaced in [("n", False), ("Enter", False), ("Escape", False),
                                 ("y", True)]:
            with open(path, "wb") as f:
                f.write(b"keep me")
            self._save(term, "grab.txt", answer=answer)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), grabbed + b"\r\n" if replaced else b"keep me",
                                 answer)

        # A folder that is not there: nothing written, and the program goes on.
        self._save(term, "missing/grab.txt")
        self.assertFalse(os.path.exists(os.path.join(term.dir, "missing")))
        term.send_text("e")
        term.wait_for(r"TERM=vt100")

    def _save(self, term, name, answer=None, message=None):
        term.send_keys("M-s")
        term.wait_for(r"ScreenGrab Filename")
        term.send_text(name)
        term.send_keys("Enter")
        if answer is not None:
            term.wait_for(r"File exists! Replace it")
            term.send_keys(answer)
        if message is not None:
            term.wait_for(re.escape(message))
        term.wait_gone(r"ScreenGrab Filename")

    def _wait_colours(self, term, test, timeout=10.0):
        deadline = time.time() + timeout
        while True:
            row = term.colored_rows()[1]
            if test(row):
                return row
            if time.time() > deadline:
                raise AssertionError("grabbed row's colours did not change as expected: %r" % row)
            time.sleep(0.05)


if __name__ == "__main__":
    harness.main()
