#!/usr/bin/env python3
"""ZMODEM speed as the caller waits for it: Corvane (the real binary in tmux
at 80x25) against lrzsz, both over the real telnet server on loopback, a
random file --megabytes large (100) downloaded from the board's `sz -b` and
uploaded to its `rz -b -y`, --runs times each way (5), each Corvane run
paired with an lrzsz run right after it.

    bench/zmodem_bench.py --binary build-release/corvane [--megabytes 100]
                          [--runs 5] [--ssh] [--small]

Time is what the user waits for, read from the board's own stamps on the
machine's monotonic clock. Download: from the board's sz start to sz's exit,
for Corvane and for lrzsz's `rz` alike. Upload: for Corvane from the moment
Enter is pressed at its "File To Upload" prompt (the file name already typed)
to the board's rz exit; for lrzsz from the moment `sz` starts, once the
board's rz has asked for a file, to the board's rz exit.

CPU time is user + system of the transfer's client side. Corvane: its own
process (all its threads, and any children it has waited for), read from
/proc/PID/stat right before the transfer starts and right after the board's
stamp says it ended, so in clock ticks (10 ms). lrzsz: the `rz` (download)
or `sz` (upload) that this script runs, its rusage at exit.

The script prints one row per run: time Corvane, time lrzsz, time ratio,
CPU Corvane, CPU lrzsz, CPU ratio (ratios are Corvane / lrzsz, lower is
better); then per direction whether the goals held (time at most lrzsz's,
CPU at most 0.7x lrzsz's) in how many runs, with the ratios' min / median /
max, and each column's min / median / max. Every transfer is checked: the
board's program must end with status 0 and the received file must equal
the source byte for byte.

lrzsz needs a telnet client: a small one in this script answers the
negotiation, asks for binary mode both ways, then copies bytes between the
connection and sz or rz, undoing and doing the IAC doubling: one thread each
way, blocking reads of up to 256 KB, a 1 MB pipe for the program's output,
and blocks with no telnet command in them undone by one C-level replace. Its
CPU is not counted as lrzsz's; the script prints it per transfer (when this
was written, 0.45-0.8 s per 100 MB either way, where lrzsz's rz took
0.75-0.95 s and its sz 1.3-1.7 s). It is still one more hop and one more
copy on lrzsz's path that Corvane's connection does not have, so it can only
make lrzsz look slower; on a loaded machine it competes for the cores.
Corvane's upload clock starts as `tmux send-keys` is run for the Enter key,
so the 10-15 ms that takes count against Corvane.

With --ssh each run also has Corvane do the same transfer over SSH (a
private sshd on 127.0.0.1 whose forced program is the same ZMODEM board,
timed the same way), and the script prints a second table: its time over
SSH against over telnet in the same run (goal: within 1.2x), and its CPU.

With --small it times the per-file costs instead, each way: a 1-byte file
and a batch of 200 one-byte files, --runs times each (3 unless given;
ranges and the ratio of the medians printed). Downloads are the board's sz
run time, which the board reports itself. Uploads count from the moment
the name is entered (Corvane) or sz starts (lrzsz) to the moment the board
holds every file whole.
"""

import argparse
import fcntl
import filecmp
import os
import random
import re
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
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
ZRINIT = b"\x18B01"  # the hex header by which rz asks for a file
CHUNK = 262144


def process_cpu(pid):
    """User + system seconds of a running process, its waited-for children
    included, from /proc (in clock ticks)."""
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rpartition(")")[2].split()
    # Fields 14-17 of the whole line: utime, stime, cutime, cstime.
    return sum(int(x) for x in fields[11:15]) / os.sysconf("SC_CLK_TCK")


def read_stamps(path, limit):
    """(start, end, status) from the board's --stamps file, once it is there."""
    deadline = time.monotonic() + limit
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise RuntimeError("the board did not say that its transfer ended")
        time.sleep(0.01)
    with open(path) as f:
        start, end, status = f.read().split()
    return float(start), float(end), int(status)


def check_copy(source, received, status, who):
    if status != 0:
        raise RuntimeError("%s: the board's program ended with status %d" % (who, status))
    if not os.path.exists(received) or not filecmp.cmp(source, received, shallow=False):
        raise RuntimeError("%s: %s is not a whole copy of the source" % (who, received))


