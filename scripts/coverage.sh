#!/usr/bin/env bash
# What the program's own runs reach: builds the program so that it counts the calls of every
# function (build/coverage), plays the main-job tests (tests/app/MainJob*Test.cpp and
# MorvaneProgramTest.cpp, which start the real program), and prints, and writes to
# build/coverage/report.txt, each folder of src/'s share of functions a program run called and
# every function none called. Fails when a function of scripts/coverage-functions.txt was called
# by no program run (or a line of it names no function), or when a main-job test fails.
#
# Only the program's processes are read: the tests start it through build/coverage/morvane-counted,
# which sends its counts to build/coverage/counts; the test executable and the peers, built from
# the same libraries, count in place and are not read.
#
#   scripts/coverage.sh              build, play, report
#   scripts/coverage.sh --no-build   play and report on the folder as it was built last
#   scripts/coverage.sh --report     report on the counts of the last plays
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=all
case "${1:-}" in
  "") ;;
  --no-build) MODE=play ;;
  --report) MODE=report ;;
  *) echo "usage: scripts/coverage.sh [--no-build | --report]" >&2; exit 2 ;;
esac

JOBS=${MORVANE_JOBS:-$(nproc)}
BUILD=build/coverage
COUNTS=$BUILD/counts
LIST=scripts/coverage-functions.txt
status=0

# The peers' node packages, among what it installs.
[[ $MODE != report ]] && bash scripts/setup.sh
if [[ $MODE == all ]]; then
  # The build runs the test executable to list its tests; counts left by an older one would
  # make it warn.
  [[ -d $BUILD ]] && find "$BUILD" -name '*.gcda' -delete
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Coverage -DMORVANE_COVERAGE=ON -DMORVANE_TESTS=ON \
    -DMORVANE_BENCH=OFF -DMORVANE_PGO= >/dev/null
  cmake --build "$BUILD" -j "$JOBS" --target morvane battle-peer morvane_package test_app
fi
if [[ $MODE != report ]]; then
  [[ -x $BUILD/morvane-counted ]] || { echo "scripts/coverage.sh: $BUILD is not built (run without --no-build)" >&2; exit 1; }
  # Counts of earlier plays would add up with these; those of the tests' own processes would
  # warn on their stderr when the code has changed since.
  rm -rf "$COUNTS"
  find "$BUILD" -name '*.gcda' -delete
  (cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600) || status=1
fi
python3 scripts/coverage-report.py "$BUILD" "$COUNTS" "$LIST" "$BUILD/report.txt" || status=1
if ((status != 0)); then
  echo "scripts/coverage.sh: FAILED (the report is in $BUILD/report.txt)" >&2
  exit 1
fi
echo "scripts/coverage.sh: every listed function was called by a program run"
