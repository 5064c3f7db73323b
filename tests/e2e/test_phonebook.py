"""The phonebook and the dialer in the real program at 80x25, against the
demo board behind telnetd, a refused port and a silent host on loopback."""

import os
import select
import socket
import time
import unittest

import harness

ENTRY_SIZE = 197


def entry(description=b"", hostname=b"", last_on=b"", password=b"", login=b""):
    """One 197-byte record: length byte and fixed room for each field."""
    def field(text, size):
        return bytes([len(text)]) + text + bytes(size - len(text))
    return (field(description, 60) + field(hostname, 60) + field(last_on, 12) +
            field(password, 30) + field(login, 30))


def silent_listener():
    """A loopback listener whose backlog is full: further connects hang.
    Connects until one connection stays pending, which shows the queue is
    full."""
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(0)
    fillers = []
    for _ in range(16):
        client = socket.socket()
        client.setblocking(False)
        client.connect_ex(server.getsockname())
        fillers.append(client)
        _, writable, _ = select.select([], [client], [], 0.3)
        if not writable:
            return server, fillers
    for client in fillers:
        client.close()
    server.close()
    raise RuntimeError("could not fill the listener's accept queue")


def program_sockets(pid):
    """How many sockets the process holds open."""
    count = 0
    for name in os.listdir("/proc/%d/fd" % pid):
        try:
            count += os.readlink("/proc/%d/fd/%s" % (pid, name)).startswith("socket:")
        except FileNotFoundError:
            pass  # closed while we looked
    return count


def free_port():
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    return port


