#!/usr/bin/env bash
# Builds and runs every test: a Debug build under AddressSanitizer and UndefinedBehaviorSanitizer,
# the whole suite again in a Release build with one short run of every benchmark, then the
# thread-stress tests under ThreadSanitizer, then the bounded fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

JOBS=$(nproc)
status=0
LOGDIR=$(mktemp -d)
trap 'rm -rf "$LOGDIR"' EXIT

# ctest's own summary line: "100% tests passed, 0 tests failed out of 10", where a skipped test
# counts as passed; and its list of the tests that did not run: "	 12 - Suite.Name (Skipped)".
# A skip is not a pass: each is counted apart and named at the end, with its stage.
SKIP_LINE='^[[:space:]]*[0-9]+ - (.+) \(Skipped\)$'
count() {
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -n 1 || true)
  if [[ -n $line ]]; then
    local failed total skipped
    failed=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\2/' <<<"$line")
    skipped=$(grep -cE "$SKIP_LINE" "$1" || true)
    PASSED=$((PASSED + total - failed - skipped)); FAILED=$((FAILED + failed)); SKIPPED=$((SKIPPED + skipped))
    grep -E "$SKIP_LINE" "$1" | sed -E "s/$SKIP_LINE/  $2: \1/" >>"$LOGDIR/skipped.txt" || true
  fi
}
PASSED=0; FAILED=0; SKIPPED=0

# A full disk stops a build with the linker's "No space left on device": each stage says what it
# starts with.
stage() {
  echo "== $1"
  df -h --output=avail,target . | tail -n 1 | awk '{print "   disk free: " $1 " on " $2}'
}

stage "debug build (ASan + UBSan)"
# The benchmarks run on the Release build only; built here they would take half of this folder.
cmake -S . -B build/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVANE_SANITIZE=ON -DMORVANE_BENCH=OFF >/dev/null
cmake --build build/debug -j "$JOBS"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build/debug && ctest --output-on-failure -j "$JOBS" --timeout 600) 2>&1 | tee "$LOGDIR/debug.log" || status=1
count "$LOGDIR/debug.log" "debug"

# The Release build is made from the counts of the program playing its main job (scripts/pgo.sh),
# as it ships. Plays that fail are a failure of the run; the suite still runs, without the counts.
stage "release profile (the main job, counted)"
PGO_ARGS=(-DMORVANE_PGO=)
if bash scripts/pgo.sh; then
  PGO_ARGS=(-DMORVANE_PGO=use -DMORVANE_PGO_DIR="$PWD/build/pgo-data")
else
  echo "scripts/test.sh: the main job's plays failed; the Release build goes on without their counts" >&2
  status=1
fi
stage "release build"
# Optimised code changes timing: a test that waits for a frame count instead of a condition
# holds in Debug and fails here.
# Tests on explicitly: scripts/run.sh shares this folder and builds it without them.
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=ON -DMORVANE_BENCH=ON "${PGO_ARGS[@]}" >/dev/null
cmake --build build/release -j "$JOBS"
(cd build/release && ctest --output-on-failure -j "$JOBS" --timeout 600) 2>&1 | tee "$LOGDIR/release.log" || status=1
count "$LOGDIR/release.log" "release"

# Every benchmark once, briefly, on the Release build: they must still run to their end.
stage "benchmarks (one short run each)"
bash scripts/bench.sh build/release || status=1
# The battle frame's instructions and cache misses, simulated: figures the machine's load does not move.
bash scripts/bench-cache.sh build/release || status=1
# Side by side with the tree before the models' components, both built the same way.
bash scripts/bench-compare.sh || status=1

stage "thread-stress build (TSan)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVANE_TSAN=ON -DMORVANE_STRESS_ONLY=ON >/dev/null
cmake --build build/tsan -j "$JOBS"
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
(cd build/tsan && ctest --output-on-failure -j "$JOBS" --timeout 900 -L stress) 2>&1 | tee "$LOGDIR/tsan.log" || status=1
count "$LOGDIR/tsan.log" "tsan"

if [[ -x scripts/fuzz.sh ]]; then
  stage "fuzz targets (bounded)"
  bash scripts/fuzz.sh || status=1
fi

echo "tests: $PASSED passed, $FAILED failed, $SKIPPED skipped"
if ((SKIPPED != 0)); then
  echo "skipped tests (stage: name):"
  cat "$LOGDIR/skipped.txt"
  # CI's machine has everything scripts/setup.sh installs: there, a skip hides a test that did not run.
  if [[ ${MORVANE_FAIL_ON_SKIP:-0} == 1 ]]; then
    echo "scripts/test.sh: $SKIPPED tests were skipped, and skips fail this run" >&2
    status=1
  fi
fi
if ((status != 0 || FAILED != 0 || PASSED == 0)); then
  echo "scripts/test.sh: FAILED" >&2
  exit 1
fi
echo "scripts/test.sh: all tests passed"
