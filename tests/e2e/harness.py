"""End-to-end harness: the real corvane binary in tmux at exactly 80x25,
calling the demo board behind a real telnet server on 127.0.0.1.

Everything started here is ended here, by its own PID or tmux socket.
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SERVE = os.path.join(ROOT, "tools", "demo_board", "serve.py")
BOARD = os.path.join(ROOT, "tools", "demo_board", "board.py")

_binary = None


def binary():
    """The corvane binary under test: --binary on the command line, else the
    CORVANE_BINARY environment variable, else build/corvane."""
    return _binary or os.environ.get("CORVANE_BINARY") or os.path.join(ROOT, "build", "corvane")


class BoardServer:
    """tools/demo_board/serve.py on a free loopback port."""

    def __init__(self, board_args=(), address="127.0.0.1"):
        command = [sys.executable, SERVE, "--port", "0", "--address", address]
        if board_args:
            program = " ".join([sys.executable, BOARD] + list(board_args))
            command += ["--program", program]
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        match = re.match(r"PORT (\d+)", line or "")
        if not match:
            self.stop()
            raise RuntimeError("demo board server did not start: %r" % line)
        self.port = int(match.group(1))

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stdout:
            self.process.stdout.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def config_text(download_path, macros=(), statusbar="on", vt100_keys="off", emulation="vt100"):
    """A corv.cfg with the default colours and the given values."""
    macro_lines = list(macros) + [""] * (10 - len(macros))
    lines = [download_path, "5", "9", "15", "13", "7", "1"] + macro_lines + \
        [statusbar, "on", "off", "off", vt100_keys, emulation, "", "----"]
    return "\r\n".join(lines) + "\r\n"


class Terminal:
    """A private tmux server with one 80x25 pane running a command.

    When the command is the corvane binary, it runs from a private copy in
    the terminal's own folder, so corv.cfg and corv.fon (kept beside the
    program when one of them is there) belong to this test alone. config is
    that corv.cfg's text: None writes the defaults, False writes none (a
    first start); files puts more files (name -> bytes) beside the program.
    XDG_CONFIG_HOME points into the terminal's folder too, so a first start
    never writes to the user's own ~/.config."""

    CONF = "set -g default-terminal tmux-256color\nset -sg escape-time 0\n" \
           "set -g status off\nset -g remain-on-exit on\n"

    def __init__(self, argv, cwd=None, env=None, config=None, as_other_user=False, files=None):
        self.dir = tempfile.mkdtemp(prefix="corvane-e2e-")
        self.downloads = os.path.join(self.dir, "downloads")
        os.mkdir(self.downloads)
        env = dict({"XDG_CONFIG_HOME": os.path.join(self.dir, "config")}, **(env or {}))
        argv = list(argv)
        if argv and argv[0] == binary():
            program_dir = os.path.join(self.dir, "program")
            os.mkdir(program_dir)
            program = os.path.join(program_dir, "corvane")
            shutil.copy2(argv[0], program)
            argv[0] = program
            self.config_path = os.path.join(program_dir, "corv.cfg")
            if config is False and "corv.fon" not in (files or {}) and \
                    "corv.cfg" not in (files or {}):
                # Nothing beside the program: a first start keeps its
                # files in the user's folder.
                self.config_path = os.path.join(env["XDG_CONFIG_HOME"], "corvane", "corv.cfg")
            if config is None:
                config = config_text(self.downloads)
            if config is not False:
                with open(self.config_path, "w", newline="") as f:
                    f.write(config)
            # Other files beside the program (a corv.fon), name -> bytes.
            for name, data in (files or {}).items():
                with open(os.path.join(program_dir, name), "wb") as f:
                    f.write(data)
            if as_other_user:
                # A program folder the program may not write to: as root the
                # program runs as nobody, otherwise the folder is read-only.
                os.chmod(self.dir, 0o755)
                if os.geteuid() == 0:
                    argv = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] + argv
                else:
                    os.chmod(program_dir, 0o555)
        self.socket = os.path.join(self.dir, "tmux.sock")
        conf = os.path.join(self.dir, "tmux.conf")
        with open(conf, "w") as f:
            f.write(self.CONF)
        # The shell records the exit status in a file: tmux does not report
        # it reliably for a pane that has already received keys.
        self.status_file = os.path.join(self.dir, "exit_status")
        # The shell then stays, so the terminal's modes after the program
        # ended can still be read from the live pane.
        command = "%s; echo $? > %s; exec sleep 600" % (" ".join(_shell_quote(a) for a in argv),
                                                        _shell_quote(self.status_file))
        # ncurses keeps its allocations until exit by design; leak reports
        # would only change the exit status the tests look at.
        full_env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        ASAN_OPTIONS="detect_leaks=0")
        if env:
            full_env.update(env)
        self._tmux("-f", conf, "new-session", "-d", "-x", "80", "-y", "25", command,
                   env=full_env, cwd=cwd or self.dir)

    def _tmux(self, *args, env=None, cwd=None, check=True):
        result = subprocess.run(["tmux", "-S", self.socket] + list(args), env=env, cwd=cwd,
                                capture_output=True, text=True)
        if check and result.returncode != 0:
            raise RuntimeError("tmux %s failed: %s" % (args[0], result.stderr))
        return result.stdout

    def resize(self, columns, rows):
        self._tmux("resize-window", "-t", "0", "-x", str(columns), "-y", str(rows))

    def send_keys(self, *keys):
        self._tmux("send-keys", "-t", "0", *keys)

    def send_text(self, text):
        self._tmux("send-keys", "-t", "0", "-l", text)

    def quit(self):
        """Alt-X and Yes in the quit box."""
        self.send_keys("M-x")
        self.wait_for(r"Would you Like to Quit Corvane")
        self.send_text("y")

    def raw_rows(self):
        """The pane rows exactly as captured, trailing blanks kept."""
        out = self._tmux("capture-pane", "-p", "-t", "0", "-N")
        return out.split("\n")[:-1] if out.endswith("\n") else out.split("\n")

    def title(self):
        return self._tmux("display-message", "-p", "-t", "0", "#{pane_title}").rstrip("\n")

    def rows(self):
        """The 25 pane rows as text, each padded to 80 characters."""
        out = self._tmux("capture-pane", "-p", "-t", "0", "-N")
        lines = out.split("\n")[:-1] if out.endswith("\n") else out.split("\n")
        lines += [""] * (25 - len(lines))
        return [line.ljust(80) for line in lines]

    def colored_rows(self):
        """The pane rows with their SGR sequences, as capture-pane -e shows them."""
        return self._tmux("capture-pane", "-p", "-e", "-t", "0", "-N").split("\n")[:25]

    def screen_text(self):
        return "\n".join(self.rows())

    def wait_for(self, pattern, timeout=15.0):
        """Waits until the screen matches a regular expression; returns the rows."""
        deadline = time.time() + timeout
        while True:
            rows = self.rows()
            if re.search(pattern, "\n".join(rows)):
                return rows
            if time.time() > deadline:
                raise AssertionError("timed out waiting for %r; screen:\n%s"
                                     % (pattern, "\n".join(rows)))
            time.sleep(0.05)

    def wait_gone(self, pattern, timeout=15.0):
        """Waits until the screen no longer matches; returns the rows."""
        deadline = time.time() + timeout
        while True:
            rows = self.rows()
            if not re.search(pattern, "\n".join(rows)):
                return rows
            if time.time() > deadline:
                raise AssertionError("timed out waiting for %r to go; screen:\n%s"
                                     % (pattern, "\n".join(rows)))
            time.sleep(0.05)

    def wait_still(self, timeout=15.0):
        """Waits until the screen, colours included, stays the same between
        two captures; returns its colored rows. An update the terminal has
        only partly drawn is never taken for the result."""
        deadline = time.time() + timeout
        previous = None
        while True:
            current = self.colored_rows()
            if current == previous:
                return current
            if time.time() > deadline:
                raise AssertionError("screen kept changing:\n" + self.screen_text())
            previous = current
            time.sleep(0.05)

    def pane_status(self):
        """(ended, exit status) of the program in the pane."""
        try:
            with open(self.status_file) as f:
                text = f.read().strip()
        except FileNotFoundError:
            return False, None
        return bool(text), int(text) if text else None

    def wait_exit(self, timeout=15.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            dead, status = self.pane_status()
            if dead:
                return status
            time.sleep(0.05)
        raise AssertionError("program did not end; screen:\n" + self.screen_text())

    def terminal_modes(self):
        """Modes of the pane's terminal: alternate screen, cursor visible,
        application cursor keys, keypad mode (each True or False)."""
        out = self._tmux("display-message", "-p", "-t", "0",
                         "#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}")
        return dict(zip(["alternate", "cursor", "cursor_keys", "keypad"],
                        [flag == "1" for flag in out.split()]))

    def program_pid(self):
        """PID of the program under test, the child of the pane's shell."""
        shell = self.pane_pid()
        out = subprocess.run(["pgrep", "-P", str(shell)], capture_output=True, text=True).stdout
        children = [int(pid) for pid in out.split()]
        return children[0] if children else shell

    def pane_pid(self):
        return int(self._tmux("display-message", "-p", "-t", "0", "#{pane_pid}").strip())

    def close(self):
        self._tmux("kill-server", check=False)
        for folder, _, _ in os.walk(self.dir):
            os.chmod(folder, 0o755)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def _shell_quote(text):
    if re.fullmatch(r"[A-Za-z0-9_./:=+-]+", text):
        return text
    return "'" + text.replace("'", "'\\''") + "'"


def main():
    """Runs a test module's unittest cases; takes --binary PATH first."""
    global _binary
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--binary")
    known, rest = parser.parse_known_args()
    _binary = known.binary and os.path.abspath(known.binary)
    if shutil.which("tmux") is None or not os.path.exists("/usr/sbin/telnetd"):
        print("tmux and /usr/sbin/telnetd are needed for the end-to-end tests", file=sys.stderr)
        sys.exit(1)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)
