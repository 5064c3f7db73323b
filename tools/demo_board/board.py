#!/usr/bin/env python3
"""The demo board: a very small BBS for trying out and testing the client.

It runs on the pty that telnetd gives it (see serve.py) and talks to the
caller through stdin/stdout. Menu keys, in either letter case:

    E  show "TERM=<value> ROWS=<r> COLS=<c>" as the pty sees them
    B  show every byte value 1 to 255, unchanged, in rows of 32
    A  show each art file of art/ in turn
    C  echo chat: lines are edited and echoed by the pty; "/q" leaves
    K  key report: show the bytes of what the caller sends next, in hex,
       once a second passes without more (nothing for 10 s: "KEYS: none")
    U  upload check: read what the caller sends next slowly (a board on a
       busy line), and once two seconds pass without more show
       "UPLOAD <count> <sha1>" of the bytes exactly as they arrived
    F  flood: coloured text and every byte value as fast as the line takes
       them, for 20 seconds
    N  numbered lines: "LINE 0001" to "LINE 3100", enough to fill a
       3000-row history and drop its oldest rows
    S  status line: "STATUS <n> of 3" on the top row, drawn again after
       each of four scrolls per value, for n = 1 to 3
    I  iCE colour page: the 16 backgrounds, the bright ones through the
       blink attribute (ESC[5m), as art drawn for iCE colours sends them
    R  RGB colour page: 256-colour and 24-bit colours of known values
    G  say "Goodbye!" and hang up

With --demo FOLDER (as serve.py --demo runs it) the board is the one a new
user tries: it asks for a login first (any name, the password "demo", shown
on the first screen), and two keys change:
    D  file area: a numbered list of FOLDER/files; picking one sends it with
       the real `sz`
    U  upload area: the real `rz` receives into FOLDER/uploads, then the
       board lists what arrived, with sizes
Nothing is ever written outside FOLDER.

Options for scripted tests:
    --then KEYS            run these menu keys at once on start (e.g. EG)
    --hangup-after SECONDS hang up after this many seconds
"""

import argparse
import fcntl
import hashlib
import os
import pty
import select
import signal
import struct
import subprocess
import sys
import termios
import time
import tty

HERE = os.path.dirname(os.path.abspath(__file__))
ART_DIR = os.path.join(HERE, "art")
WELCOME = os.path.join(ART_DIR, "welcome.ans")

STDIN = 0
STDOUT = 1

MENU = (b"\r\n\x1b[1;36m[E]\x1b[0;36mnvironment  \x1b[1;36m[B]\x1b[0;36mytes  "
        b"\x1b[1;36m[A]\x1b[0;36mrt  \x1b[1;36m[C]\x1b[0;36mhat  "
        b"\x1b[1;36m[F]\x1b[0;36mlood  \x1b[1;36m[G]\x1b[0;36moodbye\x1b[0m\r\n")
DEMO_MENU = (b"\r\n\x1b[1;36m[D]\x1b[0;36mownload  \x1b[1;36m[U]\x1b[0;36mpload  "
             b"\x1b[1;36m[A]\x1b[0;36mrt gallery  \x1b[1;36m[C]\x1b[0;36mhat  "
             b"\x1b[1;36m[E]\x1b[0;36mnvironment  \x1b[1;36m[G]\x1b[0;36moodbye\x1b[0m\r\n")
PROMPT = b"\x1b[1;33mYour choice:\x1b[0m "
PASSWORD = "demo"

# The demo's folder (--demo): files to download in files/, uploads land in
# uploads/. None for the plain board.
demo_folder = None


def write(data):
    """Writes all of data to the caller."""
    if isinstance(data, str):
        data = data.encode("cp437", "replace")
    view = memoryview(data)
    while view:
        written = os.write(STDOUT, view)
        view = view[written:]


# Terminal modes of the pty ------------------------------------------------

def set_menu_mode():
    """Single keys without echo, and output exactly as written (no CR added
    before LF), so art and byte tables reach the caller unchanged."""
    if not os.isatty(STDIN):
        return
    attrs = termios.tcgetattr(STDIN)
    attrs[1] &= ~termios.OPOST                      # oflag
    attrs[3] &= ~(termios.ICANON | termios.ECHO)    # lflag
    attrs[6][termios.VMIN] = 1
    attrs[6][termios.VTIME] = 0
    termios.tcsetattr(STDIN, termios.TCSADRAIN, attrs)


