"""scripts/run.sh as a new user runs it: it says what it does, starts the
demo board on its fixed port (or the next free one), prints where the board
is and how to log in, and calls it; the board's folder goes with it."""

import os
import re
import shutil
import tempfile
import unittest

import harness

RUN = os.path.join(harness.ROOT, "scripts", "run.sh")


class RunScriptTest(unittest.TestCase):
    def test_prints_the_boards_address_and_calls_it(self):
        folder = tempfile.mkdtemp(prefix="corvane-run-")
        self.addCleanup(shutil.rmtree, folder, True)
        program = os.path.join(folder, "corvane")
        shutil.copy2(harness.binary(), program)
        with open(os.path.join(folder, "corv.cfg"), "w", newline="") as f:
            f.write(harness.config_text(folder))
        # The tests' own build stands in for the one the script would make.
        with harness.Terminal(["bash", RUN], env={"CORVANE_BINARY": program}) as term:
            term.wait_for(r"Welcome to the Corvane demo board", timeout=30)
            term.quit()
            self.assertEqual(term.wait_exit(), 0)
            text = term.screen_text()
            match = re.search(r"listening on 127\.0\.0\.1 port (\d+)", text)
            self.assertIsNotNone(match, text)
            self.assertGreaterEqual(int(match.group(1)), 2323)
            self.assertIn('"127.0.0.1:%s"' % match.group(1), text)
            self.assertIn("the password demo", text)
            uploads = re.search(r"lands in (\S+)/uploads", text)
            self.assertIsNotNone(uploads, text)
            self.assertFalse(os.path.exists(uploads.group(1)))


if __name__ == "__main__":
    harness.main()
