"""Terminal mode in the real program at 80x25 against the demo board behind
telnetd: status bar and clock, title, the Alt-key commands and their boxes,
macros, the shell, the end of a session and the first start."""

import os
import re
import stat
import time
import unittest

import harness

CLOCK = r"(?: \[[1-9]|\[1[0-2]):[0-5]\d [AP]m\]"


class TerminalModeTest(unittest.TestCase):
    def start(self, config=None, env=None):
        self.server = harness.BoardServer()
        self.addCleanup(self.server.stop)
        term = harness.Terminal([harness.binary(), "127.0.0.1", str(self.server.port)],
                                config=config, env=env)
        self.addCleanup(term.close)
        return term

    def cursor(self, term):
        out = term._tmux("display-message", "-p", "-t", "0", "#{cursor_x} #{cursor_y}")
        column, row = out.split()
        return int(column) + 1, int(row) + 1

    def test_status_bar_clock_and_title_while_connected_and_after(self):
        term = self.start()
        rows = term.wait_for(r"Your choice:")
        bar = rows[0]
        self.assertEqual(bar[1:14], "Alt-Z - Help!")
        self.assertEqual(bar[23:43], "ANSi/VT100 Emulation")
        self.assertEqual(bar[49:58], "Connected")
        self.assertRegex(bar[69:79], "^" + CLOCK + "$")
        # Magenta bar, light blue hint, white clock.
        coloured = term.colored_rows()[0]
        self.assertIn("Alt-Z - Help!", coloured)
        self.assertEqual(term.title(), "Cv[127.0.0.1]")

        term.send_keys("M-h")
        term.wait_for(r"Would you Like to Disconnect")
        term.send_text("y")
        rows = term.wait_for(r"Connection Closed to 127\.0\.0\.1/%d @ (1[0-2]|[1-9]):[0-5]\d [ap]m"
                             % self.server.port)
        self.assertEqual(rows[0][49:58], " " * 9)
        self.assertEqual(term.title(), "Corvane!")
        self.assertFalse(term.pane_status()[0])

    def test_help_pages_flip_with_space_and_close_on_another_key(self):
        term = self.start()
        before = term.wait_for(r"Your choice:")
        term.send_keys("M-z")
        term.wait_for(r"Dialing Directory")
        term.send_keys("Space")
        term.wait_for(r"View & Edit F-Key macros")
        term.send_keys("Space")
        term.wait_for(r"Dialing Directory")
        term.send_keys("Escape")
        after = term.wait_gone(r"Dialing Directory")
        self.assertEqual(after[1:], before[1:])

    def test_keys_without_a_character_change_no_setting_in_the_editor(self):
        term = self.start()
        term.wait_for(r"Your choice:")

        def edit(*keys):
            term.send_keys("M-c")
            term.wait_for(r"Press <ESC> to Quit & Save changes!")
            for key in keys:
                term.send_keys(key)
            term.send_keys("Escape")
            term.wait_gone(r"configurator")
            with open(term.config_path, "rb") as f:
                return f.read()

        # The file as the editor writes it untouched, then after the keys
        # whose scan codes are the codes of its letters (Up H, Ins R, Del S,
        # F8 B, F10 D, PgDn Q) and others: the same bytes.
        unchanged = edit()
        self.assertEqual(edit("Up", "IC", "DC", "F8", "F10", "NPage", "Home", "End", "Left",
                              "Right", "Down", "PPage", "F1", "F5", "M-r", "M-h"), unchanged)
        self.assertEqual(edit("b", "B"), unchanged)  # a letter twice: back as it was
        self.assertNotEqual(edit("b"), unchanged)

    def test_quit_box_no_keeps_running_yes_ends_with_zero(self):
        term = self.start()
        before = term.wait_for(r"Your choice:")
        term.send_keys("M-x")
        term.wait_for(r"Would you Like to Quit Corvane")
        term.send_text("n")
        after = term.wait_gone(r"Would you Like to Quit")
        self.assertEqual(after[1:], before[1:])
        self.assertFalse(term.pane_status()[0])
        term.send_keys("M-x")
        term.wait_for(r"Would you Like to Quit Corvane")
        term.send_keys("Enter")  # Yes is preselected
        self.assertEqual(term.wait_exit(), 0)

    def test_f1_sends_its_expanded_macro(self):
        config = harness.config_text("/tmp", macros=["hello^Mworld"])
        term = self.start(config=config)
        term.wait_for(r"Your choice:")
        term.send_text("k")
        term.wait_for(r"Key report")
        term.send_keys("F1")
        # telnetd hands a lone CR on as CR NUL's CR; the bytes are the macro's.
        term.wait_for(r"KEYS: 68 65 6c 6c 6f 0d (00 )?77 6f 72 6c 64")

    def test_echo_and_doorway_notices(self):
        term = self.start()
        before = term.wait_for(r"Your choice:")
        term.send_keys("M-e")
        rows = term.wait_for(r"local echo is (on|off)")
        notice = next(row for row in rows if "local echo is" in row)
        # Box from window column 27 of the terminal window's row 13.
        self.assertEqual(rows.index(notice), 13)
        self.assertEqual(notice[26], "│")
        term.wait_gone(r"local echo is")
        term.send_keys("M-=")
        term.wait_for(r"doorway mode is on")
        after = term.wait_gone(r"doorway mode is")
        self.assertEqual(after[1:], before[1:])
        # In doorway mode Alt-X goes to the board instead of asking.
        term.send_keys("M-x")
        term.send_keys("M-=")
        term.wait_for(r"doorway mode is off")
        self.assertNotIn("Would you Like to Quit", term.screen_text())

    def test_alt_t_keeps_the_cursor_on_its_screen_row(self):
        term = self.start()
        term.wait_for(r"Your choice:")
        column, row = self.cursor(term)
        term.send_keys("M-t")
        term.wait_gone(r"Alt-Z - Help!")
        self.assertEqual(self.cursor(term), (column, row))
        term.send_keys("M-t")
        term.wait_for(r"Alt-Z - Help!")
        self.assertEqual(self.cursor(term), (column, row))

    def test_alt_t_tells_the_board_its_new_size_and_keeps_connected(self):
        # telnetd asked for the window size: each Alt-T tells it the new
        # one, which the board's pty then has.
        term = self.start()
        term.wait_for(r"Your choice:")
        for rows, bar in [(25, False), (24, True)]:
            term.send_keys("M-t")
            if bar:
                term.wait_for(r"Alt-Z - Help!")
            else:
                term.wait_gone(r"Alt-Z - Help!")
            term.send_text("e")
            shown = term.wait_for(r"TERM=vt100 ROWS=%d COLS=80" % rows)
            if bar:
                self.assertEqual(shown[0][49:58], "Connected")

    def test_alt_j_runs_a_shell_and_comes_back_to_the_same_screen(self):
        term = self.start(env={"SHELL": "/bin/sh", "ENV": "", "PS1": "shell$ "})
        before = term.wait_for(r"Your choice:")
        term.send_keys("M-j")
        term.wait_for(r"Corvane! Command Prompt")
        term.wait_for(r"shell\$ ")
        term.send_text("echo from-the-shell")
        term.send_keys("Enter")
        term.wait_for(r"\nfrom-the-shell", timeout=10)
        term.send_text("exit")
        term.send_keys("Enter")
        after = term.wait_gone(r"shell\$")
        after = term.wait_for(r"Your choice:")
        self.assertEqual(after[1:], before[1:])
        # Raw input again: keys reach the board.
        term.send_text("e")
        term.wait_for(r"TERM=vt100")


    def test_a_terminal_that_goes_away_during_the_shell_ends_the_program(self):
        # The shell has the terminal's foreground, so the hang-up signal goes
        # to it alone; the program must still notice and end, not spin.
        term = self.start(env={"SHELL": "/bin/sh", "ENV": "", "PS1": "shell$ "})
        term.wait_for(r"Your choice:")
        pid = term.program_pid()
        term.send_keys("M-j")
        term.wait_for(r"shell\$ ")
        term._tmux("kill-server", check=False)
        deadline = time.monotonic() + 10
        while os.path.exists("/proc/%d" % pid) and time.monotonic() < deadline:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    break
            time.sleep(0.1)
        alive = os.path.exists("/proc/%d" % pid)
        if alive:
            with open("/proc/%d/stat" % pid) as f:
                alive = f.read().rsplit(")", 1)[1].split()[0] != "Z"
        if alive:
            os.kill(pid, 9)
        self.assertFalse(alive, "the program outlived its terminal")


