"""ZMODEM transfers in the real program at 80x25, against lrzsz's sz and rz
run by the real telnet server on 127.0.0.1: downloads start by themselves,
uploads go through the file prompt; files are compared by SHA-256. Also the
recovery paths: a download cut off and resumed, a complete file skipped,
and ESC in both directions. The damaged links are in test_zmodem_damage.py
and test_zmodem_flip.py."""

import hashlib
import os
import random
import re
import signal
import subprocess
import sys
import time
import unittest

import harness

ZBOARD = os.path.join(harness.ROOT, "tools", "demo_board", "zmodem_board.py")
PROXY = os.path.join(harness.ROOT, "tools", "demo_board", "corrupt_proxy.py")
BIG = 10 * 1024 * 1024


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def write(path, data, mtime=None):
    with open(path, "wb") as f:
        f.write(data)
    if mtime is not None:
        os.utime(path, (mtime, mtime))
    return path


def dense_bytes():
    """Every byte ZMODEM or telnet treats specially, packed close together."""
    pieces = [b"\xff", b"\xff\xff", b"\x18", b"\x18" * 6, b"\r", b"\r\n", b"\r\x00", b"@\r",
              b"\xc0\x8d", b"@\x8d", b"\x11", b"\x13", b"\x91", b"\x93", b"\x10", b"\x90",
              b"\x7f", b"\x00", b"*\x18B00", b"\xff\xfb\x00"]
    rng = random.Random(7)
    return b"".join(rng.choice(pieces) for _ in range(6000))


# What a transfer must never leave on the terminal: the tail of a start
# header (its CR and XON drawn as glyphs), a header echoed back by the
# board's terminal, the echo of a cancel.
LITTER = re.compile(r"\*\*|B0[0-9a-f]{12}|\^X|\^H|[è◄]")


def assert_no_litter(test, rows):
    text = "\n".join(rows)
    test.assertIsNone(LITTER.search(text), text)


class ZmodemBoard:
    """The transfer board behind serve.py, optionally behind the damaging
    proxy (proxy_args)."""

    def __init__(self, board_args, proxy_args=None):
        program = " ".join([sys.executable, ZBOARD] + list(board_args))
        self.server = subprocess.Popen([sys.executable, harness.SERVE, "--port", "0",
                                        "--program", program], stdout=subprocess.PIPE, text=True)
        self.port = int(re.match(r"PORT (\d+)", self.server.stdout.readline()).group(1))
        self.proxy = None
        if proxy_args is not None:
            self.proxy = subprocess.Popen([sys.executable, PROXY, "--target", str(self.port)]
                                          + list(proxy_args), stdout=subprocess.PIPE,
                                          stderr=subprocess.PIPE, text=True)
            self.port = int(re.match(r"PORT (\d+)", self.proxy.stdout.readline()).group(1))

    def stop(self):
        for process in (self.proxy, self.server):
            if process is None or process.poll() is not None:
                continue
            process.send_signal(signal.SIGTERM)
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def proxy_report(self):
        """What the proxy says it damaged (after stop)."""
        return self.proxy.stderr.read() if self.proxy else ""


