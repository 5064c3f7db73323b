"""Colours as the art drew them, in a real terminal: the blink attribute as a
bright background with iCE colours (Alt-I, remembered in corv.ini), and
256-colour and 24-bit colours shown as the nearest of the 16 PC colours."""

import os
import re
import unittest

import harness
from test_ansi_art import SGR, parse_colored_rows

# The demo board's RGB page: row label -> (foreground or background, the
# ANSI colour index the terminal must get).
RGB_EXPECTED = {
    "orange fg": ("fg", 3),   # 255,128,0: brown
    "blue bg": ("bg", 4),     # palette 21 (0,0,255): blue, a dark background
    "yellow fg": ("fg", 11),  # CSI 1;255;255;85 t: yellow
    "green fg": ("fg", 10),   # 38:2::0:255:0: light green
    "red bg": ("bg", 1),      # CSI 0;170;0;0 t: red
    "grey fg": ("fg", 7),     # palette 244 (128,128,128): light grey
}


def ice_backgrounds(term):
    """The background of each of the ICE page's 16 cell pairs (labelled 0 to
    F with the ANSI colour they ask for), and whether anything blinks."""
    coloured = term.wait_still()
    cells = parse_colored_rows(coloured)
    text = term.rows()
    row = next(i for i, line in enumerate(text) if line.startswith("0011"))
    backgrounds = [cells[row][2 * k][2] for k in range(16)]
    blinking = False
    for line in coloured:
        for match in SGR.finditer(line):
            values = [v for v in re.split("[;:]", match.group(1))]
            if "5" in values and not any(v in ("38", "48") for v in values):
                blinking = True
    return backgrounds, blinking


class ColoursTest(unittest.TestCase):
    def test_alt_i_shows_bright_backgrounds_and_is_remembered(self):
        with harness.BoardServer() as board, \
                harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)]) as term:
            term.wait_for(r"Your choice", timeout=30)
            term.send_keys("i")
            term.wait_for(r"ICE END")
            backgrounds, blinking = ice_backgrounds(term)
            self.assertEqual(backgrounds, [k & 7 for k in range(16)])
            self.assertFalse(blinking)

            term.send_keys("M-i")
            term.wait_for(r"iCE colours are on")
            term.wait_gone(r"iCE colours are")
            backgrounds, blinking = ice_backgrounds(term)
            self.assertEqual(backgrounds, list(range(16)))
            self.assertFalse(blinking)
            ini = os.path.join(os.path.dirname(term.config_path), "corv.ini")
            with open(ini) as f:
                self.assertIn("ice_colours=on\n", f.read())
            self.assertEqual(os.stat(ini).st_mode & 0o777, 0o600)
            term.quit()

    def test_the_saved_choice_holds_from_the_start(self):
        files = {"corv.ini": b"future_setting=kept\nice_colours=on\n"}
        with harness.BoardServer(["--then", "I"]) as board, \
                harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)],
                                 files=files) as term:
            term.wait_for(r"ICE END", timeout=30)
            backgrounds, _ = ice_backgrounds(term)
            self.assertEqual(backgrounds, list(range(16)))
            term.send_keys("M-i")
            term.wait_for(r"iCE colours are off")
            term.wait_gone(r"iCE colours are")
            backgrounds, _ = ice_backgrounds(term)
            self.assertEqual(backgrounds, [k & 7 for k in range(16)])
            with open(os.path.join(os.path.dirname(term.config_path), "corv.ini")) as f:
                self.assertEqual(f.read(), "future_setting=kept\nice_colours=off\n")
            term.quit()

    def test_rgb_page_shows_the_nearest_pc_colours(self):
        with harness.BoardServer(["--then", "R"]) as board, \
                harness.Terminal([harness.binary(), "127.0.0.1", str(board.port)]) as term:
            term.wait_for(r"RGB END", timeout=30)
            cells = parse_colored_rows(term.wait_still())
            text = term.rows()
            term.quit()
        for label, (which, colour) in RGB_EXPECTED.items():
            row = next(i for i, line in enumerate(text) if line.startswith(label))
            character, fg, bg = cells[row][10]
            self.assertEqual(character, "S", label)
            self.assertEqual(fg if which == "fg" else bg, colour, label)


if __name__ == "__main__":
    harness.main()
