"""Every way the program ends gives the user's terminal back as it was."""

import os
import signal
import unittest

import harness

RESTORED = {"alternate": False, "cursor": True, "cursor_keys": False, "keypad": False}


class RestoreTest(unittest.TestCase):
    def run_until(self, end, expected_status):
        with harness.BoardServer() as server, \
                harness.Terminal([harness.binary(), "127.0.0.1", str(server.port)]) as term:
            term.wait_for(r"Your choice:")
            self.assertTrue(term.terminal_modes()["alternate"])
            end(term)
            self.assertEqual(term.wait_exit(), expected_status)
            self.assertEqual(term.terminal_modes(), RESTORED)

    def test_alt_x(self):
        self.run_until(lambda term: term.quit(), 0)

    def test_signals(self):
        for number in [signal.SIGTERM, signal.SIGHUP]:
            with self.subTest(signal=number):
                self.run_until(lambda term: os.kill(term.program_pid(), number), 128 + number)


if __name__ == "__main__":
    harness.main()
