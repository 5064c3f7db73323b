"""ZMODEM download of 10 MB through a loopback proxy that damages the
server's data on its way to the program: 10 bytes left out of every 1 MB, with the sender
windowed. The file must
still arrive byte-identical through position requests; the time, the error
count shown last and what the proxy damaged are printed."""

import os
import random
import re
import time

import harness
import test_zmodem
from test_zmodem import BIG, sha, write


class DropTest(test_zmodem.ZmodemTest):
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

    def test_download_through_dropped_bytes_recovers_with_a_window(self):
        # Without a window the sender's stale stream after each loss is too
        # long for lrzsz's own receiver too.
        self.damaged_download(["--drop-every", "1048576", "--drop-count", "10"],
                              ["-w", "262144"])

# Only this module's own cases run here.
for name in [n for n in dir(test_zmodem.ZmodemTest) if n.startswith("test_")]:
    if not hasattr(DropTest, name) or getattr(DropTest, name) is getattr(test_zmodem.ZmodemTest, name):
        setattr(DropTest, name, None)

if __name__ == "__main__":
    harness.main()