class PhonebookTest(unittest.TestCase):
    def start(self, book=None, argv=()):
        files = {"corv.fon": book} if book is not None else None
        term = harness.Terminal([harness.binary()] + list(argv), files=files)
        self.addCleanup(term.close)
        self.book_path = os.path.join(os.path.dirname(term.config_path), "corv.fon")
        return term

    def test_first_start_creates_the_book_and_a_dialled_entry_connects(self):
        server = harness.BoardServer()
        self.addCleanup(server.stop)
        term = self.start()
        term.wait_for(r"entry#\.description")
        with open(self.book_path, "rb") as f:
            before = f.read()
        self.assertEqual(before, bytes(100 * ENTRY_SIZE))
        self.assertEqual(os.stat(self.book_path).st_mode & 0o777, 0o600)

        term.send_keys("F1")
        term.wait_for(r"PhoneBook Editor")
        term.send_keys("Enter")
        term.send_text("Demo board")
        term.send_keys("Enter", "Down", "Enter")
        term.send_text("127.0.0.1 %d" % server.port)
        term.send_keys("Enter", "Escape")
        term.wait_for(r"entry#\.description")
        term.send_keys("Enter")
        rows = term.wait_for(r"Your choice:", timeout=20)
        self.assertEqual(rows[0][49:58], "Connected")
        self.assertEqual(term.title(), "Cv[127.0.0.1 %d]" % server.port)

        with open(self.book_path, "rb") as f:
            after = f.read()
        self.assertEqual(len(after), len(before))
        self.assertEqual(after[ENTRY_SIZE:], before[ENTRY_SIZE:], "only slot 1 changed")
        record = after[:ENTRY_SIZE]
        self.assertEqual(record[1:1 + record[0]], b"Demo board")
        last_on = record[123:123 + record[122]]
        self.assertEqual(last_on, time.strftime("%m/%d/%y").encode())

        # Alt-D while connected: the phonebook, and Enter only warns.
        term.send_keys("M-d")
        term.wait_for(r"entry#\.description")
        term.send_keys("Enter")
        term.wait_for(r"you're allready connected to something, hang up 1st!")
        term.wait_for(r"Your choice:")

    def test_refused_port_redials_until_escape(self):
        port = free_port()
        term = self.start(book=entry(b"Nobody home", b"127.0.0.1:%d" % port) +
                          entry(b"Second board", b"127.0.0.1:%d" % port, login=b"caller2") +
                          bytes(98 * ENTRY_SIZE))
        term.wait_for(r"Nobody home")
        term.send_keys("Enter")
        term.wait_for(r"Result        : Connection Refused")
        term.wait_for(r"Last Attempt  : Connection Refused")
        # Each attempt is numbered, the way out is on the box, and the
        # elapsed seconds run on from the first attempt through the pauses.
        rows = term.wait_for(r"attempt 2 . Esc stops redialling", timeout=10)
        rows = term.wait_for(r"Time Elapsed  : [3-9]", timeout=10)
        self.assertIn("Esc stops redialling", rows[22])
        term.send_keys("Escape")
        # Two key presses as a person makes them: an Esc followed at once by
        # the Down key's own ESC [ B would read as one Alt key. This pause
        # models the typist; it waits for nothing in the program.
        time.sleep(0.3)
        # A redial still going would take the next key for itself and dial
        # on; the cursor moving shows the phonebook has the keys again, and
        # only Enter there starts another dial.
        term.send_keys("Down")
        rows = term.wait_for(r"caller2")  # the second entry's login, in its details
        self.assertIn("Connection Refused", rows[21])  # the last failure stays
        self.assertNotIn("Esc stops redialling", "\n".join(rows))
        self.assertNotIn("Connected", rows[0])
        self.assertFalse(term.pane_status()[0])

    def test_escape_while_connecting_cancels_at_once(self):
        server, fillers = silent_listener()
        self.addCleanup(server.close)
        for client in fillers:
            self.addCleanup(client.close)
        port = server.getsockname()[1]
        term = self.start(argv=["127.0.0.1", str(port)])
        term.wait_for(r"connecting")
        started = time.monotonic()
        term.send_keys("Escape")
        # The window shows "Dialing Canceled!!" and closes at once; the
        # program goes on offline to its banner.
        term.wait_for(r"random words!")
        self.assertLess(time.monotonic() - started, 2.0)
        # Once the abandoned attempt has closed its socket, no connection can
        # turn up any more.
        pid = term.program_pid()
        deadline = time.monotonic() + 10
        while program_sockets(pid) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(program_sockets(pid), 0)
        self.assertNotIn("Connected", term.rows()[0])
        self.assertEqual(term.title(), "Corvane!")

    def test_telnet_over_ipv6_from_the_command_line(self):
        server = harness.BoardServer(address="::1")
        self.addCleanup(server.stop)
        term = self.start(argv=["telnet://[::1]:%d/" % server.port])
        rows = term.wait_for(r"Your choice:", timeout=20)
        self.assertEqual(rows[0][49:58], "Connected")
        self.assertEqual(term.title(), "Cv[::1]")

    def test_short_book_ends_with_the_report_and_the_terminal_restored(self):
        book = bytes(range(256)) * 76  # 19,456 bytes, a few records short
        term = self.start(book=book)
        self.assertEqual(term.wait_exit(), 2)
        self.assertFalse(term.terminal_modes()["alternate"])
        # The line is long enough to wrap at column 80.
        term.wait_for(r"corvane: .*corv\.fon is 19456 bytes, expected at\s+least 19700")
        with open(self.book_path, "rb") as f:
            self.assertEqual(f.read(), book)

    def test_long_book_keeps_its_tail(self):
        tail = bytes(range(256)) + b"tail"
        term = self.start(book=entry(b"First") + bytes(99 * ENTRY_SIZE) + tail)
        term.wait_for(r"First")
        term.send_keys("Delete")
        term.wait_for(r"Sure you want to delete this entry")
        term.send_text("y")
        term.wait_gone(r"First")
        with open(self.book_path, "rb") as f:
            data = f.read()
        self.assertEqual(data, bytes(100 * ENTRY_SIZE) + tail)

    def test_host_prompt_takes_a_telnet_url(self):
        server = harness.BoardServer()
        self.addCleanup(server.stop)
        term = self.start()
        term.wait_for(r"entry#\.description")
        term.send_keys("Escape")
        term.wait_gone(r"entry#\.description")
        term.send_keys("M-q")
        term.wait_for(r"Host to call")
        term.send_text("telnet://127.0.0.1:%d/" % server.port)
        term.send_keys("Enter")
        rows = term.wait_for(r"Your choice:", timeout=20)
        self.assertEqual(rows[0][49:58], "Connected")
        self.assertEqual(term.title(), "Cv[127.0.0.1]")


if __name__ == "__main__":
    harness.main()
