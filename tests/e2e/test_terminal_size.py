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

    def test_smaller_terminal_shows_the_notice_alone_and_a_resize_redraws(self):
        term = self.start()
        for columns, rows_count in [(60, 20), (30, 10)]:
            term.resize(columns, rows_count)
            # The notice, broken to fit, is all there is on the screen.
            rows = term.wait_for(r"at\s+least\s+80x25")
            text = " ".join(" ".join(rows).split())
            self.assertEqual(text, NOTICE)
        term.resize(80, 25)
        term.wait_gone(NOTICE[:30])
        # (The cleared screen may be caught before the redraw lands.)
        term.wait_for("Welcome to the Corvane demo board")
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
