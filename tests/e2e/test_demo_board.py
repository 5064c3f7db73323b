"""The demo board as a new user meets it (what the README shows): the real
program in tmux at 80x25 calls serve.py --demo behind the real telnetd, logs
in, downloads a file from the file area (the board's real sz), stops the
large one with Esc and resumes it, and uploads a file to the upload area (the
board's real rz), which the board then lists."""

import hashlib
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import shutil
import unittest

import harness


ENTRY_SIZE = 197


def entry(description, hostname, password, login):
    """A phonebook record (corv.fon holds 100 of them)."""
    def field(text, size):
        return bytes([len(text)]) + text + bytes(size - len(text))
    return (field(description, 60) + field(hostname, 60) + field(b"", 12) +
            field(password, 30) + field(login, 30))


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class DemoServer:
    """serve.py --demo on a free port; folder is the board's own folder."""

    def __init__(self):
        self.process = subprocess.Popen([sys.executable, harness.SERVE, "--port", "0", "--demo",
                                         "--large-mb", "4"], stdout=subprocess.PIPE, text=True)
        self.port = int(re.match(r"PORT (\d+)", self.process.stdout.readline()).group(1))
        self.folder = re.match(r"FOLDER (\S+)", self.process.stdout.readline()).group(1)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=10)
        self.process.stdout.close()


class DemoBoardTest(unittest.TestCase):
    def setUp(self):
        self.server = DemoServer()
        self.addCleanup(self.server.stop)

    def call(self, argv, files=None):
        self.term = harness.Terminal([harness.binary()] + argv, files=files)
        self.addCleanup(self.term.close)
        return self.term

    def log_in(self):
        term = self.term
        rows = term.wait_for(r"Name:", timeout=20)
        self.assertIn("The password is demo", "\n".join(rows))
        # Enter alone asks again; a wrong password (an empty one too) is refused.
        term.send_keys("Enter")
        term.wait_for(r"Name: *\nName:")
        term.send_text("caller\r")
        term.wait_for(r"Password:")
        term.send_keys("Enter")
        term.wait_for(r"Wrong password[\s\S]*Name:")
        term.send_text("caller\r")
        term.wait_for(r"Password:[\s\S]*Password:")
        term.send_text("demo\r")
        rows = term.wait_for(r"Welcome, caller![\s\S]*Your choice:")
        self.assertIn("Password: ****\n", "\n".join(row.rstrip() for row in rows) + "\n")

    def test_quick_login_from_a_phonebook_entry(self):
        book = entry(b"Demo board", b"127.0.0.1:%d" % self.server.port, b"demo", b"caller")
        term = self.call([], files={"corv.fon": book + bytes(99 * ENTRY_SIZE)})
        term.wait_for(r"entry#\.description")
        term.send_keys("Enter")
        term.wait_for(r"Name:", timeout=20)
        term.send_keys("M-l")
        term.wait_for(r"Name: caller\s+Password: \*\*\*\*\s+Welcome, caller![\s\S]*Your choice:")

    def test_download_and_upload(self):
        term = self.call(["127.0.0.1", str(self.server.port)])
        self.log_in()

        # The file area lists its files by number; the zip archive is taken.
        term.send_text("d")
        rows = term.wait_for(r"File number")
        listing = re.search(r"(\d+)\s+demo-art\.zip\s+([\d,]+)", "\n".join(rows))
        source = os.path.join(self.server.folder, "files", "demo-art.zip")
        self.assertEqual(int(listing.group(2).replace(",", "")), os.path.getsize(source))
        term.send_text(listing.group(1) + "\r")
        term.wait_for(r"Sent demo-art\.zip\.[\s\S]*Your choice:", timeout=60)
        self.assertEqual(sha(os.path.join(term.downloads, "demo-art.zip")), sha(source))

        # The large file, stopped with Esc in the transfer window, keeps its
        # part and is resumed by the next download of it.
        big = os.path.join(self.server.folder, "files", "large.bin")
        term.send_text("d")
        rows = term.wait_for(r"Your choice: *\n.*File area[\s\S]*File number")
        number = re.search(r"(\d+)\s+large\.bin", "\n".join(rows)).group(1)
        term.send_text(number + "\r")
        term.wait_for(r"status: Receiving data", timeout=30)
        term.send_keys("Escape")
        term.wait_for(r"did not finish[\s\S]*Your choice: *$", timeout=30)
        part = os.path.getsize(os.path.join(term.downloads, "large.bin"))
        self.assertLess(part, os.path.getsize(big))
        term.send_text("d")
        term.wait_for(r"did not finish[\s\S]*File number")
        term.send_text(number + "\r")
        term.wait_for(r"\(resumed large\.bin\)[\s\S]*Sent large\.bin\.", timeout=60)
        self.assertEqual(sha(os.path.join(term.downloads, "large.bin")), sha(big))

        # The upload area's rz opens the program's file prompt.
        work = tempfile.mkdtemp(prefix="corvane-demo-up-")
        self.addCleanup(shutil.rmtree, work, True)
        upload = os.path.join(work, "my-upload.bin")
        with open(upload, "wb") as f:
            f.write(random.Random(3).randbytes(123_457))
        term.send_text("u")
        term.wait_for(r"File To Upload", timeout=30)
        term.send_text(upload)
        term.send_keys("Enter")
        rows = term.wait_for(r"Received:[\s\S]*Your choice:", timeout=60)
        self.assertRegex("\n".join(rows), r"my-upload\.bin +123,457 bytes")
        self.assertEqual(sha(os.path.join(self.server.folder, "uploads", "my-upload.bin")),
                         sha(upload))

        # The board's folder goes with the board.
        self.server.stop()
        self.assertFalse(os.path.exists(self.server.folder))


if __name__ == "__main__":
    harness.main()
