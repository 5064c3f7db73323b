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
