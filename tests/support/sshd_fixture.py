#!/usr/bin/env python3
"""A private OpenSSH server for tests, with the demo board as its only program.

Everything lives in one temporary directory: a host key made for the run, an
authorized_keys file with a client key made for the run, the config, the pid
file and the log. The machine's own SSH setup is neither read nor changed.
sshd insists on its privilege separation directory /run/sshd; where that is
missing, sshd runs in a mount namespace of its own with a fresh /run, so the
machine's /run is left alone.

As a module:

    with SshServer(addresses=["127.0.0.1", "::1"]) as server:
        server.port, server.client_key, server.host_key ...

From a shell (for tests in other languages); "start" prints
KEY=VALUE lines and leaves the server running until "stop":

    sshd_fixture.py start --dir DIR [--address A]... [--port P]
                          [--passwords] [--new-host-key] [--board-args ARGS]
    sshd_fixture.py stop --dir DIR
"""

import argparse
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

SSHD = "/usr/sbin/sshd"
HERE = os.path.dirname(os.path.abspath(__file__))
BOARD = os.path.normpath(os.path.join(HERE, "..", "..", "tools", "demo_board", "board.py"))


def available():
    return os.path.exists(SSHD) and shutil.which("ssh-keygen") is not None


def free_port(addresses):
    """A port free on every address (tried a few times: the families differ)."""
    for _ in range(20):
        first = socket.socket(socket.AF_INET6 if ":" in addresses[0] else socket.AF_INET)
        first.bind((addresses[0], 0))
        port = first.getsockname()[1]
        others = []
        try:
            for address in addresses[1:]:
                other = socket.socket(socket.AF_INET6 if ":" in address else socket.AF_INET)
                others.append(other)
                other.bind((address, port))
            return port
        except OSError:
            continue
        finally:
            first.close()
            for other in others:
                other.close()
    raise RuntimeError("no port free on " + ", ".join(addresses))


def keygen(path, comment):
    for name in (path, path + ".pub"):
        if os.path.exists(name):
            os.remove(name)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", comment, "-f", path],
                   check=True, stdin=subprocess.DEVNULL)


def fingerprint(public_key_path):
    """The SHA256 fingerprint as ssh-keygen -l prints it."""
    out = subprocess.run(["ssh-keygen", "-lf", public_key_path], check=True,
                         capture_output=True, text=True).stdout
    return out.split()[1]


def listening(addresses, port):
    for address in addresses:
        family = socket.AF_INET6 if ":" in address else socket.AF_INET
        probe = socket.socket(family)
        probe.settimeout(0.2)
        try:
            probe.connect((address, port))
        except OSError:
            return False
        finally:
            probe.close()
    return True


