#!/usr/bin/env bash
# Runs every benchmark of a build once, briefly, one after another: a benchmark that crashes or
# ends in an error (a play that never reaches its end line, a peer that does not start) fails
# the run, so the benchmarks keep measuring what they say. The figures are printed, not judged:
# the machine's load decides them here, and the goals are read from runs on a quiet machine.
# Usage: scripts/bench.sh [build folder, default build/release]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build/release}" && pwd)
MIN_TIME=${MORVANE_BENCH_MIN_TIME:-0.01}
LIMIT=${MORVANE_BENCH_LIMIT_SECONDS:-600}  # per program run

if [[ ! -d $BUILD/bench ]]; then
  echo "bench: $BUILD has no benchmarks (configure it with -DMORVANE_BENCH=ON)" >&2
  exit 1
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
RAN=0
FAILED=0

# run_one <binary> [filter]
run_one() {
  local bin=$1 filter=${2:-} name json log
  name=$(basename "$bin")${filter:+ ($filter)}
  json=$WORK/out.json
  log=$WORK/log
  rm -f "$json"
  local args=(--benchmark_min_time="$MIN_TIME" --benchmark_color=false --benchmark_out="$json" --benchmark_out_format=json)
  [[ -n $filter ]] && args+=(--benchmark_filter="$filter")
  RAN=$((RAN + 1))
  echo "== bench: $name"
  local rc=0
  # Bounded: a play that waits forever fails here rather than stalling CI.
  (cd "$BUILD" && timeout --kill-after=10 "$LIMIT" "$bin" "${args[@]}") >"$log" 2>&1 || rc=$?
  # The figures and the goal lines, each once. Left out: the machine's description, the table's
  # heading, the program's own log lines ("[info] ...") and the rows of single repetitions
  # (their mean and median follow).
  sed -E 's/\x1b\[[0-9;]*m//g' "$log" |
    grep -vE '^([0-9]{4}-[0-9]{2}-|Running |Run on |CPU Caches:| +L[0-9] |Load Average:|\*\*\*WARNING|-+$|Benchmark +Time|\[)' |
    grep -vE '/repeats:[0-9]+ ' | awk '!seen[$0]++' || true
  if ((rc != 0)) || [[ ! -s $json ]] || grep -q '"error_occurred": true' "$json"; then
    FAILED=$((FAILED + 1))
    echo "bench: $name FAILED (status $rc)"
    grep -h '"error_message"' "$json" 2>/dev/null | head -n 20 || true
    tail -n 30 "$log"
  fi
}

while IFS= read -r bin; do
  case $(basename "$bin") in
    # Its plays run once per process (the scripts quit the program at the end of one).
    bench_MainJobFrameBench)
      for f in Lobby Tutorial Networked; do run_one "$bin" "$f"; done ;;
    # One battle size per process, as the bench asks: a world switch keeps the battles before
    # it, whose objects and long-running clock would weigh on the later sizes' figures.
    bench_BattleFrameBench)
      while IFS= read -r name; do run_one "$bin" "^$name\$"; done < <("$bin" --benchmark_list_tests) ;;
    *) run_one "$bin" ;;
  esac
done < <(find "$BUILD/bench" -type f -name 'bench_*' -perm -u+x | sort)

echo "benchmarks: $RAN ran, $FAILED failed"
((FAILED == 0 && RAN > 0))
