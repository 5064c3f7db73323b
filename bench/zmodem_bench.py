#!/usr/bin/env python3
"""ZMODEM throughput on loopback through the real telnet server: Corvane
(the real binary in tmux at 80x25) downloading from `sz -b` and uploading to
`rz -b -y`, against lrzsz talking to itself (sz to rz) over the same telnet
server in the same run. Prints MB/s of each data phase and the ratios.

    bench/zmodem_bench.py --binary build-release/corvane [--megabytes 100] [--ssh]

With --small it times the per-file costs instead, each way: a 1-byte file
and a batch of 200 one-byte files, --runs times each (ranges printed).
Uploads count from the moment the name is entered (Corvane) or sz starts
(lrzsz) to the moment the board holds every file whole; downloads are the
board's sz run time, which the board reports itself.

With --ssh Corvane also runs both directions over SSH (a private sshd on
127.0.0.1 whose forced program is the same ZMODEM board) and the script
prints its time over SSH against over telnet (goal: within 1.5x).

--per-file measures the fixed cost of each file instead: a 1-byte file and
a batch of 200 one-byte files downloaded from the board's `sz`, by Corvane
and by lrzsz's `rz`, timed on the board from sz's start to its exit (what
the board waits for), each run --runs times; prints the range of each.

The data phase is timed from the moment the receiving file first holds data
to the moment it holds all of it, so start-up, the file prompt and the end
of the batch are left out on both sides. lrzsz's side needs a telnet client:
a small one in this script answers the negotiation, asks for binary mode and
copies bytes between the connection and sz or rz, undoing and doing the IAC
doubling. Being Python, it costs lrzsz some speed; the figures say so.
"""

import argparse
import os
import random
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
from test_zmodem import ZmodemBoard  # noqa: E402

sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
import sshd_fixture  # noqa: E402

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, TTYPE = 0, 24


def wait_growth(path, size, limit):
    """Seconds from the first byte in path to size bytes."""
    deadline = time.time() + limit
    while not (os.path.exists(path) and os.path.getsize(path) > 0):
        if time.time() > deadline:
            raise RuntimeError("no data in %s" % path)
        time.sleep(0.002)
    start = time.time()
    while os.path.getsize(path) < size:
        if time.time() > deadline:
            raise RuntimeError("%s stopped at %d bytes" % (path, os.path.getsize(path)))
        time.sleep(0.002)
    return time.time() - start


class TelnetPipe:
    """A minimal telnet client that runs a local program (sz or rz) on the
    connection once the board has started."""

    def __init__(self, port, argv, cwd):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.argv, self.cwd = argv, cwd
        self.child = None
        self.pending = b""  # an IAC sequence cut at a read boundary
        self.text = b""
        self.started = None  # when the program started
        self.linger = False  # read on after the program ends, until the board hangs up
        self.ended = False  # the program ended; the board's text is read on

    def reply(self, command, option):
        if command == DO:
            answer = WILL if option in (BINARY, TTYPE) else WONT
        elif command == WILL:
            answer = DO if option == BINARY else DONT
        else:
            return
        self.sock.sendall(bytes([IAC, answer, option]))

    def filter(self, data):
        """Data bytes of a received block; answers commands on the way."""
        data = self.pending + data
        self.pending = b""
        if IAC not in data:
            return data
        out = bytearray()
        i = 0
        while i < len(data):
            j = data.find(b"\xff", i)
            if j < 0:
                out += data[i:]
                break
            out += data[i:j]
            if j + 1 >= len(data):
                self.pending = data[j:]
                break
            command = data[j + 1]
            if command == IAC:
                out.append(IAC)
                i = j + 2
            elif command in (DO, DONT, WILL, WONT):
                if j + 2 >= len(data):
                    self.pending = data[j:]
                    break
                self.reply(command, data[j + 2])
                i = j + 3
            elif command == SB:
                end = data.find(bytes([IAC, SE]), j)
                if end < 0:
                    self.pending = data[j:]
                    break
                if data[j + 2] == TTYPE:
                    self.sock.sendall(bytes([IAC, SB, TTYPE, 0]) + b"vt100" + bytes([IAC, SE]))
                i = end + 2
            else:
                i = j + 2
        return bytes(out)

    def run(self):
        """Copies until the program has ended and the connection closed."""
        while True:
            sources = [self.sock] + ([self.child.stdout] if self.child and not self.ended else [])
            ready, _, _ = select.select(sources, [], [], 0.5)
            if self.sock in ready:
                data = self.sock.recv(65536)
                if not data:
                    break
                data = self.filter(data)
                if self.child is None or self.linger or self.ended:
                    self.text = (self.text + data)[-65536:]
                if self.ended:
                    continue
                if self.child is None:
                    if b"Zmodem board" in self.text:
                        # Binary mode both ways, asked for after the board
                        # started so that the server keeps it; the program
                        # starts once the server has had time to agree.
                        self.sock.sendall(bytes([IAC, DO, BINARY, IAC, WILL, BINARY]))
                        time.sleep(0.2)
                        self.started = time.time()
                        self.child = subprocess.Popen(self.argv, cwd=self.cwd,
                                                      stdin=subprocess.PIPE,
                                                      stdout=subprocess.PIPE,
                                                      stderr=subprocess.DEVNULL, bufsize=0)
                elif data:
                    try:
                        self.child.stdin.write(data)
                    except BrokenPipeError:
                        pass
            if self.child and self.child.stdout in ready:
                data = os.read(self.child.stdout.fileno(), 65536)
                if not data:
                    self.child.wait()
                    if self.linger:
                        self.linger = False
                        self.ended = True
                        continue
                    break
                self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))
        self.sock.close()
        if self.child and self.child.poll() is None:
            self.child.kill()
            self.child.wait()


