#!/usr/bin/env python3
"""Turns a ctest JUnit report into a log that fits an 80-column terminal:
one line per suite (tests passed, failed, skipped, time) and every failure
in full.

    test_summary.py RESULTS.xml [TITLE]

Exits 1 when a test failed or none ran, else 0. The last line is the plain
"N passed, N failed" count.
"""

import sys
import xml.etree.ElementTree as ElementTree


def suite_of(name):
    # GoogleTest names are Suite.Case or Prefix/Suite.Case/Param; e2e tests
    # are e2e_test_file; a suite is what stands before the first ".".
    base = name.split(".")[0]
    return base.split("/")[-1] if "/" in base else base


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    title = sys.argv[2] if len(sys.argv) > 2 else "tests"
    root = ElementTree.parse(sys.argv[1]).getroot()
    suites = {}
    failures = []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        entry = suites.setdefault(suite_of(name), [0, 0, 0.0, 0])
        failed = case.find("failure") is not None or case.get("status") == "fail"
        skipped = not failed and (case.find("skipped") is not None or
                                  case.get("status") in ("notrun", "disabled"))
        entry[3 if skipped else 1 if failed else 0] += 1
        entry[2] += float(case.get("time") or 0)
        if failed:
            out = case.findtext("system-out") or ""
            failures.append((name, out))
    print("%s: %d suites" % (title, len(suites)))
    for suite in sorted(suites):
        passed, failed, seconds, skipped = suites[suite]
        mark = "FAIL" if failed else "ok"
        label = suite if len(suite) <= 40 else suite[:37] + "..."
        line = "  %-4s %-40s %4d passed" % (mark, label, passed)
        if failed:
            line += " %d failed" % failed
        if skipped:
            line += " %d skipped" % skipped
        print("%s %6.1f s" % (line, seconds))
    for name, out in failures:
        print("\n==== FAILED: %s ====" % name)
        print(out.rstrip())
    total_passed = sum(s[0] for s in suites.values())
    total_failed = sum(s[1] for s in suites.values())
    total_skipped = sum(s[3] for s in suites.values())
    line = "%d passed, %d failed" % (total_passed, total_failed)
    print(line + (", %d skipped" % total_skipped if total_skipped else ""))
    sys.exit(1 if total_failed or not total_passed else 0)


if __name__ == "__main__":
    main()
