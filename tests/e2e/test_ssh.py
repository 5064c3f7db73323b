"""SSH and IPv6 from the same host field: the real program in tmux at 80x25
against a private OpenSSH server on 127.0.0.1 and ::1 whose only program is
the demo board. Nothing of the machine's own SSH setup is used: the program
runs with a HOME of its own, holding the test's client key."""

import hashlib
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import harness

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "support"))
import sshd_fixture  # noqa: E402

ENTRY_SIZE = 197
RESTORED = {"alternate": False, "cursor": True, "cursor_keys": False, "keypad": False}


def entry(description=b"", hostname=b"", password=b"", login=b""):
    def field(text, size):
        return bytes([len(text)]) + text + bytes(size - len(text))
    return (field(description, 60) + field(hostname, 60) + field(b"", 12) +
            field(password, 30) + field(login, 30))


class SshToTelnetTest(unittest.TestCase):
    def test_a_telnet_board_called_with_ssh_is_named_at_once(self):
        # The real telnetd opens with its negotiation and then waits: the
        # caller hears that the server is no SSH server long before the
        # key exchange's 20 seconds are up.
        home = tempfile.mkdtemp(prefix="corvane-home-")
        self.addCleanup(shutil.rmtree, home, True)
        with harness.BoardServer() as board:
            started = time.monotonic()
            term = harness.Terminal([harness.binary(), "ssh://caller@127.0.0.1:%d" % board.port],
                                    env={"HOME": home, "SSH_AUTH_SOCK": ""})
            self.addCleanup(term.close)
            term.wait_for(r"Not an SSH server", timeout=10)
            self.assertLess(time.monotonic() - started, 3.0)


