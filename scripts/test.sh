#!/usr/bin/env bash
# Builds Corvane with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test: unit tests, the real telnet server and tmux end-to-end tests, the
# install and its manual page, the Debian package of a release build, the
# unit tests of threaded code again under ThreadSanitizer, and a bounded
# fuzzing run. Installs what the tests need when it is missing.
#   scripts/test.sh                           every stage
#   scripts/test.sh unit|package|tsan|fuzz    only the stages named
# Shows each build step and each finished test program as it goes, and ends
# with a summary of every stage; the last line is "N passed, N failed" (and
# ", N skipped"), which CI reads.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake make pkg-config python3 libncurses-dev libgtest-dev \
  libbenchmark-dev libvterm-dev clang libclang-rt-dev tmux lrzsz inetutils-telnetd \
  libssh-dev zlib1g-dev openssh-server nodejs man-db desktop-file-utils dpkg-dev file
# Some Node.js builds bring npm along; Debian's own packs it apart.
command -v npm >/dev/null || "$root/scripts/deps.sh" npm
# zmodem.js, a second ZMODEM implementation the end-to-end tests run on the board.
[ -d "$root/tests/peers/zmodemjs/node_modules/zmodem.js" ] ||
  npm install --prefix "$root/tests/peers/zmodemjs" --no-audit --no-fund --loglevel=error >/dev/null
jobs=$(nproc)
progress="$root/scripts/test_progress.py"
summary="$root/scripts/test_summary.py"

# Stages to run: all of them unless named (unit: the unit, e2e and install
# tests with the release build's warning check; package: the Debian package of
# that release build; tsan; fuzz).
stages=${*:-unit package tsan fuzz}
for stage in $stages; do
  case "$stage" in
    unit | package | tsan | fuzz) ;;
    *) echo "usage: scripts/test.sh [unit] [package] [tsan] [fuzz]" >&2; exit 2 ;;
  esac
done
wanted() { [[ " $stages " == *" $1 "* ]]; }

# Each stage leaves its counts in a record; the summary reads them all.
records=()
finish() {
  [ ${#records[@]} -eq 0 ] || python3 "$summary" total "${records[@]}" || true
  exit "$1"
}

# Builds with one short line per step on the screen and everything in a log
# beside the build; a failed build shows the end of its log, where the
# compiler's message is.
quiet_build() {
  local dir=$1 name
  shift
  name=$(basename "$dir")
  echo "building $name (full log: $name/build.log)"
  if ! cmake --build "$dir" -j"$jobs" "$@" 2>&1 | python3 "$progress" build "$dir/build.log"; then
    { grep -E -A8 'error|warning' "$dir/build.log" | head -n 80 || tail -n 40 "$dir/build.log"; } |
      python3 "$progress" wrap
    echo "the build of $name failed"
    finish 1
  fi
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# One line per test program or e2e file as it finishes (ctest's own lines
# are padded past 80 columns, so they stay in its log), then each failure in
# full.
run_tests() {
  local dir=$1 title=$2 name status=0
  name=$(basename "$dir")
  echo "running the $title (full log: $name/ctest.log)"
  ctest --test-dir "$dir" --show-only=json-v1 >"$dir/tests.json" 2>/dev/null || true
  ctest --test-dir "$dir" -j"$jobs" --output-junit "$dir/results.xml" 2>&1 |
    python3 "$progress" ctest "$dir/ctest.log" "$dir/tests.json" || status=$?
  records+=("$dir/summary.json")
  if ! python3 "$summary" stage "$title" "$dir/results.xml" "$dir/summary.json" ||
    [ "$status" -ne 0 ]; then
    finish 1
  fi
}

# The release build: the program as scripts/run.sh builds it, and the one the
# Debian package is made from.
release_build() {
  cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null
}

if wanted unit; then
  build="$root/build-test"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  quiet_build "$build"
  # The optimiser finds warnings a debug build does not: the program as
  # scripts/run.sh builds it must be warning-free too.
  release_build
  quiet_build "$root/build-release" --target corvane corvane_dump
  run_tests "$build" "unit and e2e tests"
fi

if wanted package; then
  # cpack -G DEB from the release build (stripped), its fields and contents,
  # and the program it installs run from a scratch root.
  release_build -DCORVANE_PACKAGE_TESTS=ON
  quiet_build "$root/build-release"
  run_tests "$root/build-release" "Debian package test"
fi

if wanted tsan; then
  # The tests of the code that runs threads once more under ThreadSanitizer,
  # which cannot share a build with AddressSanitizer.
  tsan="$root/build-tsan"
  cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  quiet_build "$tsan" --target threaded_tests
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  run_tests "$tsan" "threaded tests under ThreadSanitizer"
fi

if wanted fuzz && [ -x "$root/tests/fuzz/run_fuzz.sh" ]; then
  fuzz_log=$(mktemp)
  trap 'rm -f "$fuzz_log" "$fuzz_log.json"' EXIT
  status=0
  "$root/tests/fuzz/run_fuzz.sh" "${FUZZ_SECONDS:-60}" 2>&1 | tee "$fuzz_log" |
    python3 "$progress" wrap || status=$?
  records+=("$fuzz_log.json")
  if ! python3 "$summary" fuzz "fuzzing" "$fuzz_log" "$fuzz_log.json" || [ "$status" -ne 0 ]; then
    finish 1
  fi
fi

echo "All tests passed."
finish 0