def lrzsz_run(mode, source, work):
    """lrzsz on both ends; mode 'download' is the board's sz to a local rz."""
    target = tempfile.mkdtemp(dir=work)
    name = os.path.basename(source)
    if mode == "download":
        board = ZmodemBoard(["send", "--wait=1", source])
        pipe = TelnetPipe(board.port, ["/usr/bin/rz", "-b", "-y"], target)
        got = os.path.join(target, name)
    else:
        board = ZmodemBoard(["receive", target, "--wait=1"])
        pipe = TelnetPipe(board.port, ["/usr/bin/sz", "-b", source], work)
        got = os.path.join(target, name)
    import threading
    thread = threading.Thread(target=pipe.run, daemon=True)
    thread.start()
    try:
        seconds = wait_growth(got, os.path.getsize(source), 600)
    finally:
        thread.join(30)
        board.stop()
    return seconds


def corvane_run(mode, source, work, ssh=False):
    """One transfer by Corvane, through telnetd or (ssh) a private sshd
    running the same ZMODEM board; returns the data phase in seconds."""
    target = tempfile.mkdtemp(dir=work)
    name = os.path.basename(source)
    args = ["send", "--wait=1", source] if mode == "download" else ["receive", target]
    config = harness.config_text(target) if mode == "download" else None
    if ssh:
        board_program = os.path.join(ROOT, "tools", "demo_board", "zmodem_board.py")
        server = sshd_fixture.SshServer(command=" ".join([sys.executable, board_program] + args))
        server.start()
        stop = server.__exit__
        home = tempfile.mkdtemp(dir=work)
        server.client_home(home)
        term = harness.Terminal([harness.binary(), "ssh://root@127.0.0.1:%d" % server.port],
                                config=config, env={"HOME": home, "SSH_AUTH_SOCK": ""})
    else:
        board = ZmodemBoard(args)
        stop = board.stop
        term = harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)], config=config)
    try:
        if mode == "upload":
            term.wait_for("File To Upload", timeout=30)
            term.send_text(source)
            term.send_keys("Enter")
        seconds = wait_growth(os.path.join(target, name), os.path.getsize(source), 600)
        # The board's last line may go by inside the end of the batch.
        term.wait_for(r"Board: do.e|Connection Closed", timeout=60)
    finally:
        term.close()
        stop()
    return seconds


def wait_whole(paths, limit):
    """When every path holds its full size (name -> size)."""
    deadline = time.time() + limit
    while True:
        if all(os.path.exists(p) and os.path.getsize(p) >= n for p, n in paths.items()):
            return time.time()
        if time.time() > deadline:
            raise RuntimeError("files incomplete")
        time.sleep(0.002)


def board_took(text):
    import re
    match = re.search(r"Board: took ([\d.]+) s", text)
    if not match:
        raise RuntimeError("the board did not report its time")
    return float(match.group(1))


