"""The usage text and the exit codes of the command line."""

import os
import shutil
import subprocess
import tempfile
import unittest

import harness


def usage(name):
    return ("Corvane!\n"
            "usage: %s\n"
            "  -h     - this help screen\n"
            "  <host> - connect to host automatically\n"
            "  -q     - quit corvane after disconnecting from host\n" % name)


class UsageTest(unittest.TestCase):
    def test_help_switches_print_usage_and_exit_zero(self):
        name = os.path.basename(harness.binary())
        for switch in ["-h", "-H", "/h", "/H", "-?", "/?"]:
            with self.subTest(switch=switch):
                result = subprocess.run([harness.binary(), switch, "ignored"],
                                        capture_output=True, text=True, timeout=20)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, usage(name))

    def test_long_help_adds_host_forms_and_files(self):
        name = os.path.basename(harness.binary())
        result = subprocess.run([harness.binary(), "--help"], capture_output=True, text=True,
                                timeout=20)
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith(usage(name)), result.stdout)
        rest = result.stdout[len(usage(name)):]
        for form in ["HOST [PORT]", "HOST:PORT", "telnet://", "[IPv6]:PORT", "ssh://USER@HOST",
                     "corv.cfg", "corv.fon", "known_hosts"]:
            self.assertIn(form, rest)

    def test_long_help_names_the_configured_download_folder(self):
        # From a copy of the program, so the corv.cfg beside it is the
        # test's own; HOME decides the default folder.
        folder = tempfile.mkdtemp(prefix="corvane-usage-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        program = os.path.join(folder, "corvane")
        shutil.copy2(harness.binary(), program)
        env = dict(os.environ, HOME=folder)
        env.pop("XDG_CONFIG_HOME", None)
        cases = [
            (None, "%s/Downloads/ (until the first start sets it)" % folder),
            (harness.config_text("/srv/board/files"), "/srv/board/files/"),
        ]
        for config, shown in cases:
            with self.subTest(shown=shown):
                if config is not None:
                    with open(os.path.join(folder, "corv.cfg"), "w", newline="") as f:
                        f.write(config)
                result = subprocess.run([program, "--help"], capture_output=True, text=True,
                                        env=env, timeout=20)
                self.assertEqual(result.returncode, 0)
                self.assertIn("  downloads (Alt-C):   %s\n" % shown, result.stdout)
                self.assertNotIn("~/Downloads", result.stdout)

    def test_long_help_names_the_settings_folder_in_use(self):
        # The user's folder unless corv.cfg or corv.fon is beside the
        # program; with files in both, the ones beside the program count and
        # the help says the others are not used. Asking creates nothing.
        beside_note = "kept beside the program (corv.cfg or corv.fon is"
        cases = [
            # (beside the program, in the user's folder, XDG_CONFIG_HOME set,
            #  folder shown, notes expected)
            ([], [], False, "{home}/.config/corvane/", ["unless corv.cfg or corv.fon"]),
            ([], [], True, "{xdg}/corvane/", ["unless corv.cfg or corv.fon"]),
            ([], ["corv.cfg"], True, "{xdg}/corvane/", []),
            (["corv.fon"], [], True, "{program}/", [beside_note]),
            (["corv.cfg"], ["corv.cfg", "corv.fon"], False, "{program}/",
             [beside_note, "(those in {home}/.config/corvane/ are not used"]),
        ]
        for beside, in_user, xdg_set, shown, notes in cases:
            with self.subTest(beside=beside, in_user=in_user, xdg_set=xdg_set):
                root = tempfile.mkdtemp(prefix="corvane-usage-")
                self.addCleanup(shutil.rmtree, root, ignore_errors=True)
                names = {"home": os.path.join(root, "home"), "xdg": os.path.join(root, "xdg"),
                         "program": os.path.join(root, "program")}
                for path in names.values():
                    os.mkdir(path)
                program = os.path.join(names["program"], "corvane")
                shutil.copy2(harness.binary(), program)
                env = dict(os.environ, HOME=names["home"])
                env.pop("XDG_CONFIG_HOME", None)
                if xdg_set:
                    env["XDG_CONFIG_HOME"] = names["xdg"]
                user = os.path.join(names["xdg"] if xdg_set else
                                    os.path.join(names["home"], ".config"), "corvane")
                for name in beside:
                    open(os.path.join(names["program"], name), "wb").close()
                if in_user:
                    os.makedirs(user)
                for name in in_user:
                    open(os.path.join(user, name), "wb").close()
                result = subprocess.run([program, "--help"], capture_output=True, text=True,
                                        env=env, timeout=20)
                self.assertEqual(result.returncode, 0)
                self.assertIn("  settings (Alt-C):    %scorv.cfg\n" % shown.format(**names),
                              result.stdout)
                for note in notes:
                    self.assertIn(note.format(**names), result.stdout)
                if not in_user:
                    self.assertFalse(os.path.exists(user))

    def test_version_prints_one_line_and_exits_zero(self):
        result = subprocess.run([harness.binary(), "--version"], capture_output=True,
                                text=True, timeout=20)
        self.assertEqual(result.returncode, 0)
        self.assertRegex(result.stdout, r"\Acorvane \d+\.\d+(\.\d+)*\n\Z")
        help_text = subprocess.run([harness.binary(), "--help"], capture_output=True,
                                   text=True, timeout=20).stdout
        self.assertIn("--version", help_text)

    def test_desktop_entry_command_calls_a_telnet_link(self):
        # What xdg-open runs for telnet://HOST:PORT: the entry's Exec line with
        # the link for %u, the program in place of the installed name.
        with open(os.path.join(harness.ROOT, "docs", "corvane.desktop")) as f:
            exec_line = [line.split("=", 1)[1] for line in f.read().splitlines()
                         if line.startswith("Exec=")][0]
        with harness.BoardServer() as server:
            link = "telnet://127.0.0.1:%d" % server.port
            argv = [harness.binary() if word == "corvane" else word.replace("%u", link)
                    for word in exec_line.split()]
            with harness.Terminal(argv) as term:
                term.wait_for(r"Your choice:")
                term.quit()
                self.assertEqual(term.wait_exit(), 0)

    def test_help_switch_in_second_place_is_not_help(self):
        # -h after a host is ignored: the host is dialled (here a closed port,
        # refused at once) and the program runs on offline until Alt-X.
        with harness.Terminal([harness.binary(), "127.0.0.1:1", "-h"]) as term:
            term.wait_for(r"Connection Refused")
            self.assertNotIn("usage:", term.screen_text())
            term.quit()
            self.assertEqual(term.wait_exit(), 0)


if __name__ == "__main__":
    harness.main()
