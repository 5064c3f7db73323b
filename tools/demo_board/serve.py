#!/usr/bin/env python3
"""Telnet server for tests and demos: the demo board behind a real telnetd.

Listens on 127.0.0.1 only. For every connection it forks and runs
/usr/sbin/telnetd with the connection as its stdin/stdout/stderr, the way
inetd would, telling it to run a program (the board by default) instead of
login. Prints "PORT <n>" once it is listening, so a caller can use --port 0
and read the port it got.

    serve.py --port 2323
    serve.py --port 2323 --next-free   (2323, or the next free port above it)
    serve.py --port 0 --program "/usr/bin/python3 /path/board.py --then EG"

telnetd splits the program text on blanks, so no path in it may contain one.
SIGTERM (or Ctrl-C) ends the server and the telnetd processes it started.
"""

import argparse
import errno
import os
import selectors
import signal
import socket
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_PROGRAM = "%s %s" % (os.path.abspath(sys.executable), os.path.join(HERE, "board.py"))


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=2323,
                        help="TCP port on 127.0.0.1 (0 picks a free one; default 2323)")
    parser.add_argument("--next-free", action="store_true",
                        help="when the port is taken, listen on the next free one above it")
    parser.add_argument("--address", default="127.0.0.1",
                        help="loopback address to listen on: 127.0.0.1 (default) or ::1")
    parser.add_argument("--program", default=DEFAULT_PROGRAM,
                        help="command telnetd runs for each caller (default: the board)")
    parser.add_argument("--telnetd", default="/usr/sbin/telnetd", help="telnet server binary")
    return parser.parse_args()


class Server:
    def __init__(self, args):
        self.args = args
        self.children = set()
        self.stopping = False
        family = socket.AF_INET6 if ":" in args.address else socket.AF_INET
        self.listener = socket.socket(family, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.bind(args)
        self.listener.listen(16)
        self.listener.setblocking(False)
        self.port = self.listener.getsockname()[1]

    def bind(self, args):
        # A fixed port lets a phonebook entry made for the demo board work on
        # the next run too; --next-free still starts when another copy has it.
        tries = 100 if args.next_free and args.port != 0 else 1
        for offset in range(tries):
            try:
                self.listener.bind((args.address, args.port + offset))
                return
            except OSError as error:
                if error.errno != errno.EADDRINUSE or offset == tries - 1:
                    raise

    def serve(self):
        selector = selectors.DefaultSelector()
        selector.register(self.listener, selectors.EVENT_READ)
        while not self.stopping:
            self.reap()
            try:
                ready = selector.select(timeout=0.5)
            except InterruptedError:
                continue
            if ready and not self.stopping:
                self.accept()
        selector.close()
        self.shutdown()

    def accept(self):
        try:
            conn, _ = self.listener.accept()
        except (BlockingIOError, InterruptedError):
            return
        except OSError as error:
            if error.errno in (errno.ECONNABORTED, errno.EMFILE, errno.ENFILE):
                return
            raise
        conn.setblocking(True)
        pid = os.fork()
        if pid == 0:
            self.run_telnetd(conn)  # never returns
        self.children.add(pid)
        conn.close()

    def run_telnetd(self, conn):
        try:
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            signal.signal(signal.SIGINT, signal.SIG_DFL)
            self.listener.close()
            for fd in (0, 1, 2):
                os.dup2(conn.fileno(), fd)
            conn.close()
            # -h: no host banner. Never --debug: it writes a notice to the caller.
            os.execv(self.args.telnetd, [self.args.telnetd, "-h", "-E", self.args.program])
        finally:
            os._exit(127)

    def reap(self):
        for pid in list(self.children):
            try:
                done, _ = os.waitpid(pid, os.WNOHANG)
            except ChildProcessError:
                done = pid
            if done:
                self.children.discard(pid)

    def stop(self, *_):
        self.stopping = True

    def shutdown(self):
        self.listener.close()
        for pid in self.children:
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while self.children and time.monotonic() < deadline:
            self.reap()
            time.sleep(0.05)
        for pid in self.children:
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        self.children.clear()


def main():
    args = parse_args()
    if not os.access(args.telnetd, os.X_OK):
        sys.exit("serve.py: %s not found (Debian package inetutils-telnetd)" % args.telnetd)
    server = Server(args)
    signal.signal(signal.SIGTERM, server.stop)
    signal.signal(signal.SIGINT, server.stop)
    print("PORT %d" % server.port, flush=True)
    server.serve()


if __name__ == "__main__":
    main()