class TelnetPipe:
    """A minimal telnet client that runs a local program (sz or rz) on the
    connection once the board has started (and, with ready, once the board
    has sent those bytes). Records when the program started (monotonic),
    its CPU time from its rusage, and the pipe's own CPU time."""

    def __init__(self, port, argv, cwd, ready=None):
        self.sock = socket.create_connection(("127.0.0.1", port))
        # telnetd marks a flush with urgent data: kept in line, the filter
        # drops its IAC DM instead of the program seeing half of it.
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_OOBINLINE, 1)
        self.argv, self.cwd, self.ready = argv, cwd, ready
        self.child = None
        self.pending = b""  # an IAC sequence cut at a read boundary
        self.text = b""
        self.binary = False  # binary mode asked for
        self.started = None  # when the program started (time.monotonic)
        self.cpu = None  # the program's user + system seconds
        self.own_cpu = None  # this pipe's thread's CPU seconds
        self.linger = False  # read on after the program ends, until the board hangs up
        self.until = None  # or until this returns true
        self.ended = False  # the program ended; the board's text is read on
        self.stopped = False  # the program was ended here
        self.stop_expected = False  # and that because until() held
        self.lock = threading.Lock()
        self.out_cpu = 0.0  # CPU time of the thread that sends the program's output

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
        iacs = data.count(b"\xff")
        if iacs == 0:
            return data
        if iacs == 2 * data.count(b"\xff\xff"):
            # Every IAC is one of a doubled pair (the scan pairs them left to
            # right as a telnet reader does): data only, undone in C.
            return data.replace(b"\xff\xff", b"\xff")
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

    def start_child(self):
        self.started = time.monotonic()
        self.child = subprocess.Popen(self.argv, cwd=self.cwd, stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                      bufsize=0)
        # sz writes a subpacket at a time; a larger pipe lets its output
        # gather while the copy waits on the socket, so it is read in fewer,
        # larger pieces.
        fcntl.fcntl(self.child.stdout.fileno(), fcntl.F_SETPIPE_SZ, 1 << 20)

    def reap_child(self):
        """Waits for the program, keeping its rusage (not through Popen,
        which would reap it and lose that)."""
        _, status, usage = os.wait4(self.child.pid, 0)
        with self.lock:
            self.child.returncode = os.waitstatus_to_exitcode(status)
            self.cpu = usage.ru_utime + usage.ru_stime
            self.ended = True

    def stop_child(self, expected=False):
        """Ends the program if it still runs; expected when its peer is
        known to be done and it only waits for what will not come."""
        with self.lock:
            if not self.ended and not self.stopped:
                self.stopped = True
                self.stop_expected = expected
                os.kill(self.child.pid, signal.SIGTERM)

    def send_output(self):
        """The program's output to the connection, IACs doubled, until it
        ends (a thread of its own: blocking reads cost least)."""
        own = time.thread_time()
        source = self.child.stdout.fileno()
        while True:
            data = os.read(source, CHUNK)
            if not data:
                break
            try:
                self.sock.sendall(data.replace(b"\xff", b"\xff\xff"))
            except OSError:
                break
        self.reap_child()
        self.out_cpu = time.thread_time() - own

    def run(self):
        """Copies until the program has ended and (with linger) the
        connection closed, or until until() holds (a program still running
        then is ended by SIGTERM: it waits for a peer that is gone)."""
        own = time.thread_time()
        while self.child is None:
            if self.until and self.until():
                self.sock.close()
                return
            if not select.select([self.sock], [], [], 0.5)[0]:
                continue
            data = self.sock.recv(CHUNK)
            if not data:
                self.sock.close()
                return
            self.text = (self.text + self.filter(data))[-65536:]
            if not self.binary and b"Zmodem board" in self.text:
                # Binary mode both ways, asked for after the board started
                # so that the server keeps it; the program starts once the
                # server has had time to agree.
                self.sock.sendall(bytes([IAC, DO, BINARY, IAC, WILL, BINARY]))
                time.sleep(0.2)
                self.binary = True
            if self.binary and (self.ready is None or self.ready in self.text):
                self.start_child()
        output = threading.Thread(target=self.send_output, daemon=True)
        output.start()
        while True:
            if self.until and self.until():
                self.stop_child(expected=True)
                break
            if self.ended and not (self.linger or self.until):
                break
            if not select.select([self.sock], [], [], 0.02)[0]:
                continue
            data = self.sock.recv(CHUNK)
            if not data:
                break
            data = self.filter(data)
            if self.linger or self.ended:
                self.text = (self.text + data)[-65536:]
            if data and not self.ended:
                try:
                    self.child.stdin.write(data)
                except BrokenPipeError:
                    pass
        self.stop_child()
        output.join()
        self.own_cpu = time.thread_time() - own + self.out_cpu
        self.sock.close()
        for pipe in (self.child.stdin, self.child.stdout):
            try:
                pipe.close()
            except BrokenPipeError:
                pass


