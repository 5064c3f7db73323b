#!/usr/bin/env python3
"""CPU share and peak memory of the connected, idle client.

Starts the demo board behind the real telnet server, runs the real corvane in
tmux at 80x25 connected to it, waits until the greeting has been shown, then
reads the process's CPU time over a quiet interval and its peak RSS.

    python3 bench/idle_client.py [--binary build/corvane] [--seconds 10]

Targets: at most 1 % of one core, at most 8 MB peak RSS.
"""

import argparse
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / ticks


def peak_rss_kb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return -1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(harness.ROOT, "build", "corvane"))
    parser.add_argument("--seconds", type=float, default=10.0)
    args = parser.parse_args()
    with harness.BoardServer() as server, \
            harness.Terminal([os.path.abspath(args.binary), "127.0.0.1", str(server.port)]) as term:
        term.wait_for(r"Connected")
        time.sleep(2.0)  # let the greeting and negotiation settle
        pid = term.program_pid()
        start_cpu, start = cpu_seconds(pid), time.monotonic()
        time.sleep(args.seconds)
        used, elapsed = cpu_seconds(pid) - start_cpu, time.monotonic() - start
        share = 100.0 * used / elapsed
        rss = peak_rss_kb(pid)
        print("idle CPU: %.2f %% of one core over %.1f s (target <= 1 %%)" % (share, elapsed))
        print("peak RSS: %.1f MB (target <= 8 MB)" % (rss / 1024.0))


if __name__ == "__main__":
    main()
