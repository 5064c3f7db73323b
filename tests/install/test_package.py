"""The Debian package: `cpack -G DEB` from a release build, its control
fields and contents as dpkg-deb shows them, and the program it installs
running from a scratch root.

    test_package.py --build RELEASE_BUILD_DIR
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = None


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        raise AssertionError("%s failed:\n%s%s" % (" ".join(command), result.stdout,
                                                   result.stderr))
    return result.stdout


class PackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="corvane-package-")
        try:
            run(["cpack", "-G", "DEB", "-B", cls.scratch, "--config",
                 os.path.join(BUILD, "CPackConfig.cmake")], cwd=BUILD, timeout=900)
            packages = glob.glob(os.path.join(cls.scratch, "*.deb"))
            if len(packages) != 1:
                raise AssertionError("expected one package, found %s" % packages)
            cls.package = packages[0]
        except BaseException:
            shutil.rmtree(cls.scratch, ignore_errors=True)
            raise

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_control_fields(self):
        info = run(["dpkg-deb", "--info", self.package])
        fields = dict(re.findall(r"^ (\w[\w-]*): (.*)$", info, re.M))
        self.assertEqual(fields.get("Package"), "corvane")
        self.assertEqual(fields.get("Section"), "net")
        self.assertRegex(fields.get("Maintainer", ""), r"^\S.* <[^@\s]+@[^>\s]+>$")
        self.assertIn("bulletin board", fields.get("Description", ""))
        # dpkg-shlibdeps found the libraries the program links against.
        depends = fields.get("Depends", "")
        for library in ["libc6", "libssh-", "libncursesw", "zlib1g"]:
            with self.subTest(library=library):
                self.assertIn(library, depends)
        self.assertEqual(os.path.basename(self.package),
                         "corvane_%s_%s.deb" % (fields["Version"], fields["Architecture"]))

    def test_contents(self):
        contents = run(["dpkg-deb", "--contents", self.package])
        paths = {line.split()[-1] for line in contents.splitlines()}
        for path in ["./usr/bin/corvane", "./usr/share/man/man1/corvane.1.gz",
                     "./usr/share/applications/corvane.desktop",
                     "./usr/share/doc/corvane/README.md"]:
            with self.subTest(path=path):
                self.assertIn(path, paths)

    def test_installed_program_runs(self):
        root = os.path.join(self.scratch, "root")
        run(["dpkg", "-x", self.package, root])
        program = os.path.join(root, "usr", "bin", "corvane")
        version = run([program, "--version"], timeout=20)
        self.assertRegex(version, r"\Acorvane \d+\.\d+(\.\d+)*\n\Z")
        # Stripped: the package carries no debugging sections.
        self.assertNotIn("debug_info", run(["objdump", "-h", program]))


def main():
    global BUILD
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--build", required=True)
    known, rest = parser.parse_known_args()
    BUILD = os.path.abspath(known.build)
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