class Transfer:
    """One measured transfer: seconds waited and the client's CPU seconds."""

    def __init__(self, seconds, cpu, pipe_cpu=None):
        self.seconds, self.cpu, self.pipe_cpu = seconds, cpu, pipe_cpu


def lrzsz_run(mode, source, work):
    """lrzsz's rz (download) or sz (upload) through the script's telnet
    pipe against the board's sz or rz."""
    target = tempfile.mkdtemp(dir=work)
    stamps = os.path.join(target, "stamps")
    if mode == "download":
        # rz runs from the board's first line on; sz starts a second later.
        board = ZmodemBoard(["send", "--wait=1", "--stamps=" + stamps, source])
        pipe = TelnetPipe(board.port, ["/usr/bin/rz", "-b", "-y"], target)
    else:
        inbox = os.path.join(target, "inbox")
        os.mkdir(inbox)
        board = ZmodemBoard(["receive", inbox, "--stamps=" + stamps])
        # Like a user who starts sz once the board's rz has asked for a file.
        pipe = TelnetPipe(board.port, ["/usr/bin/sz", "-b", source], work, ready=ZRINIT)
    # Connected until the board's program has ended: a hang-up before
    # would end the board with it. A download's rz is ended then: the
    # board's closing "OO" does not come through telnetd (a flush notice
    # comes instead as sz leaves), so rz would wait ten seconds for it.
    deadline = time.monotonic() + 600
    pipe.until = lambda: os.path.exists(stamps) or time.monotonic() > deadline
    try:
        pipe.run()
        start, end, status = read_stamps(stamps, 5)
    finally:
        board.stop()
    received = os.path.join(target if mode == "download" else inbox, os.path.basename(source))
    check_copy(source, received, status, "lrzsz " + mode)
    if pipe.child.returncode != 0 and not pipe.stop_expected:
        raise RuntimeError("lrzsz %s: %s ended with status %d"
                           % (mode, pipe.argv[0], pipe.child.returncode))
    begin = start if mode == "download" else pipe.started
    return Transfer(end - begin, pipe.cpu, pipe.own_cpu)


def corvane_run(mode, source, work, ssh=False):
    """One transfer by Corvane, through telnetd or (ssh) a private sshd
    running the same ZMODEM board."""
    target = tempfile.mkdtemp(dir=work)
    stamps = os.path.join(target, "stamps")
    if mode == "download":
        # The board starts sz once the go file is there: after Corvane's
        # CPU time has been read.
        go = os.path.join(target, "go")
        args = ["send", "--go=" + go, "--stamps=" + stamps, source]
        config = harness.config_text(target)
        received = os.path.join(target, os.path.basename(source))
    else:
        inbox = os.path.join(target, "inbox")
        os.mkdir(inbox)
        args = ["receive", inbox, "--stamps=" + stamps]
        config = None
        received = os.path.join(inbox, os.path.basename(source))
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
        if mode == "download":
            term.wait_for("Zmodem board", timeout=30)
            pid = corvane_pid(term)
            before = process_cpu(pid)
            open(go, "w").close()
            start, end, status = read_stamps(stamps, 600)
            after = process_cpu(pid)
            begin = start
        else:
            term.wait_for("File To Upload", timeout=30)
            term.send_text(source)
            pid = corvane_pid(term)
            before = process_cpu(pid)
            begin = time.monotonic()
            term.send_keys("Enter")
            start, end, status = read_stamps(stamps, 600)
            after = process_cpu(pid)
    finally:
        term.close()
        stop()
    check_copy(source, received, status, "Corvane " + mode + (" over SSH" if ssh else ""))
    return Transfer(end - begin, after - before)


def corvane_pid(term):
    pid = term.program_pid()
    with open("/proc/%d/comm" % pid) as f:
        if f.read().strip() != "corvane":
            raise RuntimeError("process %d in the terminal is not Corvane" % pid)
    return pid


def wait_whole(paths, limit):
    """When every path holds its full size (name -> size)."""
    deadline = time.monotonic() + limit
    while True:
        if all(os.path.exists(p) and os.path.getsize(p) >= n for p, n in paths.items()):
            return time.monotonic()
        if time.monotonic() > deadline:
            raise RuntimeError("files incomplete")
        time.sleep(0.002)


def board_took(text):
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
                started = time.monotonic()
                term.send_keys("Enter")
                return wait_whole(wanted, 120) - started
            finally:
                term.close()
        argv = (["/usr/bin/rz", "-b", "-y"] if mode == "download"
                else ["/usr/bin/sz", "-b"] + sources)
        pipe = TelnetPipe(board.port, argv, target if mode == "download" else work)
        pipe.linger = mode == "download"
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


