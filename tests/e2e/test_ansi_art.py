"""Real ANSI art through the real program: the demo board's harbour.ans, drawn
by tools/demo_board/make_art.py, must appear on the 80x25 screen exactly as
laid out there, character for character and colour for colour."""

import os
import re
import sys
import unittest

import harness

sys.path.insert(0, os.path.join(harness.ROOT, "tools", "demo_board"))
import make_art  # noqa: E402

# PC colour numbers to the ANSI colour index the front end shows them with.
PC_TO_ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def pc_to_ansi(colour):
    return PC_TO_ANSI[colour & 7] + (8 if colour >= 8 else 0)


def parse_colored_rows(lines):
    """capture-pane -e output to rows of (character, fg, bg), colours as ANSI
    indexes 0-15; the terminal's default colours count as 7 on 0. The SGR
    state carries from one line to the next, as tmux writes it."""
    fg = bg = None
    bold = False
    rows = []
    for line in lines:
        row = []
        pos = 0
        while pos < len(line):
            match = SGR.match(line, pos)
            if match:
                values = [int(v) if v else 0 for v in re.split("[;:]", match.group(1))]
                i = 0
                while i < len(values):
                    v = values[i]
                    if v == 0:
                        fg = bg = None
                        bold = False
                    elif v == 1:
                        bold = True
                    elif v == 22:
                        bold = False
                    elif 30 <= v <= 37:
                        fg = v - 30
                    elif 90 <= v <= 97:
                        fg = v - 90 + 8
                    elif v == 39:
                        fg = None
                    elif 40 <= v <= 47:
                        bg = v - 40
                    elif 100 <= v <= 107:
                        bg = v - 100 + 8
                    elif v == 49:
                        bg = None
                    elif v in (38, 48) and i + 2 < len(values) and values[i + 1] == 5:
                        if v == 38:
                            fg = values[i + 2]
                        else:
                            bg = values[i + 2]
                        i += 2
                    i += 1
                pos = match.end()
                continue
            shown_fg = 7 if fg is None else fg
            if bold and shown_fg < 8:
                shown_fg += 8  # eight-colour terminals show bright as bold
            row.append((line[pos], shown_fg, 0 if bg is None else bg))
            pos += 1
        rows.append(row)
    return rows


class AnsiArtTest(unittest.TestCase):
    def test_harbour_art_is_drawn_exactly(self):
        canvas = make_art.build_canvas()
        with harness.BoardServer() as board, \
                harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)]) as term:
            term.wait_for(r"Your choice", timeout=30)
            term.send_keys("a")
            term.wait_for(r"\[harbour\.ans\] Press a key for the next picture", timeout=30)
            cells = parse_colored_rows(term.wait_still())
            text = term.rows()
            term.quit()

        tops = [i for i, row in enumerate(text) if row.startswith("\u2554\u2550\u2550")]
        self.assertTrue(tops, "art not on screen:\n" + "\n".join(text))
        top = tops[0]
        self.assertLessEqual(top + make_art.HEIGHT, 25)

        # Text first: a sheared or misplaced row shows up plainly here.
        expected_text = [canvas.text_row(r) for r in range(1, make_art.HEIGHT + 1)]
        self.assertEqual(text[top:top + make_art.HEIGHT], expected_text)
        # The board's prompt follows right below the last art row.
        self.assertTrue(text[top + make_art.HEIGHT].startswith("[harbour.ans] Press a key"))

        # Then every cell's colours: the foreground wherever something is
        # drawn, the background everywhere.
        mismatches = []
        for r in range(make_art.HEIGHT):
            got_row = cells[top + r]
            for c in range(make_art.WIDTH):
                want = canvas.rows[r][c]
                ch, fg, bg = got_row[c] if c < len(got_row) else (" ", 7, 0)
                if bg != PC_TO_ANSI[want.bg] or (ch != " " and fg != pc_to_ansi(want.fg)):
                    mismatches.append("row %d col %d %r: fg %d bg %d, want fg %d bg %d" % (
                        r + 1, c + 1, ch, fg, bg, pc_to_ansi(want.fg), PC_TO_ANSI[want.bg]))
        self.assertEqual(mismatches[:20], [], "%d cells differ" % len(mismatches))

        # A few landmarks, spelled out: the rows indented with ESC[nC after a
        # row that filled column 80, and the right-hand box drawn with the
        # VT100 line-drawing set.
        self.assertEqual(text[top + 3][:11], " " * 10 + "D")
        self.assertEqual(text[top + 6][:6], " " * 5 + "C")
        self.assertEqual(text[top + 9][41:44], "\u250c\u2500\u2500")
        self.assertEqual(cells[top + 1][0][1:], (14, 4))  # bright cyan on blue


if __name__ == "__main__":
    harness.main()
