"""ZMODEM uploads through the file prompt to the receivers a board may run:
lrzsz's rz with the flags that change what it asks of a sender, and zmodem.js.
Also what the prompt's line can name (several files, wildcards, hidden,
UTF-8 and very long names, a missing file) and what a board's older file of
the same name becomes. Files are compared by SHA-256 and date."""

import hashlib
import os
import random
import re
import signal
import subprocess
import sys

import harness
import test_zmodem
from test_zmodem import assert_no_litter, dense_bytes, sha, write

PEERS = os.path.join(harness.ROOT, "tests", "peers", "zmodemjs")
NODE_RECEIVER = os.path.join(PEERS, "zmodemjs_receive.js")


class ProgramBoard(test_zmodem.ZmodemBoard):
    """serve.py running any program (no blanks in its arguments)."""

    def __init__(self, argv):
        self.server = subprocess.Popen([sys.executable, harness.SERVE, "--port", "0",
                                        "--program", " ".join(argv)],
                                       stdout=subprocess.PIPE, text=True)
        self.port = int(re.match(r"PORT (\d+)", self.server.stdout.readline()).group(1))
        self.proxy = None


def sha_of(data):
    return hashlib.sha256(data).hexdigest()


def same_file(test, got, source):
    test.assertTrue(os.path.exists(got), got)
    test.assertEqual(sha(got), sha(source), got)
    test.assertEqual(int(os.path.getmtime(got)), int(os.path.getmtime(source)), got)