@unittest.skipUnless(sshd_fixture.available(), "needs /usr/sbin/sshd and ssh-keygen")
class SshTest(unittest.TestCase):
    def setUp(self):
        self.server = sshd_fixture.SshServer(addresses=["127.0.0.1", "::1"], passwords=True)
        self.server.start()
        self.addCleanup(self.server.__exit__)
        self.home = tempfile.mkdtemp(prefix="corvane-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.known_hosts = self.server.client_home(self.home, known=False)

    def run_corvane(self, argv=(), book=None):
        files = {"corv.fon": book} if book is not None else None
        term = harness.Terminal([harness.binary()] + list(argv), files=files,
                                env={"HOME": self.home, "SSH_AUTH_SOCK": ""})
        self.addCleanup(term.close)
        return term

    def test_key_login_asks_once_for_the_host_key_and_remembers_it(self):
        url = "ssh://root@127.0.0.1:%d" % self.server.port
        term = self.run_corvane([url])
        rows = term.wait_for(r"Unknown host key! Trust it", timeout=20)
        self.assertIn(self.server.host_fingerprint, "\n".join(rows))
        term.send_text("y")
        rows = term.wait_for(r"Your choice:", timeout=20)
        self.assertIn("Welcome to the Corvane demo board", "\n".join(rows))
        self.assertEqual(rows[0][49:58], "Connected")
        self.assertEqual(term.title(), "Cv[127.0.0.1]")
        term.send_text("e")
        term.wait_for(r"TERM=vt100 ROWS=24 COLS=80")
        term.send_keys("M-t")  # no status bar: the pty grows to 25 rows
        term.wait_gone(r"Alt-Z - Help!")
        term.send_text("e")
        term.wait_for(r"TERM=vt100 ROWS=25 COLS=80")
        term.send_keys("M-h")
        term.wait_for(r"Would you Like to Disconnect")
        term.send_text("y")
        term.wait_for(r"Connection Closed to 127\.0\.0\.1/%d @" % self.server.port)
        term.quit()
        self.assertEqual(term.wait_exit(), 0)
        with open(self.known_hosts) as f:
            self.assertIn("[127.0.0.1]:%d" % self.server.port, f.read())

        again = self.run_corvane([url])
        rows = again.wait_for(r"Your choice:", timeout=20)
        self.assertNotIn("Unknown host key", "\n".join(rows))

    def test_host_key_question_from_the_host_prompt_leaves_no_trace(self):
        term = self.run_corvane()
        term.wait_for(r"entry#\.description")
        term.send_keys("Escape")
        term.wait_gone(r"entry#\.description")
        term.wait_still()
        before = term.rows()
        term.send_keys("M-q")
        term.wait_for(r"Host to call")
        term.send_text("ssh://root@127.0.0.1:%d" % self.server.port)
        term.send_keys("Enter")
        rows = term.wait_for(r"Unknown host key! Trust it", timeout=20)
        self.assertIn(self.server.host_fingerprint, "\n".join(rows))
        term.send_text("n")
        term.wait_for(r"Host key not accepted")
        term.wait_gone(r"Host key not accepted")
        term.wait_still()
        rows = term.rows()
        # Back offline, the terminal screen is as it was before Alt-Q (the
        # status bar's clock aside): no fingerprint row, no window.
        self.assertNotIn(self.server.host_fingerprint, "\n".join(rows))
        self.assertEqual(rows[1:], before[1:])

    def test_leaving_while_connected_ends_cleanly(self):
        # The SSH session is closed before the exit handlers shut its crypto
        # library down: no crash, and the terminal is the user's again.
        with open(self.known_hosts, "w") as f:
            f.write(self.server.known_hosts_line())
        ends = [("Alt-X", lambda term: term.quit(), 0),
                ("SIGTERM", lambda term: os.kill(term.program_pid(), signal.SIGTERM),
                 128 + signal.SIGTERM)]
        for name, end, status in ends:
            with self.subTest(name):
                term = self.run_corvane(["ssh://root@127.0.0.1:%d" % self.server.port])
                term.wait_for(r"Your choice:", timeout=20)
                end(term)
                self.assertEqual(term.wait_exit(), status)
                self.assertEqual(term.terminal_modes(), RESTORED)

    def test_ipv6_literal_in_brackets(self):
        term = self.run_corvane(["ssh://root@[::1]:%d" % self.server.port])
        term.wait_for(r"Unknown host key! Trust it", timeout=20)
        term.send_text("y")
        term.wait_for(r"Your choice:", timeout=20)
        self.assertEqual(term.title(), "Cv[::1]")

    def test_changed_host_key_is_refused_without_asking(self):
        self.server.stop()
        with open(self.known_hosts, "w") as f:
            # The host known under another key: the one of a second server.
            other = sshd_fixture.SshServer(addresses=["127.0.0.1"], port=self.server.port)
            self.addCleanup(shutil.rmtree, other.directory, True)
            f.write(other.known_hosts_line())
        self.server.start()
        term = self.run_corvane(["ssh://root@127.0.0.1:%d" % self.server.port])
        term.wait_for(r"Host key changed!", timeout=20)
        rows = term.wait_for(r"random words!", timeout=20)
        self.assertNotIn("Trust it", "\n".join(rows))
        self.assertNotIn("Connected", rows[0])

    def test_password_login_from_the_phonebook_and_a_wrong_password(self):
        if os.geteuid() != 0:
            self.skipTest("creating a test account needs root")
        user = "corvtest%d" % os.getpid()
        subprocess.run(["useradd", "-M", "-s", "/bin/sh", user], check=True)
        self.addCleanup(subprocess.run, ["userdel", "-f", user], check=False,
                        capture_output=True)
        subprocess.run(["chpasswd"], input="%s:right-pw\n" % user, text=True, check=True)
        with open(self.known_hosts, "w") as f:
            f.write(self.server.known_hosts_line())
        host = b"ssh://127.0.0.1:%d" % self.server.port
        book = (entry(b"Wrong", host, b"wrong-pw", user.encode()) +
                entry(b"Right", host, b"right-pw", user.encode()) + bytes(98 * ENTRY_SIZE))
        term = self.run_corvane(book=book)
        term.wait_for(r"Wrong")
        term.send_keys("Enter")
        term.wait_for(r"Authentication failed", timeout=30)
        rows = term.wait_for(r"Last Attempt  : Authentication failed", timeout=10)
        term.send_keys("Down")
        term.wait_for(r"password: right-pw")
        term.send_keys("Enter")
        rows = term.wait_for(r"Your choice:", timeout=30)
        self.assertEqual(rows[0][49:58], "Connected")


@unittest.skipUnless(sshd_fixture.available(), "needs /usr/sbin/sshd and ssh-keygen")
class SshZmodemTest(unittest.TestCase):
    """ZMODEM both ways over SSH: no telnet doubling, no binary-mode request."""

    ZBOARD = os.path.join(harness.ROOT, "tools", "demo_board", "zmodem_board.py")

    def connect(self, board_args):
        command = " ".join([sys.executable, self.ZBOARD] + board_args)
        server = sshd_fixture.SshServer(command=command)
        server.start()
        self.addCleanup(server.__exit__)
        home = tempfile.mkdtemp(prefix="corvane-home-")
        self.addCleanup(shutil.rmtree, home, True)
        server.client_home(home)
        term = harness.Terminal([harness.binary(), "ssh://root@127.0.0.1:%d" % server.port],
                                env={"HOME": home, "SSH_AUTH_SOCK": ""})
        self.addCleanup(term.close)
        return term

    def work_file(self, name, data):
        folder = tempfile.mkdtemp(prefix="corvane-zm-")
        self.addCleanup(shutil.rmtree, folder, True)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    @staticmethod
    def sha(path):
        with open(path, "rb") as f:
            return hashlib.sha256(f.read()).hexdigest()

    def test_download_and_upload(self):
        # Every byte value many times over, 255 and 24 and CR among them.
        data = bytes(range(256)) * 64 + random.Random(3).randbytes(1 << 20)
        source = self.work_file("over-ssh.bin", data)
        term = self.connect(["send", "--wait=1", source])
        # The board's last line can go by inside the end of the batch (sz's
        # "OO" is lost on its way out); the hang-up after it always shows.
        term.wait_for(r"Board: do.e|Connection Closed", timeout=120)
        got = os.path.join(term.downloads, "over-ssh.bin")
        self.assertEqual(self.sha(got), self.sha(source))

        received = tempfile.mkdtemp(prefix="corvane-rx-")
        self.addCleanup(shutil.rmtree, received, True)
        upload = self.work_file("up-ssh.bin", data[::-1])
        term = self.connect(["receive", received])
        term.wait_for(r"File To Upload", timeout=30)
        term.send_text(upload)
        term.send_keys("Enter")
        term.wait_for(r"Board: do.e|Connection Closed", timeout=120)
        self.assertEqual(self.sha(os.path.join(received, "up-ssh.bin")), self.sha(upload))


if __name__ == "__main__":
    harness.main()
