#!/usr/bin/env python3
"""Draws the demo board's harbour.ans: an 80x22 CP437 ANSI screen.

The picture is first laid out as a grid of cells (CP437 byte, PC foreground
0-15, PC background 0-7); an encoder then writes it the way ANSI artists and
their editors do, so the file exercises what real art sends:

  * colour changes with bright (bold) foregrounds and backgrounds,
  * CP437 box drawing, shading blocks and half blocks,
  * rows filled to column 80 with no line end, the next row starting either
    straight away (the wrap) or with ESC[nC to skip its leading blanks,
  * ESC[nC over blank stretches inside a row,
  * absolute cursor positioning (ESC[r;cH), save and restore (ESC[s, ESC[u),
  * a box in the VT100 line-drawing set (ESC)0, SO ... SI),
  * erase to the end of the line in a background colour (ESC[K).

    make_art.py            writes art/harbour.ans beside this script
    make_art.py --show     prints the expected screen as text

The end-to-end test imports build_canvas() to know what the screen must show.
"""

import argparse
import os

WIDTH, HEIGHT = 80, 22
HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(HERE, "art", "harbour.ans")

# PC colour numbers.
BLACK, BLUE, GREEN, CYAN, RED, MAGENTA, BROWN, GREY = range(8)
DARK_GREY, LIGHT_BLUE, LIGHT_GREEN, LIGHT_CYAN, LIGHT_RED, PINK, YELLOW, WHITE = range(8, 16)

# PC colour to the ANSI colour index used in SGR 30-37 / 40-47.
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

# CP437 box characters and their VT100 line-drawing letters.
VT100_LETTER = {0xDA: b"l", 0xBF: b"k", 0xC0: b"m", 0xD9: b"j", 0xC4: b"q", 0xB3: b"x",
                0xC3: b"t", 0xB4: b"u", 0xC2: b"w", 0xC1: b"v", 0xC5: b"n"}


class Cell:
    __slots__ = ("char", "fg", "bg", "vt100")

    def __init__(self, char=0x20, fg=GREY, bg=BLACK, vt100=False):
        self.char, self.fg, self.bg, self.vt100 = char, fg, bg, vt100

    def blank(self):
        """A cell a freshly cleared screen already shows: nothing to draw."""
        return self.char == 0x20 and self.bg == BLACK


class Canvas:
    def __init__(self):
        self.rows = [[Cell() for _ in range(WIDTH)] for _ in range(HEIGHT)]
        # How each row is encoded; see encode().
        self.style = ["flow"] * HEIGHT

    def put(self, row, column, text, fg, bg=BLACK, vt100=False):
        """Text (str of CP437 characters or bytes) at a 1-based position."""
        data = text.encode("cp437") if isinstance(text, str) else text
        for i, byte in enumerate(data):
            self.rows[row - 1][column - 1 + i] = Cell(byte, fg, bg, vt100)

    def text_row(self, row):
        return bytes(cell.char for cell in self.rows[row - 1]).decode("cp437")


