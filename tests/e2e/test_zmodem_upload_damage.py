"""ZMODEM uploads of 10 MB through the damaging proxy, damage in both
directions: one bit flipped in every 64 KB, or 10 bytes left out of every
MB. The file must arrive identical through the receiver's position requests;
the time and what the proxy damaged are printed."""

import os
import random
import time

import harness
import test_zmodem
from test_zmodem import BIG, sha, write


class DamagedUploadTest(test_zmodem.ZmodemTest):
    def damaged_upload(self, proxy_args):
        source = write(os.path.join(self.work, "damaged.bin"), random.Random(5).randbytes(BIG))
        received = self.make_dir()
        board = self.board(["receive", received], list(proxy_args) + ["--both-ways"])
        term = self.call(board)
        term.wait_for("File To Upload", timeout=30)
        started = time.time()
        term.send_text(source)
        term.send_keys("Enter")
        self.wait_done(term, timeout=280, status=None)
        elapsed = time.time() - started
        term.wait_for(r"Upload: 1 sent", timeout=30)
        self.assertEqual(sha(os.path.join(received, "damaged.bin")), sha(source))
        board.stop()
        print("%s both ways: %.1f s, proxy: %s" % (
            " ".join(proxy_args), elapsed, board.proxy_report().strip().replace("\n", "; ")))

    def test_upload_through_flipped_bits_recovers(self):
        self.damaged_upload(["--flip-every", "65536"])

    def test_upload_through_dropped_bytes_recovers(self):
        self.damaged_upload(["--drop-every", "1048576", "--drop-count", "10"])


# The cases of test_zmodem.py run there.
for name in [n for n in dir(test_zmodem.ZmodemTest) if n.startswith("test_")]:
    setattr(DamagedUploadTest, name, None)


if __name__ == "__main__":
    harness.main()
