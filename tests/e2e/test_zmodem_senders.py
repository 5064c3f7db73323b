"""Downloads from every kind of sender the boards run: zmodem.js (8 KB
subpackets) and lrzsz's sz with its framing options, each behind the real
telnet server; every file must arrive identical, with the sender's date to
the second."""

import os
import random
import time

import harness
import test_zmodem
from test_zmodem import dense_bytes, sha, write

ZMODEMJS = os.path.join(harness.ROOT, "tests", "peers", "zmodemjs")


def require_zmodemjs(test):
    if not os.path.isdir(os.path.join(ZMODEMJS, "node_modules", "zmodem.js")):
        test.fail("zmodem.js is not installed in %s: run scripts/test.sh, which installs it"
                  % ZMODEMJS)


class SenderTest(test_zmodem.ZmodemTest):
    def download(self, files, board_options=(), timeout=120.0):
        """Sends files (name -> bytes) from the board with board_options,
        each dated on an odd second; checks each arrived identical and
        dated; returns the seconds from the board's first line to its end."""
        source = self.make_dir()
        paths = [write(os.path.join(source, name), data, 1_600_000_001 + 2 * i)
                 for i, (name, data) in enumerate(files.items())]
        board = self.board(["send", "--wait=1"] + list(board_options) + paths)
        term = self.call(board)
        term.wait_for("Zmodem board: sending")
        started = time.time()
        self.wait_done(term, timeout=timeout)
        elapsed = time.time() - started
        term.wait_for(r"Download: %d received" % len(files))
        for path in paths:
            got = os.path.join(term.downloads, os.path.basename(path))
            self.assertTrue(os.path.exists(got), got)
            self.assertEqual(sha(got), sha(path), got)
            self.assertEqual(os.stat(got).st_mtime, os.stat(path).st_mtime, got)
        return elapsed

    def test_zmodemjs_sender(self):
        require_zmodemjs(self)
        rng = random.Random(11)
        cases = {
            "single": {"k20.bin": rng.randbytes(20000)},
            "batch": {"empty.bin": b"", "mega.bin": rng.randbytes(1024 * 1024),
                      "dense.bin": dense_bytes()},
            "utf-8 name": {"Grüße_aus_Köln–☕.txt": b"Guten Tag\n" * 1000},
            # 248 bytes: the name alone, whole, after the folder's path.
            "long utf-8 name": {"Ä" * 120 + "long.txt": b"long\n"},
        }
        for name, files in cases.items():
            with self.subTest(name):
                elapsed = self.download(files, ["--js"])
                print("zmodem.js %s: %.2f s" % (name, elapsed))

    def test_lrzsz_sender_options(self):
        rng = random.Random(12)
        files = {"dense.bin": dense_bytes(), "random.bin": rng.randbytes(300_000),
                 "text.txt": b"line of text\n" * 5000}
        for options in ["-8", "-e", "-w,16384", "-o", "-L,512,-l,2048", "-a"]:
            with self.subTest(options):
                elapsed = self.download(files, ["--sz=" + options])
                print("sz %s: %.2f s" % (options.replace(",", " "), elapsed))

    def test_lrzsz_long_and_utf8_names(self):
        self.download({"Ä" * 120 + "long.txt": b"long\n", "café_☕.bin": b"\xff" * 3000})

    def test_lrzsz_8k_blocks_at_full_speed(self):
        data = random.Random(13).randbytes(4 * 1024 * 1024)
        plain = self.download({"four.bin": data})
        eight = self.download({"four.bin": data}, ["--sz=-8"])
        print("4 MB: sz -b %.2f s, sz -8 %.2f s" % (plain, eight))
        # Taken whole, 8 KB blocks are no slower than 1 KB ones.
        self.assertLess(eight, plain * 2 + 1)

    def test_board_text_right_after_the_batch_is_shown(self):
        # The board speaks the moment sz is gone (telnetd marks the flush
        # with its Data Mark): after a new, a skipped and a resumed file,
        # its line must reach the screen whole.
        data = random.Random(14).randbytes(200_000)
        source = write(os.path.join(self.make_dir(), "text.bin"), data, 1_600_000_001)
        folder = self.make_dir()
        got = os.path.join(folder, "text.bin")
        for case in ["new", "skipped", "resumed"]:
            with self.subTest(case):
                if case == "resumed":
                    write(got, data[:50_000], 1_600_000_001)
                board = self.board(["send", "--pause=0", source])
                term = harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)],
                                        config=harness.config_text(folder))
                self.addCleanup(term.close)
                rows = self.wait_done(term, timeout=60)
                self.assertRegex("\n".join(rows), r"\nBoard: done 0")
                self.assertEqual(sha(got), sha(source))

    def test_batch_of_200_one_byte_files(self):
        files = {"f%03d.bin" % i: bytes([i]) for i in range(200)}
        elapsed = self.download(files, timeout=120)
        print("200 one-byte files: %.2f s" % elapsed)


# The cases of test_zmodem.py run there.
for _name in [n for n in dir(test_zmodem.ZmodemTest) if n.startswith("test_")]:
    setattr(SenderTest, _name, None)


if __name__ == "__main__":
    harness.main()
