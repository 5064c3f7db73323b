"""Downloads from senders that misbehave, with the real zmodem.js behind the
real telnet server: one that gives no file date (zmodem.js sends 0) for a
name the user already has, and one that dies in the middle of a file while
the board stays on the line with its terminal echoing again. The user's file
is never touched, a dead sender ends the window within its silence limit,
and the board's words after it reach the screen."""

import os
import random
import re
import time

import harness
import test_zmodem
from test_zmodem import sha, write
from test_zmodem_senders import require_zmodemjs


class HostileSenderTest(test_zmodem.ZmodemTest):
    def test_dateless_sender_never_touches_the_users_file(self):
        require_zmodemjs(self)
        for size in (5000, 1300):
            with self.subTest(size=size):
                folder = self.make_dir()
                mine = write(os.path.join(folder, "notes.txt"), b"my own notes\n" * 100,
                             1_500_000_000)
                self.assertEqual(os.path.getsize(mine), 1300)
                before = os.stat(mine)
                data = random.Random(size).randbytes(size)
                source = write(os.path.join(self.make_dir(), "notes.txt"), data, 1_600_000_001)
                board = self.board(["send", "--js=--no-date", source])
                term = harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)],
                                        config=harness.config_text(folder))
                self.addCleanup(term.close)
                term.wait_for(r"Download: 1 received, .*\(saved as notes\.1\.txt\)", timeout=60)
                self.wait_done(term)
                after = os.stat(mine)
                self.assertEqual((after.st_size, after.st_mtime_ns, after.st_ctime_ns),
                                 (before.st_size, before.st_mtime_ns, before.st_ctime_ns))
                self.assertEqual(open(mine, "rb").read(), b"my own notes\n" * 100)
                self.assertEqual(sha(os.path.join(folder, "notes.1.txt")), sha(source))

    def test_dead_sender_ends_the_window_and_the_board_is_heard(self):
        # zmodem.js dies a quarter into the file without a word to us; its
        # terminal is restored and echoes what we send; the board says its
        # line and stays on the line for two minutes.
        require_zmodemjs(self)
        data = random.Random(21).randbytes(1024 * 1024)
        source = write(os.path.join(self.work, "dead.bin"), data, 1_600_000_001)
        board = self.board(["send", "--js=--die-after=262144", "--linger=120", source])
        term = self.call(board)
        self.watch_window(term, lambda text: re.search(r"recv: (\d{6,})", text), timeout=60)
        cut = time.time()
        rows = term.wait_for(r"Download: 0 received, 1 failed.*\(sender stopped\)", timeout=90)
        took = time.time() - cut
        text = "\n".join(rows)
        # 60 s of the sender's silence, then the cancel; the window goes.
        self.assertLess(took, 75, text)
        self.assertNotIn("filename:", text)
        # The board's line, said while the window waited, and no echo of
        # our own headers: it follows the result line once what the board
        # still sends after the cancel has been dropped.
        rows = term.wait_for(r"Board: do.e 1", timeout=10)
        text = "\n".join(rows)
        test_zmodem.assert_no_litter(self, rows)
        partial = os.path.join(term.downloads, "dead.bin")
        size = os.path.getsize(partial)
        self.assertTrue(0 < size < len(data), size)
        self.assertEqual(open(partial, "rb").read(), data[:size])
        self.assertEqual(int(os.path.getmtime(partial)), 1_600_000_001)
        print("dead sender: window ended %.1f s after the first data, %d bytes kept"
              % (took, size))


# The cases of test_zmodem.py run there.
for _name in [n for n in dir(test_zmodem.ZmodemTest) if n.startswith("test_")]:
    setattr(HostileSenderTest, _name, None)


if __name__ == "__main__":
    harness.main()
