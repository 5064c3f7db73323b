#!/usr/bin/env python3
"""A loopback proxy that damages the server's data on its way to the client,
for the transfer recovery tests.

    corrupt_proxy.py --target PORT [--flip-every N] [--drop-every N --drop-count K]
                     [--both-ways] [--log-dir DIR]

Listens on 127.0.0.1 (a free port, printed as "PORT <n>"), and for each
connection opens one to 127.0.0.1:PORT and copies bytes both ways. Of the
server's bytes, one bit of one byte in every N is flipped (--flip-every), or
K bytes in every N are left out (--drop-every/--drop-count); with
--both-ways the client's bytes are damaged the same way, counted on their
own. --rate slows
both directions to that many bytes a second. The damage
starts after --skip bytes (default 65536), so the telnet negotiation and the
transfer's start get through. With --log-dir the bytes of each direction go
to files there. Counts of what was damaged go to stderr when a connection
ends. SIGTERM ends it.
"""

import argparse
import os
import selectors
import signal
import socket
import sys
import time


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--flip-every", type=int, default=0)
    parser.add_argument("--drop-every", type=int, default=0)
    parser.add_argument("--drop-count", type=int, default=10)
    parser.add_argument("--skip", type=int, default=65536)
    parser.add_argument("--rate", type=int, default=0,
                        help="bytes per second in each direction (0: no limit)")
    parser.add_argument("--both-ways", action="store_true",
                        help="damage the client's bytes too")
    parser.add_argument("--log-dir")
    return parser.parse_args()


class Damage:
    """Damages a stream of bytes at fixed intervals, counted from the start."""

    def __init__(self, args):
        self.args = args
        self.offset = 0  # bytes of the server's stream seen so far
        self.flipped = 0
        self.dropped = 0

    def apply(self, data):
        """Returns data with the damage due in it; only the damaged places
        are touched one by one, so the proxy keeps up with a fast sender."""
        args = self.args
        begin = self.offset
        self.offset += len(data)
        out = bytearray(data)
        if args.flip_every:
            period, phase = args.flip_every, args.flip_every // 2
            first = args.skip + phase
            if first < begin:
                first += -(-(begin - first) // period) * period
            for position in range(first, self.offset, period):
                out[position - begin] ^= 1 << (self.flipped % 8)
                self.flipped += 1
        if args.drop_every:
            period = args.drop_every
            keep = bytearray()
            cut = 0
            block = args.skip
            if block < begin:
                block += ((begin - block) // period) * period
            for start in range(block, self.offset, period):
                low = max(start, begin)
                high = min(start + args.drop_count, self.offset)
                if high <= low:
                    continue
                keep += out[cut:low - begin]
                cut = high - begin
                self.dropped += high - low
            keep += out[cut:]
            out = keep
        return bytes(out)


def serve_connection(client, args, number):
    server = socket.create_connection(("127.0.0.1", args.target))
    damage = Damage(args)
    # The client's bytes have their own count, damaged only when asked.
    upstream = Damage(args) if args.both_ways else None
    logs = {}
    if args.log_dir:
        logs[client] = open(os.path.join(args.log_dir, "c2s-%d.bin" % number), "wb", buffering=0)
        logs[server] = open(os.path.join(args.log_dir, "s2c-%d.bin" % number), "wb", buffering=0)
    selector = selectors.DefaultSelector()
    selector.register(client, selectors.EVENT_READ, server)
    selector.register(server, selectors.EVENT_READ, client)
    open_ends = 2
    while open_ends:
        for key, _ in selector.select():
            source, sink = key.fileobj, key.data
            try:
                data = source.recv(4096 if args.rate else 65536)
            except OSError:
                data = b""
            if not data:
                selector.unregister(source)
                open_ends -= 1
                try:
                    sink.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                continue
            if source is server:
                data = damage.apply(data)
            elif upstream is not None:
                data = upstream.apply(data)
            if source in logs:
                logs[source].write(data)
            try:
                sink.sendall(data)
            except OSError:
                open_ends = 0
            if args.rate:
                time.sleep(len(data) / args.rate)
    for f in logs.values():
        f.close()
    print("connection %d: flipped %d, dropped %d of %d bytes"
          % (number, damage.flipped, damage.dropped, damage.offset), file=sys.stderr, flush=True)
    if upstream is not None:
        print("connection %d, client's bytes: flipped %d, dropped %d of %d bytes"
              % (number, upstream.flipped, upstream.dropped, upstream.offset),
              file=sys.stderr, flush=True)
    client.close()
    server.close()


def main():
    args = parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))
    print("PORT %d" % listener.getsockname()[1], flush=True)
    number = 0
    children = []
    while True:
        client, _ = listener.accept()
        number += 1
        pid = os.fork()
        if pid == 0:
            listener.close()
            signal.signal(signal.SIGTERM, signal.SIG_DFL)
            serve_connection(client, args, number)
            os._exit(0)
        children.append(pid)
        client.close()
        for child in list(children):
            if os.waitpid(child, os.WNOHANG)[0]:
                children.remove(child)


if __name__ == "__main__":
    main()
