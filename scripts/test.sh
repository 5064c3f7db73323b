#!/usr/bin/env bash
# Builds Corvane with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test: unit tests, the real telnet server and tmux end-to-end tests, the
# unit tests of threaded code again under ThreadSanitizer, and a bounded
# fuzzing run. Installs what the tests need when it is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" g++ cmake make pkg-config python3 libncurses-dev libgtest-dev \
  libbenchmark-dev libvterm-dev clang libclang-rt-dev tmux lrzsz inetutils-telnetd \
  libssh-dev openssh-server
jobs=$(nproc)

build="$root/build-test"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCORVANE_SANITIZE=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j"$jobs"
# The optimiser finds warnings a debug build does not: the program as
# scripts/run.sh builds it must be warning-free too.
cmake -S "$root" -B "$root/build-release" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TESTS=OFF \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$root/build-release" -j"$jobs" --target corvane corvane_dump

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$build" --output-on-failure -j"$jobs"

# The tests of the code that runs threads once more under ThreadSanitizer,
# which cannot share a build with AddressSanitizer.
tsan="$root/build-tsan"
cmake -S "$root" -B "$tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_TSAN=ON \
  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$tsan" -j"$jobs" --target threaded_tests
TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1} \
  ctest --test-dir "$tsan" --output-on-failure -j"$jobs"

if [ -x "$root/tests/fuzz/run_fuzz.sh" ]; then
  "$root/tests/fuzz/run_fuzz.sh" "${FUZZ_SECONDS:-60}"
fi
echo "All tests passed."
