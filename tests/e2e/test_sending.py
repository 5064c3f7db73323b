"""What the caller sends reaches a telnetd board exactly: byte 255 in a macro
arrives as one 255 on a binary connection, and a long ASCII upload to a
board that reads slowly arrives whole, byte for byte."""

import hashlib
import os
import random
import re
import unittest

import harness

BINARY_MODE_LINE = 7 + 10 + 2  # colours, macros, status bar, break check


def config_bytes(downloads, macros=()):
    """A corv.cfg asking for binary mode, as the bytes the program reads
    (a macro may hold any byte value, so the text is not UTF-8)."""
    lines = harness.config_text(downloads, macros=macros).split("\r\n")
    lines[BINARY_MODE_LINE] = "on"
    return "\r\n".join(lines).encode("latin-1")


class SendingTest(unittest.TestCase):
    def start(self, macros=()):
        self.server = harness.BoardServer()
        self.addCleanup(self.server.stop)
        # The settings go in as a file of their own: see config_bytes.
        term = harness.Terminal([harness.binary(), "127.0.0.1", str(self.server.port)],
                                config=False,
                                files={"corv.cfg": config_bytes("/tmp", macros)})
        self.addCleanup(term.close)
        term.wait_for(r"Your choice:")
        return term

    def test_f1_macro_with_byte_255_arrives_as_one_255(self):
        term = self.start(macros=["A\xffB"])
        term.send_text("k")
        term.wait_for(r"Key report")
        term.send_keys("F1")
        text = "\n".join(term.wait_for(r"KEYS: "))
        self.assertRegex(text, r"KEYS: 41 ff 42 *(\n|$)")

    def test_long_ascii_upload_to_a_slow_board_arrives_whole(self):
        term = self.start()
        rng = random.Random(14)
        # Every byte value many times over, 255 and CR among them.
        data = bytes(range(256)) * 64 + rng.randbytes(200 * 1024 - 256 * 64)
        path = os.path.join(term.dir, "up.bin")
        with open(path, "wb") as f:
            f.write(data)
        term.send_text("u")
        term.wait_for(r"Upload check")
        term.send_keys("PPage")
        term.wait_for("pick an upload protocol!")
        term.send_text("a")
        term.wait_for("File To Upload")
        term.send_text(path)
        term.send_keys("Enter")
        text = "\n".join(term.wait_for(r"UPLOAD \d+ [0-9a-f]{40}", timeout=90))
        match = re.search(r"UPLOAD (\d+) ([0-9a-f]{40})", text)
        self.assertEqual(int(match.group(1)), len(data))
        self.assertEqual(match.group(2), hashlib.sha1(data).hexdigest())


if __name__ == "__main__":
    harness.main()
