#!/usr/bin/env python3
"""Filters that let the test command show its progress in an 80-column
terminal while the full output goes to a log:

    test_progress.py build LOG         the build's output on stdin: LOG gets
                                       all of it, the screen one short line
                                       per step ("[117/241] x_test.cpp")
    test_progress.py ctest LOG [JSON]  ctest's output on stdin: LOG gets all
                                       of it, the screen one line per test
                                       program or e2e file once it has
                                       finished (JSON: ctest --show-only=
                                       json-v1, to group a program's cases)
    test_progress.py wrap              stdin to stdout, lines longer than 80
                                       columns broken into pieces

Each filter reads to the end of its input; the exit status is that of the
command before it, which the caller takes from its pipe.
"""

import json
import os
import re
import sys

WIDTH = 80


def fit(line):
    """A progress line cut to the width (its end is the least telling)."""
    return line if len(line) <= WIDTH else line[:WIDTH - 3] + "..."


def wrap(line):
    """A message line broken into pieces of the width, nothing lost."""
    line = line.rstrip("\n").expandtabs(8)
    if not line:
        return [""]
    return [line[start:start + WIDTH] for start in range(0, len(line), WIDTH)]


# Build steps -------------------------------------------------------------

NINJA_STEP = re.compile(r"^\[\s*(\d+)/(\d+)\]\s+(.*)$")
MAKE_STEP = re.compile(r"^\[\s*(\d+)%\]\s+(.*)$")


def step_name(text):
    """What a build step works on, in few words: a source file's name, or
    the program it links."""
    match = re.match(r"Building \w+ object (\S+)$", text)
    if match:
        name = os.path.basename(match.group(1))
        return name[:-2] if name.endswith(".o") else name
    match = re.match(r"Linking \w+ (?:executable|static library|shared library|module) (\S+)$",
                     text)
    if match:
        return "linking " + os.path.basename(match.group(1))
    match = re.match(r"Built target (\S+)$", text)
    if match:
        return "built " + match.group(1)
    return text


def build_line(line):
    """The screen's line for a line of build output, or None."""
    match = NINJA_STEP.match(line)
    if match:
        done, total, text = match.groups()
        return fit("[%*s/%s] %s" % (len(total), done, total, step_name(text)))
    match = MAKE_STEP.match(line)
    if match:
        percent, text = match.groups()
        return fit("[%3s%%] %s" % (percent, step_name(text)))
    return None


def filter_build(source, log, out):
    for line in source:
        log.write(line)
        log.flush()
        shown = build_line(line.rstrip("\n"))
        if shown is not None:
            out.write(shown + "\n")
            out.flush()


# Test results ------------------------------------------------------------

# " 12/241 Test  #37: Name ........................***Failed    1.02 sec"
# A name may hold blanks and dots (a parameterised case: "Table/Case/x  #
# GetParam() = 80-byte object <...>"): the last run of padding dots ends it.
RESULT = re.compile(
    r"^\s*(\d+)/(\d+) Test\s+#(\d+): (.+) \.+\s*(?:\*\*\*)?(.*?)\s+([\d.]+) sec")


def outcome_of(status):
    """passed, failed or skipped, for ctest's word for a test's end."""
    if status == "Passed":
        return "passed"
    if status == "Skipped" or status.startswith("Not Run"):
        return "skipped"
    return "failed"


def program_of(test):
    """The group a test of ctest's JSON listing belongs to: its program for
    a GoogleTest case, else the test itself (an e2e file)."""
    command = test.get("command") or []
    name = test.get("name", "?")
    if command and "." in name and not os.path.basename(command[0]).startswith("python"):
        return os.path.basename(command[0])
    return name


def load_groups(path):
    """Test name -> group, from ctest --show-only=json-v1; empty without."""
    if not path:
        return {}
    try:
        with open(path) as f:
            listing = json.load(f)
    except (OSError, ValueError):
        return {}
    return {test.get("name"): program_of(test) for test in listing.get("tests", [])}


class Groups:
    """Counts each group's results, and says when a group is complete."""

    def __init__(self, groups):
        self.group_of = groups
        self.expected = {}
        for group in groups.values():
            self.expected[group] = self.expected.get(group, 0) + 1
        self.results = {}
        self.finished = 0

    def total(self):
        return len(self.expected)

    def add(self, name, outcome, seconds):
        """Returns the group's line once its last test has ended."""
        group = self.group_of.get(name)
        if group is None:  # not in the listing: a group of its own
            group = name
            self.expected[group] = self.expected.get(group, 0) + 1
        counts = self.results.setdefault(group, {"passed": 0, "failed": 0, "skipped": 0,
                                                 "seconds": 0.0})
        counts[outcome] += 1
        counts["seconds"] += seconds
        done = counts["passed"] + counts["failed"] + counts["skipped"]
        if done < self.expected[group]:
            return None
        self.finished += 1
        return self.line(group, counts)

    def unfinished(self):
        """Lines for the groups some of whose tests never reported."""
        for group, counts in sorted(self.results.items()):
            done = counts["passed"] + counts["failed"] + counts["skipped"]
            if done < self.expected[group]:
                self.finished += 1
                yield self.line(group, counts, missing=self.expected[group] - done)

    def line(self, group, counts, missing=0):
        total = max(self.total(), self.finished)
        mark = "FAIL" if counts["failed"] or missing else "ok"
        if self.expected[group] == 1 and not missing:
            # An e2e file is one test to ctest: its cases are counted at the end.
            parts = [next(word for word in ("failed", "skipped", "passed") if counts[word])]
        else:
            parts = ["%d passed" % counts["passed"]]
            if counts["failed"]:
                parts.append("%d failed" % counts["failed"])
            if counts["skipped"]:
                parts.append("%d skipped" % counts["skipped"])
            if missing:
                parts.append("%d unfinished" % missing)
        head = "[%*d/%d] %-4s " % (len(str(total)), self.finished, total, mark)
        tail = " %s %7.1f s" % (", ".join(parts), counts["seconds"])
        room = WIDTH - len(head) - len(tail)
        name = group if len(group) <= room else group[:max(room - 3, 0)] + "..."
        return fit(head + name.ljust(room) + tail)


def filter_ctest(source, log, out, groups_path=None):
    groups = Groups(load_groups(groups_path))
    for line in source:
        log.write(line)
        log.flush()
        match = RESULT.match(line)
        if not match:
            continue
        name, status, seconds = match.group(4), match.group(5), float(match.group(6))
        shown = groups.add(name, outcome_of(status), seconds)
        if shown is not None:
            out.write(shown + "\n")
            out.flush()
    for shown in groups.unfinished():
        out.write(shown + "\n")


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in ("build", "ctest", "wrap"):
        sys.exit(__doc__)
    mode = sys.argv[1]
    # Compiler and test output may hold any bytes: kept, never a crash here.
    source = open(sys.stdin.fileno(), "r", errors="replace", closefd=False)
    if mode == "wrap":
        for line in source:
            for piece in wrap(line):
                sys.stdout.write(piece + "\n")
        return
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    with open(sys.argv[2], "w", errors="replace") as log:
        if mode == "build":
            filter_build(source, log, sys.stdout)
        else:
            filter_ctest(source, log, sys.stdout, sys.argv[3] if len(sys.argv) > 3 else None)


if __name__ == "__main__":
    main()
