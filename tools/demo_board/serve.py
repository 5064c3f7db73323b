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
    serve.py --port 2323 --demo  (the board with a login, a file area and an
                                  upload area, as scripts/run.sh calls it)

With --demo the server makes a folder of its own under the temporary
directory (files/ to download, uploads/ for what callers send), prints
"FOLDER <path>" after the port, and removes the folder when it ends.

telnetd splits the program text on blanks, so no path in it may contain one.
SIGTERM (or Ctrl-C) ends the server and the telnetd processes it started.
"""

import argparse
import errno
import os
import random
import selectors
import shutil
import signal
import socket
import sys
import tempfile
import time
import zipfile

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
    parser.add_argument("--demo", action="store_true",
                        help="the board with a login, a file area and an upload area")
    parser.add_argument("--large-mb", type=int, default=40,
                        help="size of the demo's large file in MB (default 40)")
    return parser.parse_args()


README_TEXT = """The Corvane demo board
======================

This file came to you by ZMODEM from the board's file area: the board ran
the real sz, and Corvane took the file by itself into its download folder.

Things to try on the board:
  D  download a file; large.bin is big enough to watch the transfer window,
     to press Esc in the middle, and to download it again (Corvane goes on
     from where the first try stopped)
  U  upload files: the board runs the real rz and lists what arrived
  A  the art gallery
  C  echo chat
  G  goodbye

The board keeps everything in one temporary folder, removed when it ends.
"""


def make_demo_folder(large_mb):
    """The demo board's folder: files/ with a text file, ANSI art, a zip
    archive and a large file; uploads/ empty. telnetd splits the board's
    command on blanks, so the folder's path may hold none."""
    folder = tempfile.mkdtemp(prefix="corvane-demo-")
    if " " in folder:
        shutil.rmtree(folder)
        folder = tempfile.mkdtemp(prefix="corvane-demo-", dir="/tmp")
    files = os.path.join(folder, "files")
    os.mkdir(files)
    os.mkdir(os.path.join(folder, "uploads"))
    with open(os.path.join(files, "readme.txt"), "w") as f:
        f.write(README_TEXT)
    art = os.path.join(HERE, "art")
    shutil.copyfile(os.path.join(art, "harbour.ans"), os.path.join(files, "harbour.ans"))
    with zipfile.ZipFile(os.path.join(files, "demo-art.zip"), "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(os.listdir(art)):
            z.write(os.path.join(art, name), name)
        z.writestr("readme.txt", README_TEXT)
    # Random bytes: nothing for the line to compress, every byte value for
    # ZMODEM and telnet to escape.
    rng = random.Random(2323)
    with open(os.path.join(files, "large.bin"), "wb") as f:
        for _ in range(large_mb):
            f.write(rng.randbytes(1024 * 1024))
    return folder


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
    folder = None
    if args.demo:
        folder = make_demo_folder(args.large_mb)
        args.program = "%s --demo %s" % (DEFAULT_PROGRAM, folder)
    try:
        server = Server(args)
        signal.signal(signal.SIGTERM, server.stop)
        signal.signal(signal.SIGINT, server.stop)
        print("PORT %d" % server.port, flush=True)
        if folder:
            print("FOLDER %s" % folder, flush=True)
        server.serve()
    finally:
        if folder:
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
