"""The damaged-link ZMODEM downloads: a 10 MB file sent by the board through
the damaging proxy, which must still arrive byte-identical through position
requests. Each damage runs as its own test module (a few minutes each), with a
class derived from DamagedDownloadTest."""

import os
import random
import re
import time

import test_zmodem
from test_zmodem import BIG, sha, write


class DamagedDownloadTest(test_zmodem.ZmodemTest):
    def damaged_download(self, proxy_args, sz_args=(), timeout=280):
        """Downloads through the proxy with proxy_args (sz run with sz_args)
        and prints the time, the error count shown last and what the proxy
        damaged."""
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


# The cases of test_zmodem.py run there; a damaged-link module runs only its own.
for name in [n for n in dir(test_zmodem.ZmodemTest) if n.startswith("test_")]:
    setattr(DamagedDownloadTest, name, None)
