#!/usr/bin/env python3
"""Display throughput: a stream of BBS art through the real telnet server
into a real terminal (tmux at 80x25), Corvane against the stock `telnet`
client in the same run, and optionally a second Corvane binary.

    bench/display_bench.py --binary build-release/corvane [--megabytes 20]
                           [--other OLD_BINARY] [--runs 3] [--strace]

The art is the demo board's own pictures, repeated in varied colours until
it is the size asked for, with an end marker after it. The board program
is `cat` of that file; each client is timed from its start (so Corvane's
start-up and telnet negotiation count) until the marker is on the screen.
With --strace each client also runs under `strace -c -f` once, and its
system calls per MB are printed.

Figures are wall-clock seconds, best of --runs, and MB/s.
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


def run_client(argv, done_pattern, strace_out=None):
    if strace_out:
        argv = ["strace", "-c", "-f", "-o", strace_out] + argv
    with harness.Terminal(argv) as term:
        start = time.monotonic()
        deadline = start + 60
        while time.monotonic() < deadline:
            text = term.screen_text()
            if MARKER in text:
                return time.monotonic() - start
            time.sleep(0.02)
        raise RuntimeError("client did not finish: %s\n%s" % (" ".join(argv), term.screen_text()))


def strace_total(path):
    with open(path) as f:
        for line in f:
            if line.strip().endswith("total"):
                return int(line.split()[2])
    return 0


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
    try:
        art = os.path.join(work, "art.ans")
        size = make_art(art, args.megabytes) / (1024 * 1024)
        # telnetd may close the connection before the pty's last bytes are
        # out when the program ends at once: the board waits a moment.
        board = os.path.join(work, "board.sh")
        with open(board, "w") as f:
            f.write("#!/bin/sh\ncat '%s'\nsleep 2\n" % art)
        os.chmod(board, 0o755)
        serve = subprocess.Popen([sys.executable, harness.SERVE, "--port", "0", "--program",
                                  board], stdout=subprocess.PIPE, text=True)
        try:
            port = serve.stdout.readline().split()[1]
            clients = [("corvane", [private_copy(args.binary, work, "corvane"), "127.0.0.1", port],
                        r"Connection Closed")]
            if args.other:
                clients.append(("other", [private_copy(args.other, work, "other"), "127.0.0.1",
                                          port], r"Connection Closed"))
            clients.append(("telnet", [telnet, "127.0.0.1", port], r"Connection closed"))
            best = {name: None for name, _, _ in clients}
            for _ in range(args.runs):
                for name, argv, done in clients:
                    seconds = run_client(argv, done)
                    best[name] = seconds if best[name] is None else min(best[name], seconds)
            print("%.1f MB of art through telnetd into tmux 80x25, best of %d" % (size, args.runs))
            for name, _, _ in clients:
                print("  %-8s %6.2f s  %6.1f MB/s" % (name, best[name], size / best[name]))
            print("  corvane/telnet time ratio %.2f" % (best["corvane"] / best["telnet"]))
            if args.other:
                print("  corvane/other time ratio %.2f" % (best["corvane"] / best["other"]))
            if args.strace:
                for name, argv, done in clients:
                    out = os.path.join(work, name + ".strace")
                    run_client(argv, done, strace_out=out)
                    print("  %-8s %8.0f system calls per MB" % (name, strace_total(out) / size))
        finally:
            serve.terminate()
            serve.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
