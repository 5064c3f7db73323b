"""A terminal smaller than 80x25, a resize, and a locale without UTF-8."""

import unittest

import harness

NOTICE = "Corvane needs a terminal of at least 80x25"


class TerminalSizeTest(unittest.TestCase):
    def setUp(self):
        self.server = harness.BoardServer()
        self.addCleanup(self.server.stop)

    def start(self, env=None):
        term = harness.Terminal([harness.binary(), "127.0.0.1", str(self.server.port)], env=env)
        self.addCleanup(term.close)
        term.wait_for(r"Your choice:")
        return term

    def test_smaller_terminal_shows_what_fits_and_a_resize_redraws(self):
        term = self.start()
        term.resize(60, 20)
        rows = term.wait_for(NOTICE[:50])
        self.assertEqual(len(rows[:20]), 20)
        self.assertIn("Welcome to the Corvane", "\n".join(rows[:19]))
        term.resize(80, 25)
        rows = term.wait_gone(NOTICE[:30])
        self.assertIn("Welcome to the Corvane demo board", "\n".join(rows))
        term.send_text("e")  # still connected and answering keys
        term.wait_for(r"TERM=vt100 ROWS=24 COLS=80")

    def test_ascii_look_alikes_without_a_utf8_locale(self):
        term = self.start(env={"LANG": "C", "LC_ALL": "C"})
        text = term.screen_text()
        self.assertIn("Welcome to the Corvane demo board", text)
        self.assertNotRegex(text, r"[╔═║░▒▓█]")
        self.assertRegex(text, r"[+=|#-]{10}")


if __name__ == "__main__":
    harness.main()