def ratio(a, b):
    return a / b if b else float("inf")


def spread(values):
    return "%.2f/%.2f/%.2f" % (min(values), statistics.median(values), max(values))


def goal_line(mode, corvane, lrzsz):
    times = [ratio(c.seconds, l.seconds) for c, l in zip(corvane, lrzsz)]
    cpus = [ratio(c.cpu, l.cpu) for c, l in zip(corvane, lrzsz)]
    n = len(times)
    return ("  %s: time goal (<= lrzsz) met in %d/%d runs (ratio min/median/max %s),"
            " CPU goal (<= 0.7x) met in %d/%d runs (%s)"
            % (mode, sum(c.seconds <= l.seconds for c, l in zip(corvane, lrzsz)), n,
               spread(times), sum(c.cpu <= 0.7 * l.cpu for c, l in zip(corvane, lrzsz)), n,
               spread(cpus)))


def speed_main(args, work):
    source = os.path.join(work, "random.bin")
    with open(source, "wb") as f:
        rng = random.Random(11)
        for _ in range(args.megabytes):
            f.write(rng.randbytes(1024 * 1024))
    print("ZMODEM through telnetd on loopback, %d MB random file, %d runs each way"
          % (args.megabytes, args.runs))
    print("time: seconds the user waits; CPU: user + system seconds of the client side;"
          " ratio: Corvane / lrzsz")
    results = {}
    for mode in ("download", "upload"):
        print("  %-8s run   time Corvane  time lrzsz  ratio   CPU Corvane  CPU lrzsz  ratio"
              % mode)
        corvane, lrzsz, ssh = [], [], []
        for run in range(1, args.runs + 1):
            corvane.append(corvane_run(mode, source, work))
            lrzsz.append(lrzsz_run(mode, source, work))
            if args.ssh:
                ssh.append(corvane_run(mode, source, work, ssh=True))
            c, l = corvane[-1], lrzsz[-1]
            print("  %-8s %3d   %10.2f s  %8.2f s  %5.2f   %9.2f s  %7.2f s  %5.2f"
                  % ("", run, c.seconds, l.seconds, ratio(c.seconds, l.seconds), c.cpu, l.cpu,
                     ratio(c.cpu, l.cpu)), flush=True)
        results[mode] = corvane, lrzsz, ssh
    for mode in ("download", "upload"):
        corvane, lrzsz = results[mode][:2]
        print(goal_line(mode, corvane, lrzsz))
        print("    time Corvane %s s, lrzsz %s s; CPU Corvane %s s, lrzsz %s s (min/median/max)"
              % (spread([c.seconds for c in corvane]), spread([l.seconds for l in lrzsz]),
                 spread([c.cpu for c in corvane]), spread([l.cpu for l in lrzsz])))
    for mode in ("download", "upload"):
        pipe = [l.pipe_cpu for l in results[mode][1]]
        print("  %s: the script's telnet pipe for lrzsz used %s s CPU per transfer"
              " (min/median/max, not counted above)" % (mode, spread(pipe)))
    if not args.ssh:
        return
    print("Corvane over SSH against over telnet, same runs (time ratio: SSH / telnet)")
    print("  %-8s run   time SSH  time telnet  ratio   CPU SSH  CPU telnet" % "")
    for mode in ("download", "upload"):
        corvane, _, ssh = results[mode]
        for run, (s, t) in enumerate(zip(ssh, corvane), 1):
            print("  %-8s %3d   %6.2f s  %9.2f s  %5.2f   %5.2f s  %8.2f s"
                  % (mode if run == 1 else "", run, s.seconds, t.seconds,
                     ratio(s.seconds, t.seconds), s.cpu, t.cpu))
    for mode in ("download", "upload"):
        corvane, _, ssh = results[mode]
        ratios = [ratio(s.seconds, t.seconds) for s, t in zip(ssh, corvane)]
        print("  %s: SSH goal (<= 1.2x telnet) met in %d/%d runs (ratio min/median/max %s)"
              % (mode, sum(r <= 1.2 for r in ratios), len(ratios), spread(ratios)))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--megabytes", type=int, default=100)
    parser.add_argument("--ssh", action="store_true")
    parser.add_argument("--small", action="store_true")
    parser.add_argument("--runs", type=int, help="runs each way (5; with --small 3)")
    args = parser.parse_args()
    if args.runs is None:
        args.runs = 3 if args.small else 5
    harness._binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="corvane-zbench-")
    try:
        if args.small:
            small_main(args, work)
        else:
            speed_main(args, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