class UploadTest(test_zmodem.ZmodemTest):
    def upload(self, board, line, result=r"Upload: .*", config=None):
        """Calls board, types line at the prompt its receiver opens, and
        waits for the board's end and the result line; returns the rows."""
        term = self.call(board, harness.Terminal(
            [harness.binary(), "127.0.0.1", str(board.port)], config=config)
            if config else None)
        term.wait_for("File To Upload", timeout=30)
        # A line may start with "-", which tmux would take for an option.
        term._tmux("send-keys", "-t", "0", "-l", "--", line)
        term.send_keys("Enter")
        self.wait_done(term, status=None)
        rows = term.wait_for(result, timeout=30)
        assert_no_litter(self, rows)
        return rows

    def test_every_receiver_gets_the_files_whole(self):
        rng = random.Random(21)
        files = [write(os.path.join(self.work, "dense.bin"), dense_bytes(), 1_600_000_002),
                 write(os.path.join(self.work, "random.bin"), rng.randbytes(300_000),
                       1_600_000_004),
                 write(os.path.join(self.work, "empty.bin"), b"", 1_600_000_006)]
        line = os.path.join(self.work, "*.bin")
        if not os.path.isdir(os.path.join(PEERS, "node_modules", "zmodem.js")):
            self.fail("zmodem.js is missing: run scripts/test.sh, which installs it")
        receivers = [
            ("rz -e (every control character escaped)", ["--sz=-e"]),
            ("rz -w (windowed)", ["--sz=-w,4096"]),
            ("rz -B (small buffer)", ["--sz=-B,2048"]),
            ("zmodem.js", None),
        ]
        for label, flags in receivers:
            with self.subTest(label):
                received = self.make_dir()
                if flags is None:
                    board = self.board_program(["/usr/bin/node", NODE_RECEIVER, received])
                else:
                    board = self.board(["receive", received] + flags)
                self.upload(board, line, r"Upload: 3 sent, ")
                for path in files:
                    same_file(self, os.path.join(received, os.path.basename(path)), path)
                board.stop()

    def test_zmodemjs_takes_sizes_at_multiples_of_64_kb(self):
        # Confirmations are asked for at every 64 KB: at a file's very end
        # the answer comes behind the file's end, which must not go out
        # again. Each size alone, then all in one batch.
        rng = random.Random(24)
        sizes = [65535, 65536, 65537, 1048576]
        files = [write(os.path.join(self.work, "s%d.bin" % size), rng.randbytes(size),
                       1_600_000_100 + 2 * i) for i, size in enumerate(sizes)]
        for label, batch in [(os.path.basename(f), [f]) for f in files] + [("batch", files)]:
            with self.subTest(label):
                received = self.make_dir()
                board = self.board_program(["/usr/bin/node", NODE_RECEIVER, received])
                self.upload(board, " ".join(batch), r"Upload: %d sent, " % len(batch))
                for path in batch:
                    same_file(self, os.path.join(received, os.path.basename(path)), path)
                board.stop()

    def test_zmodemjs_resuming_on_its_own_keeps_its_copy_and_the_batch_goes_on(self):
        # A board that resumes whatever it holds is declined an unasked
        # resume; its copy stays as it was and the next file arrives whole.
        rng = random.Random(25)
        old = rng.randbytes(70_000)
        same = write(os.path.join(self.work, "same.bin"), rng.randbytes(200_000), 1_650_000_000)
        other = write(os.path.join(self.work, "other.bin"), rng.randbytes(65536), 1_650_000_002)
        received = self.make_dir()
        kept = write(os.path.join(received, "same.bin"), old, 1_500_000_000)
        board = self.board_program(["/usr/bin/node", NODE_RECEIVER, "--resume", received])
        rows = self.upload(board, same + " " + other, r"Upload: 1 sent, 1 failed")
        self.assertIn("not sent: the board would", "".join(row.strip() for row in rows))
        self.assertEqual(sha(kept), sha_of(old))
        same_file(self, os.path.join(received, "other.bin"), other)

    def board_program(self, argv):
        board = ProgramBoard(argv)
        self.addCleanup(board.stop)
        return board

    def test_an_older_file_on_the_board_is_never_spliced(self):
        # The board holds an older file of the same name; the new one differs
        # all through. Whatever the receiver's rules, its file ends up either
        # the old one untouched or the new one whole: rz -r, which resumes
        # by itself, is not sent the file, and the result line says why.
        rng = random.Random(22)
        old = rng.randbytes(300_000)
        new = write(os.path.join(self.work, "same.bin"), rng.randbytes(1024 * 1024),
                    1_650_000_000)
        cases = [("-b", "old", r"Upload: 0 sent, 1 skipped"),
                 ("-b,-y", "new", r"Upload: 1 sent"),
                 ("-b,-r", "old", r"Upload: 0 sent, 1 failed \(not sent: the board would resume")]
        for flags, expect, result in cases:
            with self.subTest(flags):
                received = self.make_dir()
                kept = write(os.path.join(received, "same.bin"), old, 1_500_000_000)
                board = self.board(["receive", received, "--rz=" + flags])
                self.upload(board, new, result)
                got = sha(kept)
                self.assertIn(got, (sha_of(old), sha(new)), "spliced by rz " + flags)
                if expect == "old":
                    self.assertEqual(got, sha_of(old))
                else:
                    same_file(self, kept, new)
                board.stop()

        # Asked for with -r, the upload continues a partial copy of itself.
        received = self.make_dir()
        data = open(new, "rb").read()
        write(os.path.join(received, "same.bin"), data[:300_000])
        board = self.board(["receive", received, "--rz=-b"])
        self.upload(board, "-r " + new, r"Upload: 1 sent")
        self.assertEqual(sha(os.path.join(received, "same.bin")), sha(new))

    def test_one_line_names_a_whole_batch(self):
        # Wildcards in a folder, a hidden file, a UTF-8 name (typed with a
        # character the code page has, and one it has not matched by a
        # wildcard), a name with a blank, a path far longer than the field,
        # and a name that finds nothing: everything found goes in one batch.
        rng = random.Random(23)
        work = self.work
        sub = os.path.join(work, "sub")
        os.mkdir(sub)
        deep = os.path.join(work, *(["d" * 200] * 6))
        os.makedirs(deep)
        files = {
            "a.txt": write(os.path.join(sub, "a.txt"), rng.randbytes(100), 1_600_000_012),
            "b.txt": write(os.path.join(sub, "b.txt"), rng.randbytes(2000), 1_600_000_014),
            ".hidden": write(os.path.join(work, ".hidden"), rng.randbytes(10), 1_600_000_016),
            "grüße-€.bin": write(os.path.join(work, "Grüße-€.bin"), rng.randbytes(5000),
                                 1_600_000_018),
            "with blank.bin": write(os.path.join(work, "with blank.bin"), rng.randbytes(7),
                                    1_600_000_020),
            "l" * 200: write(os.path.join(deep, "l" * 200), rng.randbytes(3000), 1_600_000_022),
        }
        write(os.path.join(sub, "c.dat"), b"not matched")
        line = " ".join([os.path.join(sub, "*.txt"), os.path.join(work, ".hidden"),
                         os.path.join(work, "Grüße-*"), '"%s"' % os.path.join(work, "with blank.bin"),
                         os.path.join(deep, "l" * 200), os.path.join(work, "missing.bin")])
        received = self.make_dir()
        board = self.board(["receive", received])
        rows = self.upload(board, line, r"Upload: 6 sent, 1 failed")
        self.assertRegex("".join(row.strip() for row in rows), r"file not found: \S*missing\.bin")
        for name, path in files.items():
            same_file(self, os.path.join(received, name), path)
        self.assertFalse(os.path.exists(os.path.join(received, "c.dat")))

    def test_two_hundred_small_files_in_one_batch(self):
        folder = os.path.join(self.work, "many")
        os.mkdir(folder)
        paths = [write(os.path.join(folder, "f%03d.txt" % i), bytes([65 + i % 26]),
                       1_600_000_000 + 2 * i) for i in range(200)]
        received = self.make_dir()
        board = self.board(["receive", received])
        self.upload(board, os.path.join(folder, "*"), r"Upload: 200 sent, ")
        for path in paths:
            same_file(self, os.path.join(received, os.path.basename(path)), path)


# The cases of test_zmodem.py run there.
for name in [n for n in dir(test_zmodem.ZmodemTest) if n.startswith("test_")]:
    setattr(UploadTest, name, None)


if __name__ == "__main__":
    harness.main()