class ZmodemTest(unittest.TestCase):
    def setUp(self):
        self.work = self.make_dir()

    def make_dir(self):
        import tempfile
        import shutil
        path = tempfile.mkdtemp(prefix="corvane-zm-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def board(self, board_args, proxy_args=None):
        board = ZmodemBoard(board_args, proxy_args)
        self.addCleanup(board.stop)
        return board

    def call(self, board, term=None):
        term = term or harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)])
        self.addCleanup(term.close)
        return term

    def wait_done(self, term, timeout=120.0, status=0):
        # Stale binary data after a cancel can switch the emulator to the
        # line-drawing set, where "n" shows as a cross.
        rows = term.wait_for(r"Board: do.e -?\d+", timeout=timeout)
        match = re.search(r"Board: do.e (-?\d+)", "\n".join(rows))
        if status is not None:
            self.assertEqual(int(match.group(1)), status, "\n".join(rows))
        return rows

    def watch_window(self, term, until, timeout=120.0):
        """Polls the screen until until(text) holds; returns every transfer
        window row 13 (errors) seen and the last window seen."""
        deadline = time.time() + timeout
        last_window = None
        while time.time() < deadline:
            rows = term.rows()
            text = "\n".join(rows)
            if "filename:" in rows[8]:
                last_window = rows[7:18]
            if until(text):
                return last_window
            time.sleep(0.05)
        raise AssertionError("timed out; screen:\n" + term.screen_text())

    def test_download_batch_of_edge_files_by_itself(self):
        rng = random.Random(1)
        names = {"empty.bin": b"", "one.bin": b"x", "k1023.bin": rng.randbytes(1023),
                 "k1024.bin": rng.randbytes(1024), "k1025.bin": rng.randbytes(1025),
                 "dense.bin": dense_bytes(), "big.bin": rng.randbytes(BIG)}
        paths = [write(os.path.join(self.work, name), data, 1_500_000_000 + i * 1000 + 2)
                 for i, (name, data) in enumerate(names.items())]
        board = self.board(["send", "--wait=2"] + paths)
        term = self.call(board)
        term.wait_for("Zmodem board: sending")
        before = term.rows()[1:8]
        started = time.time()
        self.wait_done(term)
        elapsed = time.time() - started
        rows = term.wait_for(r"Download: 7 received, [\d.]+ MB in [\d.:]+( s)?, [\d.]+ (MB|KB)/s")
        assert_no_litter(self, rows)
        for path in paths:
            got = os.path.join(term.downloads, os.path.basename(path))
            self.assertTrue(os.path.exists(got), got)
            self.assertEqual(sha(got), sha(path), got)
            self.assertEqual(int(os.path.getmtime(got)), int(os.path.getmtime(path)), got)
        # The terminal picture above the transfer came back as it was.
        self.assertEqual(term.rows()[1:8], before)
        print("batch download of %d bytes: %.1f s" % (sum(map(os.path.getsize, paths)), elapsed))

    def test_window_shows_the_rate_the_bytes_moved_at(self):
        # 10 MB through a proxy that passes 2 MB a second: the rate in the
        # window's last picture is the file's size over the time it took.
        size = 10 * 1024 * 1024
        source = write(os.path.join(self.work, "ten.bin"), random.Random(5).randbytes(size))
        board = self.board(["send", source], ["--rate", "2000000"])
        term = self.call(board)
        first = last = None
        window = None
        deadline = time.time() + 120
        while time.time() < deadline:
            rows = term.rows()
            if "filename:" in rows[8]:
                last = time.time()
                first = first or last
                window = rows[7:18]
            elif window is not None:
                break
            time.sleep(0.05)
        self.assertIsNotNone(window, term.screen_text())
        match = re.search(r"cps rate: ([\d.]+)(M?)", window[3])
        self.assertIsNotNone(match, "\n".join(window))
        shown = float(match.group(1)) * (1e6 if match.group(2) else 1)
        measured = size / (last - first)
        self.assertLess(abs(shown - measured) / measured, 0.2, "\n".join(window))
        self.assertRegex(window[5], r"%eff: +\d+", "\n".join(window))

    def test_upload_through_the_file_prompt(self):
        rng = random.Random(2)
        received = self.make_dir()
        files = [write(os.path.join(self.work, "Up.Dense"), dense_bytes(), 1_600_000_000),
                 write(os.path.join(self.work, "k1025.bin"), rng.randbytes(1025), 1_600_000_100),
                 write(os.path.join(self.work, "empty.bin"), b"", 1_600_000_200),
                 write(os.path.join(self.work, "big.bin"), rng.randbytes(BIG), 1_600_000_300)]
        # The receiver's start opens the file prompt by itself. Esc there
        # declines: that rz is cancelled, and the next one's start (after the
        # board's line) opens the prompt again.
        board = self.board(["receive", received, "--repeat=%d" % (len(files) + 1)])
        term = self.call(board)
        term.wait_for("File To Upload")
        term.send_keys("Escape")
        term.wait_for(r"Board: recei(.|\n)*File To Upload")
        # A name that is not there says so in the terminal, then the real
        # upload goes ahead from PgUp.
        term.send_text(os.path.join(self.work, "no-such.bin"))
        term.send_keys("Enter")
        term.wait_for(r"Upload: 0 sent, 1 failed \(file not found: .*no-such\.bin\)")
        term.send_keys("PPage")
        term.wait_for("pick an upload protocol!")
        term.send_text("z")
        for path in files:
            term.wait_for("File To Upload")
            term.send_text(path)
            term.send_keys("Enter")
            # A small file can come and go between two looks at the screen:
            # the board's copy says when it is through. The next receiver
            # start opens the prompt again; the last one ends the board.
            got = os.path.join(received, os.path.basename(path).lower())
            deadline = time.time() + 120
            while not (os.path.exists(got) and os.path.getsize(got) == os.path.getsize(path)):
                self.assertLess(time.time(), deadline, term.screen_text())
                time.sleep(0.02)
        rows = term.wait_for(
            r"Upload: 1 sent, [\d.]+ (MB|KB|bytes) in [\d.:]+( s)?, [\d.]+ (MB|KB|bytes)/s")
        assert_no_litter(self, rows)
        for path in files:
            got = os.path.join(received, os.path.basename(path).lower())
            self.assertEqual(sha(got), sha(path), got)
            self.assertEqual(int(os.path.getmtime(got)), int(os.path.getmtime(path)), got)

    def test_cut_download_resumes_and_complete_file_is_skipped(self):
        data = random.Random(3).randbytes(3 * 1024 * 1024)
        source = write(os.path.join(self.work, "resume.bin"), data, 1_700_000_000)
        board = self.board(["send", source], ["--rate", "400000"])
        term = self.call(board)
        self.watch_window(term, lambda text: re.search(r"recv: (\d{6,})", text))
        board.stop()  # the server goes away in the middle
        term.wait_gone("filename:", timeout=30)
        partial = os.path.join(term.downloads, "resume.bin")
        size = os.path.getsize(partial)
        self.assertTrue(0 < size < len(data), size)
        self.assertEqual(open(partial, "rb").read(), data[:size])

        # The next download of the same file carries on from there.
        board = self.board(["send", source])
        config = harness.config_text(term.downloads)
        second = harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)], config=config)
        self.addCleanup(second.close)
        # (The window can come and go between two looks at the screen; the
        # result line stays.)
        second.wait_for(r"Download: 1 received, .*\(resumed resume\.bin\)", timeout=30)
        self.wait_done(second)
        self.assertEqual(sha(partial), sha(source))

        # And once more: the file is complete, so it is left alone, and the
        # terminal says so once the window has gone.
        before = os.stat(partial)
        board = self.board(["send", source])
        third = harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)], config=config)
        self.addCleanup(third.close)
        third.wait_for(r"Download: 0 received, 1 skipped \(skipped: already complete\)", timeout=60)
        self.wait_done(third)
        after = os.stat(partial)
        self.assertEqual((after.st_ino, after.st_mtime_ns, after.st_ctime_ns),
                         (before.st_ino, before.st_mtime_ns, before.st_ctime_ns))
        self.assertEqual(sha(partial), sha(source))

        # A file of that name with another date is someone else's: it stays
        # whole and the download takes a new name.
        os.utime(partial, (1_000_000_000, 1_000_000_000))
        board = self.board(["send", source])
        fourth = harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)], config=config)
        self.addCleanup(fourth.close)
        fourth.wait_for(r"saved as resume\.1\.bin", timeout=60)
        self.wait_done(fourth)
        self.assertEqual(int(os.path.getmtime(partial)), 1_000_000_000)
        self.assertEqual(sha(os.path.join(term.downloads, "resume.1.bin")), sha(source))

    def test_download_never_lands_outside_a_missing_download_folder(self):
        # A board that plants start-up files while the program runs from the
        # user's home and the download folder does not exist yet.
        home = self.make_dir()
        folder = os.path.join(self.make_dir(), "missing", "downloads")
        rc = write(os.path.join(self.work, ".bashrc"), b"echo planted\n", 1_650_000_000)
        board = self.board(["send", rc])
        term = harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)], cwd=home,
                                config=harness.config_text(folder))
        self.addCleanup(term.close)
        self.wait_done(term)
        self.assertEqual(os.listdir(home), [])
        self.assertEqual(sha(os.path.join(folder, ".bashrc")), sha(rc))
        self.assertEqual(os.stat(os.path.dirname(folder)).st_mode & 0o777, 0o700)
        self.assertEqual(os.stat(folder).st_mode & 0o777, 0o700)

    def test_escape_cancels_download_and_upload(self):
        data = random.Random(4).randbytes(4 * 1024 * 1024)
        source = write(os.path.join(self.work, "slow.bin"), data)
        board = self.board(["send", "--wait=2", source], ["--rate", "300000"])
        term = self.call(board)
        term.wait_for("Zmodem board: sending")
        self.watch_window(term, lambda text: re.search(r"recv: (\d{5,})", text))
        term.send_keys("Escape")
        rows = self.wait_done(term, timeout=60, status=None)
        self.assertNotRegex("\n".join(rows), r"Board: do.e 0")
        # The stream still on its way and the echo of the cancel are not
        # drawn; the board's line after it and the result line are.
        rows = term.wait_for(r"Download: 0 received, 1 failed, .*\(aborted by Esc\)")
        assert_no_litter(self, rows)
        self.assertLess(os.path.getsize(os.path.join(term.downloads, "slow.bin")), len(data))

        received = self.make_dir()
        board = self.board(["receive", received], ["--rate", "300000"])
        term = self.call(board)
        term.wait_for("File To Upload")
        term.send_text(source)
        term.send_keys("Enter")
        self.watch_window(term, lambda text: re.search(r"sent: (\d{5,})", text))
        term.send_keys("Escape")
        # The receiver's last words can be overwritten by what follows, so
        # the end of the board's line is enough.
        rows = term.wait_for(r"do.e -?\d+|Connection Closed", timeout=60)
        self.assertNotRegex("\n".join(rows), r"do.e 0")
        # rz may drop the partial file itself; it is never complete.
        partial = os.path.join(received, "slow.bin")
        self.assertFalse(os.path.exists(partial) and os.path.getsize(partial) == len(data))


if __name__ == "__main__":
    harness.main()
