#!/usr/bin/env python3
"""The test command's results, in lines that fit an 80-column terminal.

    test_summary.py stage TITLE RESULTS.xml RECORD   a ctest JUnit report:
        shows every failure in full and writes the stage's counts to RECORD
    test_summary.py fuzz TITLE LOG RECORD            the same for the output
        of tests/fuzz/run_fuzz.sh (a target with no findings passed)
    test_summary.py total RECORD...                  one line per stage with
        its passed, failed and skipped, each skipped test with its reason,
        and last the plain "N passed, N failed" (", N skipped") count

stage and fuzz exit 1 when a test failed or none ran; total when any stage
failed. An e2e file counts its cases (the unittest report inside it), a
GoogleTest case counts once.
"""

import json
import re
import sys
import xml.etree.ElementTree as ElementTree

WIDTH = 80

# unittest's verbose lines and closing report, inside an e2e file's output.
CASE_SKIPPED = re.compile(r"^(test\w*) \([^)]*\)(?: \[[^\]]*\])? \.\.\. skipped '(.*)'$", re.M)
RAN = re.compile(r"^Ran (\d+) tests? in ", re.M)
CLOSING = re.compile(r"^(OK|FAILED)(?: \((.*)\))?$", re.M)


def wrap(text):
    """Lines of text broken into pieces of the width, nothing lost."""
    for line in text.expandtabs(8).splitlines():
        if not line:
            yield ""
        for start in range(0, len(line), WIDTH):
            yield line[start:start + WIDTH]


def gtest_skip_reason(output):
    # GoogleTest prints "file:line: Skipped" and the message below it.
    lines = output.splitlines()
    for index, line in enumerate(lines):
        if line.endswith(": Skipped") and index + 1 < len(lines):
            reason = lines[index + 1].strip()
            if reason and not reason.startswith("[  SKIPPED ]"):
                return reason
    return "skipped"


def unittest_counts(output):
    """(passed, failed, skipped cases with reasons) of a unittest run's
    output, or None when it holds no closing report."""
    ran = RAN.findall(output)
    closing = CLOSING.findall(output)
    if not ran or not closing:
        return None
    total = int(ran[-1])
    numbers = dict((key.strip(), int(value)) for key, value in
                   (part.split("=") for part in closing[-1][1].split(",") if "=" in part))
    failed = numbers.get("failures", 0) + numbers.get("errors", 0) + \
        numbers.get("unexpected successes", 0)
    skipped = CASE_SKIPPED.findall(output)
    skipped_count = numbers.get("skipped", len(skipped))
    # A run with no closing report of its own failed as a whole.
    if closing[-1][0] == "FAILED" and not failed:
        failed = 1
    return max(total - failed - skipped_count, 0), failed, skipped


def read_stage(title, path):
    """The record of a ctest JUnit report, and its failures' output."""
    root = ElementTree.parse(path).getroot()
    record = {"title": title, "passed": 0, "failed": 0, "skipped": []}
    failures = []
    for case in root.iter("testcase"):
        name = case.get("name", "?")
        output = case.findtext("system-out") or ""
        failed = case.find("failure") is not None or case.get("status") == "fail"
        disabled = case.get("status") == "disabled"
        skipped = not failed and (case.find("skipped") is not None or
                                  case.get("status") in ("notrun", "disabled"))
        inner = unittest_counts(output)
        if inner is not None:
            passed, failed_cases, skipped_cases = inner
            record["passed"] += passed
            record["failed"] += failed_cases or (1 if failed else 0)
            record["skipped"] += [["%s.%s" % (name, case_name), reason]
                                  for case_name, reason in skipped_cases]
        elif failed:
            record["failed"] += 1
        elif skipped:
            reason = "disabled" if disabled else gtest_skip_reason(output)
            record["skipped"].append([name, reason])
        else:
            record["passed"] += 1
        if failed:
            failures.append((name, output))
    return record, failures


def read_fuzz(title, path):
    """The record of run_fuzz.sh's output: each target with no findings
    passed, each with a finding failed."""
    record = {"title": title, "passed": 0, "failed": 0, "skipped": []}
    with open(path, errors="replace") as f:
        for line in f:
            if re.match(r"^\S+: no findings", line):
                record["passed"] += 1
            elif re.match(r"^\S+: FINDING", line):
                record["failed"] += 1
    return record


def counts_text(passed, failed, skipped):
    text = "%d passed, %d failed" % (passed, failed)
    return text + (", %d skipped" % skipped if skipped else "")


def total(paths):
    records = []
    for path in paths:
        with open(path) as f:
            records.append(json.load(f))
    print("Summary:")
    for record in records:
        counts = counts_text(record["passed"], record["failed"], len(record["skipped"]))
        room = WIDTH - 2 - len(counts) - 1
        title = record["title"]
        title = title if len(title) <= room else title[:room - 3] + "..."
        print("  %s %s" % (title.ljust(room), counts))
    skipped = [(record["title"], name, reason) for record in records
               for name, reason in record["skipped"]]
    if skipped:
        print("Skipped:")
        for _, name, reason in skipped:
            for line in wrap("  %s: %s" % (name, reason)):
                print(line)
    passed = sum(record["passed"] for record in records)
    failed = sum(record["failed"] for record in records)
    print(counts_text(passed, failed, len(skipped)))
    return 1 if failed else 0


def write_record(record, path):
    with open(path, "w") as f:
        json.dump(record, f)


def main():
    args = sys.argv[1:]
    if len(args) == 4 and args[0] == "stage":
        try:
            record, failures = read_stage(args[1], args[2])
        except (OSError, ElementTree.ParseError) as error:
            # ctest ended before it wrote its report: a failure, said so.
            record = {"title": args[1], "passed": 0, "failed": 1, "skipped": []}
            failures = [("the report of the " + args[1], "no report from ctest: %s" % error)]
        for name, output in failures:
            print("")
            for line in wrap("==== FAILED: %s ====" % name):
                print(line)
            for line in wrap(output.rstrip()):
                print(line)
        write_record(record, args[3])
        sys.exit(1 if record["failed"] or not record["passed"] else 0)
    if len(args) == 4 and args[0] == "fuzz":
        record = read_fuzz(args[1], args[2])
        write_record(record, args[3])
        sys.exit(1 if record["failed"] or not record["passed"] else 0)
    if len(args) >= 2 and args[0] == "total":
        sys.exit(total(args[1:]))
    sys.exit(__doc__)


if __name__ == "__main__":
    main()
