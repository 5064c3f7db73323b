"""What `cmake --install` puts on a system: the program where PATH finds it,
the manual page that man renders cleanly and that names every option and Alt
key, the README, and a desktop entry that claims telnet:// links.

    test_install.py --build BUILD_DIR --source SOURCE_DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None
SOURCE = None


def project_version():
    with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
        match = re.search(r"^CMAKE_PROJECT_VERSION:\w+=(.+)$", f.read(), re.M)
    return match.group(1)


def rendered_page():
    """The manual page as man shows it at 80 columns, with the words
    hyphenated at line ends joined again; man's warnings as the second
    value."""
    env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", LC_ALL="C.UTF-8", MAN_KEEP_FORMATTING="")
    result = subprocess.run(["man", "--warnings", "-l", os.path.join(BUILD, "corvane.1.gz")],
                            capture_output=True, text=True, env=env, timeout=60)
    if result.returncode != 0:
        raise AssertionError("man failed: %s" % result.stderr)
    text = re.sub(r"[\u2010-]\n\s*", "", result.stdout)
    return " ".join(text.split()), result.stderr


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="corvane-install-")
        result = subprocess.run(["cmake", "--install", BUILD, "--prefix", cls.prefix],
                                capture_output=True, text=True, timeout=120)
        if result.returncode != 0:
            shutil.rmtree(cls.prefix, ignore_errors=True)
            raise AssertionError("cmake --install failed:\n%s%s" % (result.stdout, result.stderr))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def test_files_land_in_their_places(self):
        for path in ["bin/corvane", "share/man/man1/corvane.1.gz",
                     "share/doc/corvane/README.md", "share/applications/corvane.desktop"]:
            with self.subTest(path=path):
                self.assertTrue(os.path.isfile(os.path.join(self.prefix, path)))
        self.assertTrue(os.access(os.path.join(self.prefix, "bin", "corvane"), os.X_OK))
        # The page's source and the tests' files stay out of the install.
        installed = [os.path.relpath(os.path.join(folder, name), self.prefix)
                     for folder, _, names in os.walk(self.prefix) for name in names]
        self.assertEqual(sorted(installed),
                         ["bin/corvane", "share/applications/corvane.desktop",
                          "share/doc/corvane/README.md", "share/doc/corvane/architecture.md",
                          "share/man/man1/corvane.1.gz"])

    def test_installed_program_keeps_its_settings_in_the_user_folder(self):
        # Run from a folder it may not write to, as from /usr/bin: the
        # version, and --help naming ~/.config/corvane without creating it.
        os.chmod(os.path.join(self.prefix, "bin"), 0o555)
        self.addCleanup(os.chmod, os.path.join(self.prefix, "bin"), 0o755)
        program = os.path.join(self.prefix, "bin", "corvane")
        home = tempfile.mkdtemp(prefix="corvane-home-")
        self.addCleanup(shutil.rmtree, home, ignore_errors=True)
        env = dict(os.environ, HOME=home, ASAN_OPTIONS="detect_leaks=0")
        env.pop("XDG_CONFIG_HOME", None)
        version = subprocess.run([program, "--version"], capture_output=True, text=True,
                                 env=env, timeout=20)
        self.assertEqual((version.returncode, version.stdout),
                         (0, "corvane %s\n" % project_version()))
        shown = subprocess.run([program, "--help"], capture_output=True, text=True, env=env,
                               timeout=20)
        self.assertEqual(shown.returncode, 0)
        self.assertIn("  settings (Alt-C):    %s/.config/corvane/corv.cfg\n" % home, shown.stdout)
        self.assertEqual(os.listdir(home), [])


class ManualPageTest(unittest.TestCase):
    def test_renders_without_warnings(self):
        _, warnings = rendered_page()
        self.assertEqual(warnings, "")

    def test_names_every_option_the_help_prints_and_every_alt_key(self):
        page, _ = rendered_page()
        help_text = subprocess.run([os.path.join(BUILD, "corvane"), "--help"],
                                   capture_output=True, text=True, timeout=20,
                                   env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0")).stdout
        options = re.findall(r"^  (-[-\w?]+)", help_text, re.M)
        self.assertGreaterEqual(set(options), {"-h", "-q", "--help", "--version"})
        with open(os.path.join(SOURCE, "src", "config", "help_pages.cpp")) as f:
            alt_keys = set(re.findall(r'"(Alt-.)"', f.read()))
        self.assertIn("Alt-X", alt_keys)
        for word in options + sorted(alt_keys):
            with self.subTest(word=word):
                self.assertRegex(page, r"(?<![-\w])%s(?![\w-])" % re.escape(word))

    def test_has_the_sections_and_names_a_user_looks_up(self):
        page, _ = rendered_page()
        for word in ["SYNOPSIS", "HOSTS", "OPTIONS", "KEYS", "FILES", "EXIT STATUS",
                     "ENVIRONMENT", "EXAMPLES", "telnet://", "ssh://", "corv.cfg", "corv.fon",
                     "corv.ini", "~/Downloads", ".ans", ".html", "TERM", "LANG",
                     "XDG_CONFIG_HOME", "HOME", "SHELL", "corvane %s" % project_version()]:
            with self.subTest(word=word):
                self.assertIn(word, page)


class DesktopEntryTest(unittest.TestCase):
    ENTRY = None

    @classmethod
    def setUpClass(cls):
        cls.ENTRY = os.path.join(SOURCE, "docs", "corvane.desktop")

    def test_validates(self):
        result = subprocess.run(["desktop-file-validate", self.ENTRY], capture_output=True,
                                text=True, timeout=30)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_claims_telnet_links_and_runs_in_a_terminal(self):
        with open(self.ENTRY) as f:
            fields = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        self.assertEqual(fields["Terminal"], "true")
        # %u hands over the link as it is; the program takes telnet://HOST:PORT/.
        self.assertEqual(fields["Exec"], "corvane %u")
        # The desktop database that xdg-open consults names this entry for
        # telnet links once it is installed.
        applications = tempfile.mkdtemp(prefix="corvane-applications-")
        self.addCleanup(shutil.rmtree, applications, ignore_errors=True)
        shutil.copy(self.ENTRY, applications)
        subprocess.run(["update-desktop-database", applications], check=True, timeout=30)
        with open(os.path.join(applications, "mimeinfo.cache")) as f:
            self.assertIn("x-scheme-handler/telnet=corvane.desktop;", f.read().splitlines())


def main():
    global BUILD, SOURCE
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    known, rest = parser.parse_known_args()
    BUILD, SOURCE = os.path.abspath(known.build), os.path.abspath(known.source)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
