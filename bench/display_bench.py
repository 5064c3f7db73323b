#!/usr/bin/env python3
"""Display throughput: a stream of BBS art through the real telnet server
into a real terminal (tmux at 80x25), Corvane against the stock `telnet`
client in the same run, and optionally a second Corvane binary.

    bench/display_bench.py --binary build-release/corvane [--megabytes 20]
                           [--other OLD_BINARY] [--runs 3] [--strace]

The art is the demo board's own pictures, repeated in varied colours until
it is the size asked for, with an end marker after it. The board program
is `cat` of that file. Each client is timed from its start until the marker
is on the screen, once with the art and once with the marker alone; the
display time is the difference, so neither client's start-up (Corvane's
settings and screen set-up, telnet negotiation, the tmux window) counts.
With --strace each client also runs the art under `strace -c -f` once, and
its system calls per MB are printed, in total and for the busiest calls.

Figures are wall-clock seconds, best of --runs each way, and MB/s.
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402

ART = os.path.join(ROOT, "tools", "demo_board", "art")
MARKER = "DISPLAY-BENCH-END"


def make_art(path, megabytes):
    pictures = []
    for name in sorted(os.listdir(ART)):
        with open(os.path.join(ART, name), "rb") as f:
            pictures.append(f.read())
    rng = random.Random(7)
    target = int(megabytes * 1024 * 1024)
    written = 0
    with open(path, "wb") as f:
        while written < target:
            # A colour change and a clear between pictures, so the stream is
            # not one picture repeated byte for byte.
            chunk = b"\x1b[%d;%d;%dm\x1b[2J\x1b[H" % (rng.choice((0, 1)), 30 + rng.randrange(8),
                                                      40 + rng.randrange(8))
            chunk += rng.choice(pictures)
            f.write(chunk)
            written += len(chunk)
        f.write(b"\x1b[0m\r\n" + MARKER.encode() + b"\r\n")
    return written


def private_copy(binary, work, name):
    """A copy of a Corvane binary in a folder of its own with a corv.cfg
    beside it, so no first-start editor waits for a key."""
    folder = os.path.join(work, name)
    os.mkdir(folder)
    program = os.path.join(folder, "corvane")
    shutil.copy2(binary, program)
    with open(os.path.join(folder, "corv.cfg"), "w", newline="") as f:
        f.write(harness.config_text(folder))
    return program


def run_client(argv):
    """Seconds from the client's start until the end marker is on screen."""
    with harness.Terminal(argv) as term:
        start = time.monotonic()
        deadline = start + 60
        while time.monotonic() < deadline:
            text = term.screen_text()
            if MARKER in text:
                return time.monotonic() - start
            time.sleep(0.02)
        raise RuntimeError("client did not finish: %s\n%s" % (" ".join(argv), term.screen_text()))


def strace_client(argv, out):
    """Runs a client under `strace -c -f` until it ends with the call."""
    with harness.Terminal(["strace", "-c", "-f", "-o", out] + argv):
        deadline = time.monotonic() + 120
        # strace writes its summary when the client ends.
        while not (os.path.exists(out) and "total" in open(out).read()):
            if time.monotonic() > deadline:
                raise RuntimeError("client did not end: %s" % " ".join(argv))
            time.sleep(0.1)


def strace_counts(path):
    """{system call: calls} from a `strace -c` summary, with "total"."""
    counts = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            # Rows are "%time seconds usecs/call calls [errors] name".
            if len(fields) >= 5 and fields[3].isdigit() and re.match(r"^[\d.]+$", fields[0]):
                counts[fields[-1]] = int(fields[3])
    return counts


def write_board(path, art):
    # telnetd may close the connection before the pty's last bytes are out
    # when the program ends at once: the board waits a moment.
    with open(path, "w") as f:
        f.write("#!/bin/sh\ncat '%s'\nsleep 2\n" % art)
    os.chmod(path, 0o755)


def serve(board):
    server = subprocess.Popen([sys.executable, harness.SERVE, "--port", "0", "--program", board],
                              stdout=subprocess.PIPE, text=True)
    return server, server.stdout.readline().split()[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--other", help="a second corvane binary to time beside the first")
    parser.add_argument("--megabytes", type=float, default=20)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--strace", action="store_true")
    args = parser.parse_args()
    subprocess.run([os.path.join(ROOT, "scripts", "deps.sh"), "inetutils-telnet", "strace"],
                   check=True)
    telnet = shutil.which("telnet")
    work = tempfile.mkdtemp(prefix="corvane-display-")
    servers = []
    try:
        art = os.path.join(work, "art.ans")
        size = make_art(art, args.megabytes) / (1024 * 1024)
        empty = os.path.join(work, "empty.ans")
        make_art(empty, 0)
        ports = {}
        for page, path in (("art", art), ("empty", empty)):
            write_board(os.path.join(work, page + ".sh"), path)
            server, ports[page] = serve(os.path.join(work, page + ".sh"))
            servers.append(server)

        programs = [("corvane", private_copy(args.binary, work, "corvane"))]
        if args.other:
            programs.append(("other", private_copy(args.other, work, "other")))
        programs.append(("telnet", telnet))
        best = {}
        for _ in range(args.runs):
            for name, program in programs:
                for page in ("art", "empty"):
                    seconds = run_client([program, "127.0.0.1", ports[page]])
                    key = (name, page)
                    best[key] = min(best.get(key, seconds), seconds)
        display = {name: best[(name, "art")] - best[(name, "empty")] for name, _ in programs}

        print("%.1f MB of art through telnetd into tmux 80x25, best of %d, start-up taken off"
              % (size, args.runs))
        for name, _ in programs:
            print("  %-8s %6.2f s display (%5.2f s start-up)  %6.1f MB/s"
                  % (name, display[name], best[(name, "empty")], size / display[name]))
        print("  telnet/corvane display time %.2fx" % (display["telnet"] / display["corvane"]))
        if args.other:
            print("  other/corvane display time %.2fx" % (display["other"] / display["corvane"]))
        if args.strace:
            for name, program in programs:
                out = os.path.join(work, name + ".strace")
                # Corvane ends with the call (-q), as telnet does.
                quit = ["-q"] if name != "telnet" else []
                strace_client([program, "127.0.0.1", ports["art"]] + quit, out)
                counts = strace_counts(out)
                busiest = sorted((c for c in counts.items() if c[0] != "total"),
                                 key=lambda c: -c[1])[:4]
                print("  %-8s %7.0f system calls per MB: %s" % (
                    name, counts.get("total", 0) / size,
                    ", ".join("%s %.0f" % (call, n / size) for call, n in busiest)))
    finally:
        for server in servers:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
