"""ZMODEM uploads of 10 MB through the damaging proxy, damage in both
directions: one bit flipped in every 64 KB, 10 bytes left out of every MB,
or both. The file must arrive identical through the receiver's position
requests, with no more than twice the file's size on the wire (what the
proxy forwarded of Corvane's bytes); the time and what the proxy damaged
are printed."""

import os
import random
import re
import time

import harness
import test_zmodem
from test_zmodem import BIG, sha, write


class DamagedUploadTest(test_zmodem.ZmodemTest):
    def damaged_upload(self, proxy_args, seed=5):
        source = write(os.path.join(self.work, "damaged.bin"), random.Random(seed).randbytes(BIG))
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
        report = board.proxy_report()
        print("%s both ways: %.1f s, proxy: %s" % (
            " ".join(proxy_args), elapsed, report.strip().replace("\n", "; ")))
        # Everything on its way when the receiver finds damage goes out
        # again; a sender that lets too much of it pile up sends the file
        # many times over, and the receiver gives up on the garbage.
        wire = int(re.search(r"client's bytes: .* of (\d+) bytes", report).group(1))
        self.assertLessEqual(wire, 2 * BIG, report)

    def test_upload_through_flipped_bits_recovers(self):
        self.damaged_upload(["--flip-every", "65536"])

    def test_upload_through_dropped_bytes_recovers(self):
        self.damaged_upload(["--drop-every", "1048576", "--drop-count", "10"])

    def test_upload_through_flips_and_drops_recovers_every_time(self):
        # The outcome depends on where the damage meets the frames: three
        # files, three runs.
        for seed in (11, 12, 13):
            with self.subTest(seed=seed):
                self.damaged_upload(["--flip-every", "65536", "--drop-every", "1048576",
                                     "--drop-count", "10"], seed)


# The cases of test_zmodem.py run there.
for name in [n for n in dir(test_zmodem.ZmodemTest) if n.startswith("test_")]:
    setattr(DamagedUploadTest, name, None)


if __name__ == "__main__":
    harness.main()