class SshServer:
    def __init__(self, directory=None, addresses=("127.0.0.1",), port=None, passwords=False,
                 new_host_key=False, board_args="", command=None):
        self.owns_directory = directory is None
        self.directory = directory or tempfile.mkdtemp(prefix="corvane-sshd-")
        self.addresses = list(addresses)
        self.port = port or free_port(self.addresses)
        self.passwords = passwords
        self.board_args = board_args
        self.command = command  # the forced program instead of the demo board
        self.host_key = os.path.join(self.directory, "host_ed25519")
        self.client_dir = os.path.join(self.directory, "client")
        self.client_key = os.path.join(self.client_dir, "id_ed25519")
        self.process = None
        os.makedirs(self.client_dir, exist_ok=True)
        if new_host_key or not os.path.exists(self.host_key):
            keygen(self.host_key, "corvane-test-host")
        if not os.path.exists(self.client_key):
            keygen(self.client_key, "corvane-test-client")
        shutil.copyfile(self.client_key + ".pub", os.path.join(self.directory, "authorized_keys"))

    def known_hosts_line(self, address="127.0.0.1"):
        """This server's host key as a known_hosts line for address."""
        with open(self.host_key + ".pub") as key:
            kind, blob = key.read().split()[:2]
        return "[%s]:%d %s %s\n" % (address, self.port, kind, blob)

    def client_home(self, home, known=True):
        """Makes home/.ssh hold the client key (and, with known, this
        server's host key), for a program run with HOME=home."""
        ssh_dir = os.path.join(home, ".ssh")
        os.makedirs(ssh_dir, 0o700, exist_ok=True)
        for name in ("id_ed25519", "id_ed25519.pub"):
            shutil.copy(os.path.join(self.client_dir, name), ssh_dir)
        if known:
            with open(os.path.join(ssh_dir, "known_hosts"), "w") as f:
                f.write(self.known_hosts_line())
        return os.path.join(ssh_dir, "known_hosts")

    @property
    def host_fingerprint(self):
        return fingerprint(self.host_key + ".pub")

    def write_config(self):
        path = os.path.join(self.directory, "sshd_config")
        listen = ["ListenAddress %s:%d" % (("[%s]" % a) if ":" in a else a, self.port)
                  for a in self.addresses]
        command = self.command or "python3 %s %s" % (BOARD, self.board_args)
        lines = listen + [
            "HostKey " + self.host_key,
            "AuthorizedKeysFile " + os.path.join(self.directory, "authorized_keys"),
            "PidFile " + os.path.join(self.directory, "sshd.pid"),
            "UsePAM no",
            "StrictModes no",
            "PermitRootLogin yes",
            "PubkeyAuthentication yes",
            "PasswordAuthentication " + ("yes" if self.passwords else "no"),
            "KbdInteractiveAuthentication no",
            "PrintMotd no",
            "PrintLastLog no",
            "MaxAuthTries 6",
            "ForceCommand " + command.strip(),
        ]
        with open(path, "w") as config:
            config.write("\n".join(lines) + "\n")
        return path

    def start(self, timeout=10.0):
        config = self.write_config()
        log = open(os.path.join(self.directory, "sshd.log"), "ab")
        command = [SSHD, "-D", "-e", "-f", config]
        if not os.path.isdir("/run/sshd"):
            script = ('mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && exec "$@"')
            command = ["unshare", "--mount", "sh", "-c", script, "sh"] + command
        self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                        stderr=log, start_new_session=True)
        log.close()
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                raise RuntimeError("sshd ended at once; see " + log.name)
            if listening(self.addresses, self.port):
                return self
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("sshd did not start listening; see " + log.name)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process = None

    def __enter__(self):
        return self.start()

    def __exit__(self, *_):
        self.stop()
        if self.owns_directory:
            shutil.rmtree(self.directory, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("action", choices=["start", "stop"])
    parser.add_argument("--dir", required=True)
    parser.add_argument("--address", action="append")
    parser.add_argument("--port", type=int)
    parser.add_argument("--passwords", action="store_true")
    parser.add_argument("--new-host-key", action="store_true")
    parser.add_argument("--board-args", default="")
    args = parser.parse_args()
    pid_path = os.path.join(args.dir, "fixture.pid")
    if args.action == "stop":
        try:
            with open(pid_path) as pid_file:
                pid = int(pid_file.read())
            os.kill(pid, signal.SIGTERM)
            for _ in range(100):
                os.kill(pid, 0)
                time.sleep(0.05)
        except (OSError, ValueError):
            pass
        return 0
    if not available():
        print("SKIP=%s or ssh-keygen is missing" % SSHD)
        return 0
    os.makedirs(args.dir, exist_ok=True)
    server = SshServer(args.dir, args.address or ["127.0.0.1"], args.port, args.passwords,
                       args.new_host_key, args.board_args)
    server.start()
    with open(pid_path, "w") as pid_file:
        pid_file.write(str(server.process.pid))
    print("PORT=%d" % server.port)
    print("PID=%d" % server.process.pid)
    print("HOST_KEY=%s" % server.host_key)
    print("HOST_FINGERPRINT=%s" % server.host_fingerprint)
    print("CLIENT_DIR=%s" % server.client_dir)
    sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