def small_run(client, mode, sources, work):
    """Seconds for one small transfer of sources (see --small)."""
    target = tempfile.mkdtemp(dir=work)
    wanted = {os.path.join(target, os.path.basename(p)): os.path.getsize(p) for p in sources}
    if mode == "download":
        board = ZmodemBoard(["send", "--time", "--wait=1"] + sources)
    else:
        board = ZmodemBoard(["receive", target] + (["--wait=1"] if client == "lrzsz" else []))
    try:
        if client == "corvane":
            config = harness.config_text(target) if mode == "download" else None
            term = harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)],
                                    config=config)
            try:
                if mode == "download":
                    rows = term.wait_for(r"Board: took [\d.]+ s", timeout=120)
                    return board_took("\n".join(rows))
                term.wait_for("File To Upload", timeout=30)
                line = sources[0] if len(sources) == 1 else os.path.join(
                    os.path.dirname(sources[0]), "*")
                term.send_text(line)
                started = time.time()
                term.send_keys("Enter")
                return wait_whole(wanted, 120) - started
            finally:
                term.close()
        argv = (["/usr/bin/rz", "-b", "-y"] if mode == "download"
                else ["/usr/bin/sz", "-b"] + sources)
        pipe = TelnetPipe(board.port, argv, target if mode == "download" else work)
        pipe.linger = mode == "download"
        import threading
        thread = threading.Thread(target=pipe.run, daemon=True)
        thread.start()
        if mode == "download":
            thread.join(120)
            return board_took(pipe.text.decode("latin-1"))
        done = wait_whole(wanted, 120)
        while pipe.started is None:
            time.sleep(0.001)
        thread.join(30)
        return done - pipe.started
    finally:
        board.stop()


def small_main(args, work):
    one = os.path.join(work, "one", "one.bin")
    os.makedirs(os.path.dirname(one))
    with open(one, "wb") as f:
        f.write(b"x")
    many = os.path.join(work, "many")
    os.makedirs(many)
    batch = []
    for i in range(200):
        batch.append(os.path.join(many, "f%03d.bin" % i))
        with open(batch[-1], "wb") as f:
            f.write(bytes([65 + i % 26]))
    print("ZMODEM per-file costs through telnetd on loopback (seconds, %d runs: min-max)"
          % args.runs)
    for label, sources in (("1-byte file", [one]), ("200 one-byte files", batch)):
        for mode in ("upload", "download"):
            times = {}
            for client in ("corvane", "lrzsz"):
                times[client] = [small_run(client, mode, sources, work) for _ in range(args.runs)]
            c, l = times["corvane"], times["lrzsz"]
            print("  %-19s %-8s  corvane %.3f-%.3f   lrzsz %.3f-%.3f   ratio (median) %.2f"
                  % (label, mode, min(c), max(c), min(l), max(l),
                     sorted(c)[len(c) // 2] / sorted(l)[len(l) // 2]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--ssh", action="store_true")
    parser.add_argument("--small", action="store_true")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    harness._binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="corvane-zbench-")
    if args.small:
        try:
            small_main(args, work)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        return
    try:
        source = os.path.join(work, "random.bin")
        size = args.megabytes * 1024 * 1024
        with open(source, "wb") as f:
            rng = random.Random(11)
            for _ in range(args.megabytes):
                f.write(rng.randbytes(1024 * 1024))
        megabytes = size / 1e6
        results = {}
        for mode in ("download", "upload"):
            results[("corvane", mode)] = megabytes / corvane_run(mode, source, work)
            results[("lrzsz", mode)] = megabytes / lrzsz_run(mode, source, work)
        print("ZMODEM through telnetd on loopback, %d MB random file (MB/s, data phase)"
              % args.megabytes)
        for mode in ("download", "upload"):
            c, l = results[("corvane", mode)], results[("lrzsz", mode)]
            print("  %-8s  corvane %7.1f   lrzsz %7.1f   ratio %.2f" % (mode, c, l, c / l))
        if args.ssh:
            print("Corvane over SSH against over telnet (MB/s, time ratio ssh/telnet)")
            for mode in ("download", "upload"):
                ssh = megabytes / corvane_run(mode, source, work, ssh=True)
                telnet = results[("corvane", mode)]
                print("  %-8s  ssh %7.1f   telnet %7.1f   time ratio %.2f"
                      % (mode, ssh, telnet, telnet / ssh))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
