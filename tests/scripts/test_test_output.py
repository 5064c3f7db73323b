"""The test command's output (scripts/test_progress.py and
scripts/test_summary.py, as scripts/test.sh runs them) fed with recorded
build, ctest and fuzz output: every line fits 80 columns, each build step
and each finished test program shows, and the summary names every stage and
skipped test and ends with the count CI reads."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
FIXTURES = os.path.join(HERE, "fixtures")
PROGRESS = os.path.join(ROOT, "scripts", "test_progress.py")
SUMMARY = os.path.join(ROOT, "scripts", "test_summary.py")


def fixture(name):
    return os.path.join(FIXTURES, name)


class TestOutputTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="corvane-test-output-")
        self.addCleanup(shutil.rmtree, self.work, True)

    def run_script(self, args, stdin_file=None, status=0):
        stdin = open(stdin_file, "rb") if stdin_file else subprocess.DEVNULL
        try:
            result = subprocess.run([sys.executable] + args, stdin=stdin, capture_output=True)
        finally:
            if stdin_file:
                stdin.close()
        self.assertEqual(result.returncode, status, result.stderr.decode(errors="replace"))
        lines = result.stdout.decode().splitlines()
        for line in lines:
            self.assertLessEqual(len(line), 80, line)
        return lines

    def test_build_steps_are_short_lines_and_the_log_keeps_everything(self):
        cases = [
            ("build_ok.log", ["[  1/241] date_time_format.cpp",
                              "[239/241] linking zmodem_session_test",
                              "[241/241] linking zmodem_sender_test"]),
            ("build_failed.log", ["[1/4] bad.cpp", "[2/4] a.cpp"]),
            ("build_make.log", ["[ 50%] a.cpp", "[100%] linking a_test", "[100%] built a_test"]),
        ]
        for name, expected in cases:
            with self.subTest(name):
                log = os.path.join(self.work, name)
                lines = self.run_script([PROGRESS, "build", log], fixture(name))
                for line in expected:
                    self.assertIn(line, lines)
                self.assertTrue(all(re.match(r"\[ *\d+(/\d+|%)\] \S", line) for line in lines),
                                lines)
                with open(log, "rb") as got, open(fixture(name), "rb") as recorded:
                    self.assertEqual(got.read(), recorded.read())

        # A compiler's message, as a failed build shows it, is broken up,
        # not cut: nothing of it is lost.
        lines = self.run_script([PROGRESS, "wrap"], fixture("build_failed.log"))
        with open(fixture("build_failed.log"), encoding="utf-8") as f:
            self.assertEqual("".join(lines), f.read().replace("\n", ""))

    def test_one_line_per_finished_program_or_e2e_file(self):
        log = os.path.join(self.work, "ctest.log")
        lines = self.run_script([PROGRESS, "ctest", log, fixture("tests.json")],
                                fixture("ctest.log"))
        # The four cases of the GoogleTest program make one line, once its
        # last case has ended; each e2e file makes its own.
        self.assertEqual(len(lines), 3, lines)
        self.assertRegex(lines[0], r"^\[1/3\] FAIL a_test +1 passed, 1 failed, 2 skipped +0\.0 s$")
        self.assertRegex(lines[1], r"^\[2/3\] FAIL e2e_test_a_rather_long_end_to_end\S*\.\.\. "
                                   r"failed +0\.3 s$")
        self.assertRegex(lines[2], r"^\[3/3\] ok +e2e_py +passed +0\.3 s$")

        # Without ctest's listing each test is a line of its own.
        lines = self.run_script([PROGRESS, "ctest", log], fixture("ctest.log"))
        self.assertEqual(len(lines), 6, lines)

    def test_parameterised_names_with_blanks_and_dots_pass_as_one_program(self):
        # GoogleTest names a parameterised case after its value, blanks, dots
        # and all; only the padding dots before the result end the name.
        names = ["Table/T.Case/plain  # GetParam() = 0",
                 "Keys/T.Case/up  # GetParam() = 80-byte object <80-D3 00-00 ... 4A-00>"]
        listing = os.path.join(self.work, "tests.json")
        with open(listing, "w") as f:
            json.dump({"tests": [{"name": name, "command": ["/b/p_test", "--gtest_filter=x"]}
                                 for name in names]}, f)
        recorded = os.path.join(self.work, "ctest.out")
        with open(recorded, "w") as f:
            for number, name in enumerate(names, 1):
                f.write("%d/2 Test #%d: %s %s   Passed    0.01 sec\n"
                        % (number, number, name, "." * 20))
        lines = self.run_script([PROGRESS, "ctest", os.path.join(self.work, "log"), listing],
                                recorded)
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^\[1/1\] ok +p_test +2 passed +0\.0 s$")

    def test_summary_of_every_stage_ends_with_the_count(self):
        unit = os.path.join(self.work, "unit.json")
        fuzz = os.path.join(self.work, "fuzz.json")
        failures = self.run_script([SUMMARY, "stage", "unit and e2e tests",
                                    fixture("results.xml"), unit], status=1)
        self.assertIn("==== FAILED: Other.Fails ====", failures)
        self.assertIn("one is not two", failures)
        self.run_script([SUMMARY, "fuzz", "fuzzing", fixture("fuzz.log"), fuzz], status=1)
        # A stage that passed: the same record with the failures taken out.
        with open(unit) as f:
            record = json.load(f)
        record.update(title="threaded tests under ThreadSanitizer", failed=0)
        tsan = os.path.join(self.work, "tsan.json")
        with open(tsan, "w") as f:
            json.dump(record, f)

        lines = self.run_script([SUMMARY, "total", unit, tsan, fuzz], status=1)
        text = "\n".join(lines)
        # The e2e file's cases are counted one by one: 3 passed is the
        # program's one case and e2e_py's one, and the failing file's other.
        self.assertRegex(text, r"\n  unit and e2e tests +3 passed, 2 failed, 3 skipped\n")
        self.assertRegex(text, r"\n  threaded tests under ThreadSanitizer +3 passed, 0 failed, "
                               r"3 skipped\n")
        self.assertRegex(text, r"\n  fuzzing +2 passed, 1 failed\n")
        for skipped in ("  Suite.Skips: needs root to make an account", "  Other.Off: disabled",
                        "  e2e_py.test_b: needs /usr/sbin/sshd and ssh-keygen"):
            self.assertIn(skipped, lines)
        self.assertEqual(lines[-1], "8 passed, 3 failed, 6 skipped")

        # All passed and nothing skipped: the plain count, and status 0.
        with open(tsan, "w") as f:
            json.dump({"title": "t", "passed": 5, "failed": 0, "skipped": []}, f)
        self.assertEqual(self.run_script([SUMMARY, "total", tsan])[-1], "5 passed, 0 failed")

    def test_a_missing_report_is_a_failure_said_in_a_line(self):
        record = os.path.join(self.work, "r.json")
        lines = self.run_script([SUMMARY, "stage", "unit and e2e tests",
                                 os.path.join(self.work, "none.xml"), record], status=1)
        self.assertTrue(any("no report from ctest" in line for line in lines), lines)
        self.assertEqual(self.run_script([SUMMARY, "total", record], status=1)[-1],
                         "0 passed, 1 failed")


if __name__ == "__main__":
    unittest.main(verbosity=2)