def set_chat_mode():
    """Line editing and echo by the pty, CR turned into a line end."""
    if not os.isatty(STDIN):
        return
    attrs = termios.tcgetattr(STDIN)
    attrs[0] |= termios.ICRNL                                     # iflag
    attrs[1] |= termios.OPOST | termios.ONLCR                     # oflag
    attrs[3] |= termios.ICANON | termios.ECHO | termios.ECHOE     # lflag
    termios.tcsetattr(STDIN, termios.TCSADRAIN, attrs)


def window_size():
    """(rows, columns) of the pty, as the caller's window-size report set it."""
    try:
        packed = fcntl.ioctl(STDIN, termios.TIOCGWINSZ, b"\0" * 8)
        rows, cols, _, _ = struct.unpack("HHHH", packed)
        return rows, cols
    except OSError:
        return 0, 0


def read_key():
    """One byte from the caller; None when the line is gone."""
    try:
        data = os.read(STDIN, 1)
    except OSError:
        return None
    return data or None


# Menu actions -------------------------------------------------------------

def greeting():
    try:
        with open(WELCOME, "rb") as art:
            write(art.read())
    except OSError:
        write("\r\nWelcome to the Corvane demo board!\r\n")


def show_environment(scripted=False):
    rows, cols = window_size()
    write("\r\nTERM=%s ROWS=%d COLS=%d\r\n" % (os.environ.get("TERM", ""), rows, cols))


def show_bytes(scripted=False):
    write("\r\nEvery byte from 1 to 255, 32 to a row:\r\n")
    values = list(range(1, 256))
    for start in range(0, len(values), 32):
        write(bytes(values[start:start + 32]) + b"\r\n")
    write(b"\x1b[0m")


def show_art(scripted=False):
    names = sorted(n for n in os.listdir(ART_DIR) if not n.startswith(".")) \
        if os.path.isdir(ART_DIR) else []
    if not names:
        write("\r\nNo art here yet.\r\n")
        return
    for index, name in enumerate(names):
        with open(os.path.join(ART_DIR, name), "rb") as art:
            write(art.read())
        write(b"\x1b[0m\r\n")
        if not scripted and index + 1 < len(names):
            write("[%s] Press a key for the next picture." % name)
            if read_key() is None:
                return


def chat(scripted=False):
    write("\r\nEcho chat. Type a line and press Enter; /q leaves.\r\n")
    set_chat_mode()
    try:
        with os.fdopen(os.dup(STDIN), "rb", buffering=0) as lines:
            while True:
                write("chat> ")
                line = lines.readline()
                if not line:
                    return
                text = line.rstrip(b"\r\n")
                if text.strip().lower() == b"/q":
                    return
                write(b"echo: " + text + b"\n")  # the pty adds the CR here
    finally:
        set_menu_mode()
        write("\r\nBack at the menu.\r\n")


def key_report(scripted=False):
    """Shows exactly what arrived from the caller, so tests can check the
    bytes that keys, macros and logins send."""
    write("\r\nKey report: send something.\r\n")
    received = b""
    if os.isatty(STDIN):
        saved = termios.tcgetattr(STDIN)
        raw = termios.tcgetattr(STDIN)
        raw[0] &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON)
        raw[3] &= ~termios.ISIG
        termios.tcsetattr(STDIN, termios.TCSADRAIN, raw)
    try:
        deadline = time.monotonic() + 10.0
        while True:
            wait = 1.0 if received else max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select([STDIN], [], [], wait)
            if not ready:
                break
            data = os.read(STDIN, 4096)
            if not data:
                return
            received += data
    finally:
        if os.isatty(STDIN):
            termios.tcsetattr(STDIN, termios.TCSADRAIN, saved)
    write("KEYS: %s\r\n" % (" ".join("%02x" % b for b in received) or "none"))


def upload_check(scripted=False):
    """Takes a long upload at a crawl, so the caller must wait for room, and
    reports its size and digest for a test to compare with the file."""
    write("\r\nUpload check: send the file.\r\n")
    received = bytearray()
    if os.isatty(STDIN):
        saved = termios.tcgetattr(STDIN)
        raw = termios.tcgetattr(STDIN)
        raw[0] &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR | termios.IXON | termios.ISTRIP)
        raw[3] &= ~(termios.ISIG | termios.ICANON | termios.ECHO | termios.IEXTEN)
        termios.tcsetattr(STDIN, termios.TCSADRAIN, raw)
    try:
        deadline = time.monotonic() + 20.0
        while True:
            wait = 2.0 if received else max(0.0, deadline - time.monotonic())
            ready, _, _ = select.select([STDIN], [], [], wait)
            if not ready:
                break
            data = os.read(STDIN, 512)
            if not data:
                return
            received += data
            time.sleep(0.002)
    finally:
        if os.isatty(STDIN):
            termios.tcsetattr(STDIN, termios.TCSADRAIN, saved)
    write("UPLOAD %d %s\r\n" % (len(received), hashlib.sha1(received).hexdigest()))


