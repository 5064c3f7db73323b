#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) and runs each one for
# a bounded time, starting from its seed corpus and dictionary. Exits non-zero
# on any finding (crash, sanitizer report, leak, time-out) or build failure.
#
#   tests/fuzz/run_fuzz.sh [SECONDS] [TARGET...]
#
# SECONDS (default 60) is per target, except for the small parsers (the key
# decoder and the host text) that saturate quickly and get a quarter of it,
# so that they add little to the run; TARGET names default to every
# tests/fuzz/*_fuzz.cpp. The build goes to $FUZZ_BUILD_DIR (default
# build-fuzz in the repository). Seeds are copied to a scratch corpus, so the
# checked-in corpus only changes by hand.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
shift || true
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in "$here"/*_fuzz.cpp; do
    [ -e "$source" ] && targets+=("$(basename "$source" .cpp)")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets"; exit 0; }

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON -DCORVANE_TESTS=OFF >/dev/null
# Built into a log with one short line per step on the screen, as the test
# command's other builds are.
echo "building the fuzz targets (full log: $(basename "$build")/build.log)"
if ! cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" 2>&1 |
  python3 "$root/scripts/test_progress.py" build "$build/build.log"; then
  tail -n 40 "$build/build.log"
  echo "the build of the fuzz targets failed"
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

time_for() {
  case "$1" in
    terminal_keys | host_text) echo $(((seconds + 3) / 4)) ;;
    *) echo "$seconds" ;;
  esac
}

status=0
for target in "${targets[@]}"; do
  stem=${target%_fuzz}
  limit=$(time_for "$stem")
  corpus="$scratch/$stem"
  mkdir -p "$corpus" "$scratch/artifacts-$stem"
  [ -d "$here/corpus/$stem" ] && cp "$here/corpus/$stem"/* "$corpus"/ 2>/dev/null || true
  dict=()
  for candidate in "$here/$stem.dict" "$here/corpus/$stem.dict"; do
    [ -f "$candidate" ] && dict=("-dict=$candidate") && break
  done
  [ "$stem" = emulator ] && [ -f "$here/ansi.dict" ] && dict=("-dict=$here/ansi.dict")
  log="$scratch/$stem.log"
  echo "fuzzing $target for ${limit}s"
  if "$build/tests/fuzz/$target" "$corpus" "${dict[@]}" -max_total_time="$limit" \
      -max_len=4096 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$scratch/artifacts-$stem/" >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    echo "$target: no findings in ${runs:-?} executions"
  else
    status=1
    echo "$target: FINDING"
    tail -n 60 "$log"
    for artifact in "$scratch/artifacts-$stem"/*; do
      [ -e "$artifact" ] || continue
      mkdir -p "$build/findings"
      cp "$artifact" "$build/findings/"
      echo "kept $build/findings/$(basename "$artifact")"
    done
  fi
done
exit $status