class FirstStartTest(unittest.TestCase):
    def test_editor_appears_and_esc_writes_the_file(self):
        with harness.BoardServer() as server, \
                harness.Terminal([harness.binary(), "127.0.0.1", str(server.port)],
                                 config=False) as term:
            term.wait_for(r"configurator")
            term.wait_for(r"Press <ESC> to Quit & Save changes!")
            self.assertFalse(os.path.exists(term.config_path))
            term.send_keys("Escape")
            term.wait_for(r"Your choice:")
            with open(term.config_path, "rb") as f:
                lines = f.read().split(b"\r\n")
            self.assertEqual(len(lines), 40)  # 39 lines, each ended
            self.assertEqual(lines[0], os.path.expanduser("~/Downloads").encode())
            self.assertEqual(lines[17:23], [b"on", b"on", b"off", b"off", b"off", b"vt100"])
            self.assertEqual(stat.S_IMODE(os.stat(term.config_path).st_mode), 0o600)
            # Nothing was beside the program, so the files went to the
            # user's folder, made private, and none to the program's folder.
            folder = os.path.dirname(term.config_path)
            self.assertEqual(folder, os.path.join(term.dir, "config", "corvane"))
            self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
            self.assertEqual(stat.S_IMODE(os.stat(os.path.join(folder, "corv.fon")).st_mode),
                             0o600)
            self.assertEqual(os.listdir(os.path.join(term.dir, "program")), ["corvane"])

    @unittest.skipUnless(hasattr(os, "geteuid"), "needs POSIX users")
    def test_unwritable_directory_shows_the_editor_then_reports_and_exits_2(self):
        with harness.BoardServer() as server:
            term = harness.Terminal([harness.binary(), "127.0.0.1", str(server.port)],
                                    config=False, as_other_user=True,
                                    env={"XDG_CONFIG_HOME": "/proc/corvane-cannot-be-here",
                                         "HOME": "/proc/corvane-cannot-be-here"})
            with term:
                term.wait_for(r"configurator")
                term.send_keys("Escape")
                self.assertEqual(term.wait_exit(), 2)
                self.assertEqual(term.terminal_modes()["alternate"], False)
                self.assertRegex(term.screen_text(), r"corvane: .*corv\.cfg: ")


if __name__ == "__main__":
    harness.main()