def flood(scripted=False, seconds=20.0):
    # A fixed block, so a flood costs the board nothing and the client
    # everything: colour changes, positioning, scrolling and all 255 values.
    line = b"".join(b"\x1b[%d;%dm%s" % (30 + i % 8, 40 + (i // 8) % 8, bytes([i]) * 3)
                    for i in range(1, 256) if i != 27)
    block = (line + b"\r\n" + b"\x1b[0mflooding \xb0\xb1\xb2\xdb\x1b[K\r\n") * 4
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        write(block)
    write(b"\x1b[0m\r\nFlood over.\r\n")


NUMBERED_LINES = 3100


def numbered_lines(scripted=False):
    """More lines than a 3000-row history keeps, each one different, so a
    test can tell exactly which were kept."""
    write(b"\r\n" + b"".join(b"LINE %04d\r\n" % n for n in range(1, NUMBERED_LINES + 1)))


def status_line(scripted=False):
    """A status line on the top row that scrolls away with the text below it
    and is drawn again at once, as boards with a fixed status line do. Each
    value scrolls off four times; a history should keep it once."""
    write(b"\x1b[0m\x1b[2J")
    for n in (1, 2, 3):
        for tick in range(4):
            write(b"\x1b[1;1H\x1b[1;37;44mSTATUS %d of 3\x1b[0m\x1b[K"
                  b"\x1b[25;1Hticker %d.%d\r\n" % (n, n, tick + 1))
    write(b"\x1b[1;1H\x1b[1;37;44mSTATUS 3 of 3\x1b[0m\x1b[K\x1b[25;1H")


def ice_page(scripted=False):
    """Row "ICE" then one cell pair per background: the eight plain ones,
    then the same eight with the blink attribute, which is a bright
    background where iCE colours are on."""
    cells = b"".join(b"\x1b[0;%dm%X%X" % (40 + i, i, i) for i in range(8))
    cells += b"".join(b"\x1b[0;5;%dm%X%X" % (40 + i, i + 8, i + 8) for i in range(8))
    write(b"\x1b[0m\x1b[2J\x1b[1;1HICE\r\n" + cells + b"\x1b[0m\r\nICE END\r\n")


# Each RGB page row: a label, then a word in a colour the caller must map to
# the nearest of its sixteen.
RGB_ROWS = [
    (b"orange fg", b"\x1b[38;2;255;128;0m"),
    (b"blue bg", b"\x1b[48;5;21m"),
    (b"yellow fg", b"\x1b[1;255;255;85t"),
    (b"green fg", b"\x1b[38:2::0:255:0m"),
    (b"red bg", b"\x1b[0;170;0;0t"),
    (b"grey fg", b"\x1b[38;5;244m"),
]


def rgb_page(scripted=False):
    write(b"\x1b[0m\x1b[2J\x1b[1;1HRGB\r\n")
    for label, colour in RGB_ROWS:
        write(label.ljust(10) + colour + b"SAMPLE\x1b[0m\r\n")
    write(b"RGB END\r\n")


# The demo: login, file area, upload area -----------------------------------

# Whether the last line a caller typed ended with CR, whose LF or NUL (a
# telnet client's line end) then belongs to that line.
after_cr = False


def read_line(hidden=False, limit=30):
    """A line typed by the caller, echoed (as * when hidden). CR, LF or
    CR LF (CR NUL) ends it. None when the line is gone."""
    global after_cr
    saved = None
    if os.isatty(STDIN):
        # The caller's CR as sent, not turned into LF by the pty.
        saved = termios.tcgetattr(STDIN)
        attrs = termios.tcgetattr(STDIN)
        attrs[0] &= ~(termios.ICRNL | termios.INLCR | termios.IGNCR)
        termios.tcsetattr(STDIN, termios.TCSADRAIN, attrs)
    try:
        text = bytearray()
        while True:
            key = read_key()
            if key is None:
                return None
            if key in (b"\n", b"\0") and after_cr:
                after_cr = False
                continue
            after_cr = key == b"\r"
            if key in (b"\r", b"\n"):
                write(b"\r\n")
                return text.decode("cp437")
            if key in (b"\x08", b"\x7f"):
                if text:
                    text.pop()
                    write(b"\x08 \x08")
            elif key[0] >= 32 and key != b"\xff" and len(text) < limit:
                text += key
                write(b"*" if hidden else key)
    finally:
        if saved:
            termios.tcsetattr(STDIN, termios.TCSADRAIN, saved)


def log_in():
    """Any name and the password shown; False when the caller hung up or
    gave a wrong password three times."""
    write("\r\n\x1b[1;37mLog in with any name. The password is \x1b[1;33m%s\x1b[1;37m.\r\n"
          "(Put both in a phonebook entry, and Alt-L types them for you.)\x1b[0m\r\n\r\n"
          % PASSWORD)
    for _ in range(3):
        name = ""
        while not name.strip():
            write("Name: ")
            name = read_line()
            if name is None:
                return False
        write("Password: ")
        password = read_line(hidden=True)
        if password is None:
            return False
        if password.strip().lower() == PASSWORD:
            write("\r\n\x1b[1;32mWelcome, %s!\x1b[0m\r\n" % name.strip())
            return True
        write("\x1b[1;31mWrong password.\x1b[0m\r\n")
    return False


def drain_input(quiet=0.5, longest=5.0):
    """Drops what the caller still sends after a transfer (the tail of a
    cancelled one, say) until the line is quiet, so none of it is taken
    for a menu key."""
    deadline = time.monotonic() + longest
    while time.monotonic() < deadline:
        ready, _, _ = select.select([STDIN], [], [], quiet)
        if not ready:
            return
        try:
            if not os.read(STDIN, 4096):
                return
        except OSError:
            return


# How fast the file area sends: on the loopback a transfer would be over
# before the caller could watch its window or press Esc in it, so the board
# passes sz's output on at about the speed of a good line.
SEND_RATE = 2 * 1024 * 1024


def run_transfer(command, cwd, rate=None):
    """Runs sz or rz on the caller's line (at rate bytes a second at most
    towards the caller, when given); its exit status."""
    try:
        if rate:
            status = run_throttled(command, cwd, rate)
        else:
            status = subprocess.call(command, cwd=cwd, stdin=STDIN, stdout=STDOUT,
                                     stderr=subprocess.DEVNULL)
    except OSError as error:
        write("\r\n%s could not run: %s\r\n" % (command[0], error))
        status = -1
    set_menu_mode()
    drain_input()
    return status


def run_throttled(command, cwd, rate):
    """command on a pty of its own, the board passing bytes on between it
    and the caller, the caller's way at most rate bytes a second. Both
    lines are raw meanwhile: the transfer's bytes go through unchanged."""
    master, slave = pty.openpty()
    tty.setraw(slave)
    saved = termios.tcgetattr(STDIN) if os.isatty(STDIN) else None
    if saved:
        tty.setraw(STDIN)
    try:
        process = subprocess.Popen(command, cwd=cwd, stdin=slave, stdout=slave,
                                   stderr=subprocess.DEVNULL)
        os.close(slave)
        slave = -1
        started = time.monotonic()
        sent = 0
        open_ends = {STDIN, master}
        while master in open_ends:
            # Ahead of the rate: wait before taking more from the sender.
            ahead = sent / rate - (time.monotonic() - started)
            readers = list(open_ends) if ahead <= 0 else [fd for fd in open_ends if fd != master]
            ready, _, _ = select.select(readers, [], [], max(ahead, 0) if ahead > 0 else 0.5)
            for fd in ready:
                try:
                    data = os.read(fd, 16384)
                except OSError:  # the sender's pty reports its end as EIO
                    data = b""
                if not data:
                    open_ends.discard(fd)
                elif fd == master:
                    write(data)
                    sent += len(data)
                else:
                    os.write(master, data)
            if STDIN not in open_ends:
                process.kill()  # the caller is gone
        return process.wait()
    finally:
        if slave >= 0:
            os.close(slave)
        os.close(master)
        if saved:
            termios.tcsetattr(STDIN, termios.TCSADRAIN, saved)


def area_files(folder):
    """(name, size) of the regular files of a folder, by name."""
    entries = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path):
            entries.append((name, os.path.getsize(path)))
    return entries


FILE_NOTES = {
    "readme.txt": "plain text, to read in any editor",
    "harbour.ans": "ANSI art: build/corvane_dump --colour",
    "demo-art.zip": "a zip archive of the board's art",
    "large.bin": "large: watch the window, try Esc, resume",
}


def download_area(scripted=False):
    files_dir = os.path.join(demo_folder, "files")
    files = area_files(files_dir)
    write("\r\n\x1b[1;37mFile area\x1b[0m (sent with ZMODEM; Corvane takes it by itself)\r\n")
    for number, (name, size) in enumerate(files, 1):
        write("\x1b[1;36m%2d\x1b[0m  %-14s %12s  %s\r\n"
              % (number, name, "{:,}".format(size), FILE_NOTES.get(name, "")))
    write("\x1b[1;33mFile number (Enter for the menu):\x1b[0m ")
    choice = read_line(limit=3)
    if not choice or not choice.strip().isdigit():
        return
    number = int(choice.strip())
    if not 1 <= number <= len(files):
        write("No file %d here.\r\n" % number)
        return
    name = files[number - 1][0]
    write("Sending %s...\r\n" % name)
    status = run_transfer(["/usr/bin/sz", "-b", name], files_dir, rate=SEND_RATE)
    write("\r\n%s\r\n" % ("Sent %s." % name if status == 0 else
                            "The transfer of %s did not finish (sz said %d)." % (name, status)))


def upload_area(scripted=False):
    uploads = os.path.join(demo_folder, "uploads")
    before = dict(area_files(uploads))
    before_times = {name: os.path.getmtime(os.path.join(uploads, name)) for name in before}
    write("\r\n\x1b[1;37mUpload area\x1b[0m: the board's rz is waiting. Pick your files at "
          "Corvane's\r\nupload prompt (PgUp opens it if it has not opened by itself).\r\n")
    # -E keeps an earlier upload of the same name (the new one is renamed),
    # -R refuses names that would lead out of the folder, -u keeps the
    # names as sent.
    status = run_transfer(["/usr/bin/rz", "-b", "-E", "-R", "-u"], uploads)
    after = area_files(uploads)
    arrived = [(name, size) for name, size in after
               if name not in before or
               os.path.getmtime(os.path.join(uploads, name)) != before_times[name]]
    if not arrived:
        write("\r\nNothing arrived (rz said %d).\r\n" % status)
        return
    write("\r\n\x1b[1;37mReceived:\x1b[0m\r\n")
    for name, size in arrived:
        write("  %-40s %12s bytes\r\n" % (name, "{:,}".format(size)))
    if status != 0:
        write("(rz said %d: the last file may be incomplete.)\r\n" % status)


def goodbye(scripted=False):
    write("\r\nGoodbye!\r\n")
    hang_up()


def hang_up(*_):
    # Let telnetd pass on what is still in the pty before the line drops.
    try:
        termios.tcdrain(STDOUT)
    except termios.error:
        pass
    time.sleep(0.5)
    os._exit(0)


ACTIONS = {b"e": show_environment, b"b": show_bytes, b"a": show_art, b"c": chat, b"f": flood,
           b"g": goodbye, b"i": ice_page, b"k": key_report, b"n": numbered_lines,
           b"r": rgb_page, b"s": status_line, b"u": upload_check}


# The demo's U is the real upload area; the plain board's upload check stays
# for the tests that use it.
DEMO_ACTIONS = dict(ACTIONS)
DEMO_ACTIONS.update({b"d": download_area, b"u": upload_area})


def menu():
    return (DEMO_MENU if demo_folder else MENU) + PROMPT


def run_key(key, scripted=False):
    action = (DEMO_ACTIONS if demo_folder else ACTIONS).get(key.lower())
    if action:
        action(scripted)
        write(menu())
    elif key in (b"\r", b"\n", b"?"):
        write(menu())


def main():
    parser = argparse.ArgumentParser(description="Corvane demo board")
    parser.add_argument("--then", default="", help="menu keys to run at once on start")
    parser.add_argument("--hangup-after", type=float, default=0,
                        help="hang up after this many seconds")
    parser.add_argument("--demo", metavar="FOLDER",
                        help="login, file area and upload area in FOLDER (made by serve.py)")
    args = parser.parse_args()
    global demo_folder
    demo_folder = args.demo

    signal.signal(signal.SIGHUP, lambda *_: os._exit(0))
    if args.hangup_after > 0:
        signal.signal(signal.SIGALRM, hang_up)
        signal.setitimer(signal.ITIMER_REAL, args.hangup_after)

    set_menu_mode()
    greeting()
    if demo_folder and not log_in():
        goodbye()
    write(menu())
    for key in args.then:
        run_key(key.encode("latin-1"), scripted=True)
    while True:
        key = read_key()
        if key is None:
            return
        run_key(key)


if __name__ == "__main__":
    main()
