#!/usr/bin/env bash
# Builds Corvane with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test: unit tests, the real telnet server and tmux end-to-end tests, the
# unit tests of threaded code again under ThreadSanitizer, and a bounded
# fuzzing run. Installs what the tests need when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake make pkg-config python3 libncurses-dev libgtest-dev \
  libbenchmark-dev libvterm-dev clang libclang-rt-dev tmux lrzsz inetutils-telnetd \
  libssh-dev zlib1g-dev openssh-server nodejs
# Some Node.js builds bring npm along; Debian's own packs it apart.
command -v npm >/dev/null || "$root/scripts/deps.sh" npm
# zmodem.js, a second ZMODEM implementation the end-to-end tests run on the board.
[ -d "$root/tests/peers/zmodemjs/node_modules/zmodem.js" ] ||
  npm install --prefix "$root/tests/peers/zmodemjs" --no-audit --no-fund --loglevel=error >/dev/null
jobs=$(nproc)

# Builds quietly into a log beside the build, one line to say so; a failed
# build shows the end of its log, where the compiler's message is.
quiet_build() {
  local dir=$1
  shift
  echo "building $(basename "$dir") (log: $dir/build.log)"
  if ! cmake --build "$dir" -j"$jobs" "$@" >"$dir/build.log" 2>&1; then
    grep -E -A8 'error|warning' "$dir/build.log" | head -n 80 || tail -n 40 "$dir/build.log"
    echo "the build of $(basename "$dir") failed"
    exit 1
  fi
}

build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
quiet_build "$build"
# The optimiser finds warnings a debug build does not: the program as
# scripts/run.sh builds it must be warning-free too.
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
quiet_build "$root/build-release" --target corvane corvane_dump

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# ctest's own result lines are padded past 80 columns, so its log stays in
# the build folder and what is shown is one line per suite and each failure
# in full; the closing pass/fail count is left in $count.
run_tests() {
  local dir=$1 title=$2 status=0 summary
  echo "running the $title (ctest's full log: $dir/ctest.log)"
  ctest --test-dir "$dir" -j"$jobs" --output-junit "$dir/results.xml" >"$dir/ctest.log" 2>&1 ||
    status=$?
  if ! summary=$(python3 "$root/scripts/test_summary.py" "$dir/results.xml" "$title") ||
    [ "$status" -ne 0 ]; then
    echo "$summary"
    tail -n 40 "$dir/ctest.log"
    exit 1
  fi
  echo "$summary"
  count=${summary##*$'\n'}
}

run_tests "$build" "unit and e2e tests"
all_count=$count

# The tests of the code that runs threads once more under ThreadSanitizer,
# which cannot share a build with AddressSanitizer.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
quiet_build "$tsan" --target threaded_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
run_tests "$tsan" "threaded tests under ThreadSanitizer"

if [ -x "$root/tests/fuzz/run_fuzz.sh" ]; then
  "$root/tests/fuzz/run_fuzz.sh" "${FUZZ_SECONDS:-60}"
fi
echo "All tests passed."
echo "$all_count"
