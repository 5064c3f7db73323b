"""Esc in the real program at 80x25 against lrzsz on the demo board behind the
real telnet server: during a transfer it ends it at once (the result line
follows the key well within a second, the partial download kept), and on
the file prompt that a board's receiver opened it means no: the board's rz
is cancelled and its repeated starts do not bring the prompt back, while a
new rz run afterwards still opens it."""

import os
import random
import re
import time
import unittest

import harness
import test_zmodem
from test_zmodem import assert_no_litter, write

# From the key to the result line. The aim is well under a second; the bound
# leaves room for a loaded machine and the screen polling of the test.
ESC_BOUND_SECONDS = 1.5


class EscapeTest(unittest.TestCase):
    # The transfer tests' fixtures, without their tests.
    setUp = test_zmodem.ZmodemTest.setUp
    make_dir = test_zmodem.ZmodemTest.make_dir
    board = test_zmodem.ZmodemTest.board
    call = test_zmodem.ZmodemTest.call
    watch_window = test_zmodem.ZmodemTest.watch_window

    def time_escape(self, term, result):
        """Presses Esc and returns the seconds until result is on screen."""
        term.send_keys("Escape")
        pressed = time.monotonic()
        rows = term.wait_for(result, timeout=30)
        took = time.monotonic() - pressed
        return took, rows

    def test_escape_ends_a_paced_transfer_within_the_bound(self):
        data = random.Random(31).randbytes(4 * 1024 * 1024)
        source = write(os.path.join(self.work, "paced.bin"), data, 1_650_000_000)
        cases = [
            ("download", ["send", "--wait=1", source], r"recv: +(\d{5,})",
             r"Download: 0 received, 1 failed, .*\(aborted by Esc\)"),
            ("upload", ["receive", self.make_dir()], r"sent: +(\d{5,})",
             r"Upload: 0 sent, 1 failed, .*\(aborted by Esc\)"),
        ]
        for label, board_args, running, result in cases:
            with self.subTest(label):
                # 300 KB a second each way: the stream is still coming when
                # the key is pressed, and more of it is on its way.
                board = self.board(board_args, ["--rate", "300000"])
                term = self.call(board)
                if label == "upload":
                    term.wait_for("File To Upload", timeout=30)
                    term.send_text(source)
                    term.send_keys("Enter")
                self.watch_window(term, lambda text: re.search(running, text), timeout=60)
                took, rows = self.time_escape(term, result)
                print("Esc during a paced %s: %.2f s to the result line" % (label, took))
                self.assertLess(took, ESC_BOUND_SECONDS, "\n".join(rows))
                # The board's sz or rz stops too, and nothing of the stream
                # still on its way is drawn.
                rows = term.wait_for(r"do.e -?\d+", timeout=30)
                self.assertNotRegex("\n".join(rows), r"do.e 0")
                assert_no_litter(self, rows)
                if label == "download":
                    partial = os.path.join(term.downloads, "paced.bin")
                    size = os.path.getsize(partial)
                    self.assertTrue(0 < size < len(data), size)
                    with open(partial, "rb") as f:
                        self.assertEqual(f.read(), data[:size])
                    self.assertEqual(int(os.path.getmtime(partial)), 1_650_000_000)

    def test_escape_on_the_receivers_prompt_cancels_that_receiver(self):
        # Two rz runs, the board's line between them: the first is refused
        # with Esc and ends at once, so the second starts at once and its
        # start opens the prompt again; refused too, it ends the board, and
        # no start of either brings the prompt back.
        received = self.make_dir()
        board = self.board(["receive", received, "--repeat=2"])
        term = self.call(board)
        term.wait_for("File To Upload", timeout=30)
        term.send_keys("Escape")
        refused = time.monotonic()
        # (The prompt hides the end of the board's line.)
        rows = term.wait_for(r"Board: recei(.|\n)*File To Upload", timeout=10)
        print("first rz ended and the second one's prompt opened %.2f s after Esc"
              % (time.monotonic() - refused))
        self.assertLess(time.monotonic() - refused, 5.0)
        term.send_keys("Escape")
        refused = time.monotonic()
        rows = term.wait_for(r"Board: do.e -?\d+", timeout=10)
        print("second rz ended %.2f s after Esc" % (time.monotonic() - refused))
        self.assertLess(time.monotonic() - refused, 5.0)
        self.assertNotRegex("\n".join(rows), r"do.e 0")
        # Longer than rz waits between two of its starts: the prompt stays
        # closed.
        deadline = time.monotonic() + 12
        while time.monotonic() < deadline:
            self.assertNotIn("File To Upload", term.screen_text())
            time.sleep(0.2)
        # Neither the receivers' answers to the cancel nor their starts are
        # drawn.
        rows = term.rows()
        assert_no_litter(self, rows)
        self.assertNotIn("\u2191", "\n".join(rows))
        self.assertEqual(os.listdir(received), [])


if __name__ == "__main__":
    harness.main()