def build_canvas():
    c = Canvas()
    # 1-3: a double-line banner box on blue, each row filled to column 80.
    c.put(1, 1, "\u2554" + "\u2550" * 78 + "\u2557", LIGHT_CYAN, BLUE)
    c.put(2, 1, "\u2551" + " " * 78 + "\u2551", LIGHT_CYAN, BLUE)
    title = "C O R V A N E   \u2500   H A R B O U R   B B S"
    start = 2 + (78 - len(title)) // 2
    c.put(2, start, title, YELLOW, BLUE)
    c.put(2, start + 16, "\u2500", WHITE, BLUE)
    c.put(3, 1, "\u255a" + "\u2550" * 78 + "\u255d", LIGHT_CYAN, BLUE)
    # 4: indented after a full row: ESC[10C from the pending wrap.
    c.put(4, 11, "Dial in, drop anchor, stay a while.", WHITE)
    c.put(4, 48, "Est. 1994", DARK_GREY)
    # 6: shading blocks across all 80 columns, four to a colour.
    colours = [BLUE, LIGHT_BLUE, CYAN, LIGHT_CYAN, GREEN, LIGHT_GREEN, BROWN, YELLOW, RED,
               LIGHT_RED, MAGENTA, PINK, GREY, WHITE, DARK_GREY, BLUE, CYAN, GREEN, RED, MAGENTA]
    for i, colour in enumerate(colours):
        c.put(6, 1 + 4 * i, "\u2591\u2592\u2593\u2588", colour)
    # 7-8: every foreground, then every background.
    c.put(7, 6, "Colours:", GREY)
    for colour in range(16):
        c.put(7, 16 + 3 * colour, "\u2588\u2588", colour, GREY if colour == BLACK else BLACK)
    c.put(8, 6, "Backs:", GREY)
    for colour in range(8):
        c.put(8, 16 + 4 * colour, "%d" % colour, WHITE if colour == BLACK else BLACK, colour)
        c.put(8, 17 + 4 * colour, "  ", GREY, colour)
    # 10-14: a CP437 single-line box and, beside it, the same in VT100 line
    # drawing placed with absolute cursor positioning.
    c.put(10, 4, "\u250c" + "\u2500" * 30 + "\u2510", CYAN)
    for row, (label, colour) in zip(range(11, 14), [("[F]iles", LIGHT_GREEN),
                                                    ("[M]essages", YELLOW),
                                                    ("[D]oors", LIGHT_RED)]):
        c.put(row, 4, "\u2502", CYAN)
        c.put(row, 35, "\u2502", CYAN)
        c.put(row, 7, label, colour)
    c.put(14, 4, "\u2514" + "\u2500" * 30 + "\u2518", CYAN)
    c.put(10, 42, "\u250c" + "\u2500" * 14 + "\u252c" + "\u2500" * 19 + "\u2510", LIGHT_GREEN,
          vt100=True)
    for row, (left, right) in zip(range(11, 14), [("Nodes", "4 lines"),
                                                  ("Callers", "31337"),
                                                  ("Sysop", "in the boathouse")]):
        c.put(row, 42, "\u2502", LIGHT_GREEN, vt100=True)
        c.put(row, 57, "\u2502", LIGHT_GREEN, vt100=True)
        c.put(row, 77, "\u2502", LIGHT_GREEN, vt100=True)
        c.put(row, 44, left, LIGHT_CYAN)
        c.put(row, 59, right, WHITE)
    c.put(14, 42, "\u2514" + "\u2500" * 14 + "\u2534" + "\u2500" * 19 + "\u2518", LIGHT_GREEN,
          vt100=True)
    for row in range(10, 15):
        c.style[row - 1] = "goto-right"
    # 16: a status strip: text, then the rest of the row blue by ESC[K.
    c.put(16, 1, " Node 1 ", BLACK, CYAN)
    c.put(16, 9, " 2400 baud of pure nostalgia", WHITE, BLUE)
    for column in range(37, 81):
        c.rows[15][column - 1] = Cell(0x20, WHITE, BLUE)
    c.style[15] = "erase-tail"
    # 18-19: a half-block wave filling row 18, then row 19 printed straight
    # on from the wrap.
    wave = "\u2580\u2584" * 40
    for i, ch in enumerate(wave):
        c.put(18, 1 + i, ch, [RED, LIGHT_RED, YELLOW, LIGHT_RED][i % 4], BROWN if i % 8 < 4 else RED)
    c.put(19, 1, "Low tide", LIGHT_BLUE)
    c.put(19, 10, "\u2248\u2248\u2248\u2248\u2248\u2248", BLUE)
    # 20: the version is placed first with the cursor saved and restored.
    c.put(20, 3, "Press a key, sailor.", PINK)
    c.put(20, 73, "v1.0", DARK_GREY)
    c.style[19] = "save-restore"
    # 22: a dark grey rule across the whole row.
    c.put(22, 1, "\u2500" * 80, DARK_GREY)
    return c


