#!/usr/bin/env python3
"""What a session capture costs the display: the display benchmark's art
through the real telnet server into tmux at 80x25, Corvane timed with a
capture running and without one, in alternating runs.

    bench/capture_display_bench.py --binary build-bench/corvane [--megabytes 20] [--runs 3]

The board waits a few seconds before it sends the art, so the capture can
be started (Alt-W, and a key that is bound to nothing to close its notice)
before the first byte arrives; the runs without a capture wait the same.
Figures are the seconds from the first byte's due time until the end
marker shows, best of --runs, and the capture's share of that time.
"""

import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import display_bench  # noqa: E402
from display_bench import harness  # noqa: E402

PAUSE = 3.0


def run(program, port, capture):
    with harness.Terminal([program, "127.0.0.1", port]) as term:
        start = time.monotonic()
        term.wait_for(r"Connected")
        if capture:
            term.send_keys("M-w")
            term.wait_for(r"Capturing to")
            term.send_keys("M-k")
            term.wait_gone(r"Capturing to")
        if time.monotonic() - start > PAUSE:
            raise RuntimeError("the capture started after the art began")
        deadline = start + 120
        while time.monotonic() < deadline:
            if display_bench.MARKER in term.screen_text():
                return time.monotonic() - start - PAUSE
            time.sleep(0.02)
        raise RuntimeError("no end marker:\n" + term.screen_text())


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--megabytes", type=float, default=20)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="corvane-capture-display-")
    try:
        art = os.path.join(work, "art.ans")
        size = display_bench.make_art(art, args.megabytes) / (1024 * 1024)
        board = os.path.join(work, "board.sh")
        with open(board, "w") as f:
            f.write("#!/bin/sh\nsleep %s\ncat '%s'\nsleep 2\n" % (PAUSE, art))
        os.chmod(board, 0o755)
        program = display_bench.private_copy(args.binary, work, "corvane")
        serve = subprocess.Popen([sys.executable, harness.SERVE, "--port", "0", "--program",
                                  board], stdout=subprocess.PIPE, text=True)
        try:
            port = serve.stdout.readline().split()[1]
            best = {False: None, True: None}
            for _ in range(args.runs):
                for capture in (False, True):
                    seconds = run(program, port, capture)
                    best[capture] = seconds if best[capture] is None else min(best[capture],
                                                                              seconds)
            captured = glob.glob(os.path.join(os.path.dirname(program), "127.0.0.1-*.ans"))
            kept = sum(os.path.getsize(p) for p in captured)
            print("%.1f MB of art through telnetd into tmux 80x25, best of %d" % (size, args.runs))
            print("  without capture %6.2f s" % best[False])
            print("  with capture    %6.2f s  (%.1f MB captured in all runs)"
                  % (best[True], kept / (1024 * 1024)))
            print("  capture's share %+.1f %%" % (100.0 * (best[True] / best[False] - 1)))
        finally:
            serve.terminate()
            serve.wait()
            serve.stdout.close()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
