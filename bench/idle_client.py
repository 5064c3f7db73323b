#!/usr/bin/env python3
"""CPU share and peak memory of the connected, idle client.

Starts the demo board behind the real telnet server, runs the real corvane in
tmux at 80x25 connected to it, waits until the greeting has been shown, then
reads the process's CPU time over a quiet interval and its peak RSS.

    python3 bench/idle_client.py [--binary build/corvane] [--seconds 10] [--ssh]

With --ssh the board is reached through a private OpenSSH server on
127.0.0.1 instead (its host key already known, the test's client key in a
HOME of its own). Targets: at most 1 % of one core; at most 8 MB peak RSS
over telnet, 12 MB over SSH (libssh and its crypto).
"""

import argparse
import contextlib
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
import harness  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "support"))
import sshd_fixture  # noqa: E402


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


@contextlib.contextmanager
def telnet_target():
    with harness.BoardServer() as server:
        yield ["127.0.0.1", str(server.port)], None


@contextlib.contextmanager
def ssh_target():
    home = tempfile.mkdtemp(prefix="corvane-home-")
    try:
        with sshd_fixture.SshServer() as server:
            server.client_home(home)
            yield ["ssh://root@127.0.0.1:%d" % server.port], {"HOME": home, "SSH_AUTH_SOCK": ""}
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", default=os.path.join(harness.ROOT, "build", "corvane"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--ssh", action="store_true")
    args = parser.parse_args()
    harness._binary = os.path.abspath(args.binary)
    target = ssh_target() if args.ssh else telnet_target()
    with target as (argv, env), \
            harness.Terminal([harness._binary] + argv, env=env) as term:
        term.wait_for(r"Your choice:", timeout=30)
        time.sleep(2.0)  # let the greeting and negotiation settle
        pid = term.program_pid()
        start_cpu, start = cpu_seconds(pid), time.monotonic()
        time.sleep(args.seconds)
        used, elapsed = cpu_seconds(pid) - start_cpu, time.monotonic() - start
        share = 100.0 * used / elapsed
        rss = peak_rss_kb(pid)
        limit = 12 if args.ssh else 8
        print("%s idle CPU: %.2f %% of one core over %.1f s (target <= 1 %%)"
              % ("ssh" if args.ssh else "telnet", share, elapsed))
        print("peak RSS: %.1f MB (target <= %d MB)" % (rss / 1024.0, limit))


if __name__ == "__main__":
    main()