class Encoder:
    """Writes a canvas as ANSI, tracking where the cursor of a DOS-style
    renderer would be (column 81 is the pending wrap after column 80)."""

    def __init__(self):
        self.out = bytearray()
        self.row, self.column = 1, 1
        self.fg, self.bg = GREY, BLACK
        self.shifted = False
        self.designated = False

    def emit(self, data):
        self.out += data.encode("ascii") if isinstance(data, str) else data

    def colour(self, fg, bg):
        if (fg, bg) == (self.fg, self.bg):
            return
        parts = []
        if self.fg >= 8 and fg < 8:
            parts = ["0"]  # only a reset takes the bright bit away
            self.fg, self.bg = GREY, BLACK
        if fg >= 8 and self.fg < 8:
            parts.append("1")
        if fg & 7 != self.fg & 7 or (parts and parts[0] == "0" and fg != GREY):
            parts.append("3%d" % PC_TO_ANSI[fg & 7])
        if bg != self.bg:
            parts.append("4%d" % PC_TO_ANSI[bg])
        self.emit("\x1b[%sm" % ";".join(parts))
        self.fg, self.bg = fg, bg

    def shift(self, on):
        if on and not self.designated:
            self.emit("\x1b)0")
            self.designated = True
        if on != self.shifted:
            self.emit(b"\x0e" if on else b"\x0f")
            self.shifted = on

    def print_cell(self, cell):
        self.colour(cell.fg, cell.bg)
        if cell.vt100 and cell.char in VT100_LETTER:
            self.shift(True)
            self.emit(VT100_LETTER[cell.char])
        else:
            self.shift(False)
            self.emit(bytes([cell.char]))
        if self.column == 81:  # the pending wrap happens first
            self.row, self.column = self.row + 1, 1
        self.column += 1

    def forward(self, n):
        """ESC[nC; from the pending wrap it wraps first, then moves."""
        self.emit("\x1b[%dC" % n)
        if self.column == 81:
            self.row, self.column = self.row + 1, 1
        self.column = min(self.column + n, 80)

    def goto(self, row, column):
        self.emit("\x1b[%d;%dH" % (row, column))
        self.row, self.column = row, column

    def to_row_start(self, row):
        """Gets to column 1 of the row, or to the pending wrap just above it."""
        if self.row == row - 1 and self.column == 81:
            return
        if self.row == row and self.column == 1:
            return
        if self.column != 1:
            self.emit("\r")
            self.column = 1
        while self.row < row:
            self.emit("\r\n" if self.row + 1 == row else "\n")
            self.row += 1

    def run(self, cells, first, last):
        """Cells first..last (1-based) from where the cursor is; blank
        stretches of three or more are skipped with ESC[nC."""
        column = first
        while column <= last:
            cell = cells[column - 1]
            if cell.blank():
                end = column
                while end <= last and cells[end - 1].blank():
                    end += 1
                if end - column >= 3:
                    self.forward(end - column)
                    column = end
                    continue
            self.print_cell(cell)
            column += 1


def encode(canvas):
    e = Encoder()
    e.emit("\x1b[0m\x1b[2J\x1b[1;1H")
    deferred = []  # rows drawn by absolute positioning after their row
    for row in range(1, HEIGHT + 1):
        cells = canvas.rows[row - 1]
        style = canvas.style[row - 1]
        drawn = [i + 1 for i, cell in enumerate(cells) if not cell.blank()]
        if style == "goto-right":
            # The left part flows with the text; the right part is placed
            # by cursor positioning once the left box is done.
            left = [col for col in drawn if col < 40]
            right = [col for col in drawn if col >= 40]
            if left:
                e.to_row_start(row)
                e.run(cells, 1, max(left))
            deferred.append((row, min(right), max(right)))
            continue
        if deferred:
            for drow, first, last in deferred:
                e.goto(drow, first)
                e.run(canvas.rows[drow - 1], first, last)
            e.shift(False)
            deferred = []
            e.goto(row, 1)
        if not drawn:
            continue
        if style == "erase-tail":
            e.to_row_start(row)
            last = max(col for col in drawn if cells[col - 1].char != 0x20)
            e.run(cells, 1, last)
            tail = cells[last]
            e.colour(tail.fg, tail.bg)
            e.emit("\x1b[K")
            continue
        if style == "save-restore":
            e.to_row_start(row)
            e.emit("\x1b[s")
            e.goto(row, 73)
            e.run(cells, 73, max(drawn))
            e.emit("\x1b[u")
            e.row, e.column = row, 1
            e.run(cells, 1, max(col for col in drawn if col < 73))
            continue
        e.to_row_start(row)
        e.run(cells, 1, max(drawn))
    e.colour(GREY, BLACK)
    return bytes(e.out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--show", action="store_true", help="print the expected screen")
    args = parser.parse_args()
    canvas = build_canvas()
    if args.show:
        for row in range(1, HEIGHT + 1):
            print(canvas.text_row(row))
        return
    with open(OUTPUT, "wb") as f:
        f.write(encode(canvas))


if __name__ == "__main__":
    main()
