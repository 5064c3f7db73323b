#!/usr/bin/env python3
"""A board that starts a ZMODEM transfer with lrzsz, for the transfer tests
and the benchmark. serve.py runs it behind telnetd:

    serve.py --port 0 --program "/usr/bin/python3 /path/zmodem_board.py send /path/file"
    serve.py --port 0 --program "/usr/bin/python3 /path/zmodem_board.py receive /path/dir"

--repeat=N runs rz N times, printing "Board: received <n>" after each.
--js sends with zmodem.js (tests/peers/zmodemjs/zmodemjs_send.js) instead
of sz: another sender, with 8 KB subpackets; --js=OPT,OPT passes options to
it (--no-date, --die-after=BYTES).
--pause=SECONDS is the pause between the transfer's end and "Board: done"
(half a second unless given).
--timing=FILE writes the seconds the transfer program ran to FILE, for the
benchmarks (the time the sending side waited, start to exit).
--wait=SECONDS waits that long after the first line before starting, so a
caller can open its upload prompt itself first. --go=FILE then waits until
FILE exists before starting sz or rz, so a caller can take its readings
right before the transfer and then let it begin. --time adds a line "Board:
took <seconds> s" with how long sz or rz ran (the last run), for the
benchmark. --stamps=FILE writes one line "START END STATUS" to FILE as soon
as sz or rz ends (the last run): when it started and ended, in seconds of
the system's monotonic clock (Python's time.monotonic, the same clock for
every process on the machine), and its exit status. The file appears whole
(it is renamed into place), so a caller can time a transfer from its own
moment, such as a key press, to the board's end.

send: prints a line, then runs `sz -b` (plus any --sz options, commas for
blanks: --sz=-w,262144) on the files. receive: prints a line, then runs
`rz -b -y` in the folder (plus any --sz options; --rz=-b,-r replaces the
-b -y). After the transfer the board prints "Board: done
<exit status>" and waits a few seconds (--linger=SECONDS, 5 unless given),
so the caller sees the line before the connection closes. telnetd splits the program text on blanks, so no
argument may contain one.
"""

import os
import subprocess
import sys
import time

JS_SEND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "peers",
                       "zmodemjs", "zmodemjs_send.js")


def main():
    args = sys.argv[1:]
    extra = []
    rest = []
    wait = 0.0
    repeat = 1
    js = False
    js_opts = []
    linger = 5.0
    pause = 0.5
    timing = None
    stamps = None
    go = None
    rz_flags = ["-b", "-y"]
    timed = False
    for arg in args:
        if arg == "--js":
            js = True
        elif arg.startswith("--js="):
            js = True
            js_opts = arg[len("--js="):].split(",")
        elif arg.startswith("--linger="):
            linger = float(arg[len("--linger="):])
        elif arg.startswith("--timing="):
            timing = arg[len("--timing="):]
        elif arg.startswith("--go="):
            go = arg[len("--go="):]
        elif arg.startswith("--stamps="):
            stamps = arg[len("--stamps="):]
        elif arg.startswith("--pause="):
            pause = float(arg[len("--pause="):])
        elif arg.startswith("--wait="):
            wait = float(arg[len("--wait="):])
        elif arg.startswith("--repeat="):
            repeat = int(arg[len("--repeat="):])
        elif arg == "--time":
            timed = True
        elif arg.startswith("--rz="):
            rz_flags = arg[len("--rz="):].split(",")
        elif arg.startswith("--sz="):
            extra += arg[len("--sz="):].split(",")
        else:
            rest.append(arg)
    if len(rest) < 2 or rest[0] not in ("send", "receive"):
        sys.exit("usage: zmodem_board.py send FILE... | receive DIR [--sz=OPT,...]")
    mode, targets = rest[0], rest[1:]
    sys.stdout.write("Zmodem board: %s\r\n" % ("sending" if mode == "send" else "receiving"))
    sys.stdout.flush()
    time.sleep(wait)
    while go and not os.path.exists(go):
        time.sleep(0.002)
    started = time.monotonic()
    if mode == "send" and js:
        status = subprocess.call(["node", JS_SEND] + js_opts + targets)
    elif mode == "send":
        status = subprocess.call(["/usr/bin/sz", "-b"] + extra + targets)
    else:
        for count in range(1, repeat + 1):
            started = time.monotonic()
            status = subprocess.call(["/usr/bin/rz"] + rz_flags + extra, cwd=targets[0])
            if repeat > 1:
                sys.stdout.write("\r\nBoard: received %d\r\n" % count)
                sys.stdout.flush()
    ended = time.monotonic()
    took = ended - started
    if stamps:
        # Renamed into place, so a caller polling for it never reads half.
        with open(stamps + ".part", "w") as f:
            f.write("%.6f %.6f %d\n" % (started, ended, status))
        os.replace(stamps + ".part", stamps)
    if timing:
        with open(timing, "w") as f:
            f.write("%.4f\n" % took)
    time.sleep(pause)
    if timed:
        sys.stdout.write("\r\nBoard: took %.3f s" % took)
    sys.stdout.write("\r\nBoard: done %d\r\n" % status)
    sys.stdout.flush()
    time.sleep(linger)


if __name__ == "__main__":
    main()
