"""ZMODEM download of 10 MB through a loopback proxy that damages the
server's data on its way to the program: one bit flipped in every 64 KB. The file must
still arrive byte-identical through position requests; the time, the error
count shown last and what the proxy damaged are printed."""

import os
import random
import re
import time

import harness
import test_zmodem
from test_zmodem import BIG, sha, write


class FlipTest(test_zmodem.ZmodemTest):
    def damaged_download(self, proxy_args, sz_args=(), timeout=280):
        data = random.Random(5).randbytes(BIG)
        source = write(os.path.join(self.work, "damaged.bin"), data)
        board_args = ["send", source] + (["--sz=" + ",".join(sz_args)] if sz_args else [])
        board = self.board(board_args, proxy_args)
        term = self.call(board)
        started = time.time()
        window = self.watch_window(term, lambda text: "Board: done" in text, timeout=timeout)
        elapsed = time.time() - started
        self.wait_done(term)
        self.assertEqual(sha(os.path.join(term.downloads, "damaged.bin")), sha(source))
        board.stop()
        errors = re.search(r"# errors: *(\d+)", "\n".join(window or []))
        print("%s: %.1f s, errors shown %s, proxy: %s" % (
            " ".join(proxy_args), elapsed, errors.group(1) if errors else "?",
            board.proxy_report().strip()))

    def test_download_through_flipped_bits_recovers(self):
        self.damaged_download(["--flip-every", "65536"])

# Only this module's own cases run here.
for name in [n for n in dir(test_zmodem.ZmodemTest) if n.startswith("test_")]:
    if not hasattr(FlipTest, name) or getattr(FlipTest, name) is getattr(test_zmodem.ZmodemTest, name):
        setattr(FlipTest, name, None)

if __name__ == "__main__":
    harness.main()
