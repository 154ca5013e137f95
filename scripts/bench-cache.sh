#!/usr/bin/env bash
# The battle frame's figures that do not depend on the machine's load: instructions and
# last-level cache misses per participant-frame, simulated by callgrind over the measured frames
# of bench_BattleFrameBench only (the launch, the warm-up and the stand-in server's share are not
# counted; see bench/BattleFrameBench.cpp). One battle size per process, as the bench wants.
# The last level is set to 4 MiB, 16-way, 64-byte lines, so the figure is the same on every
# machine. Figures are printed with their goals; the run fails only when a bench run fails.
# Usage: scripts/bench-cache.sh [build folder, default build/release] [sizes, default "200 1000"]
# MORVANE_BENCH_CACHE_FRAMES: measured frames per size (default 20).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=$(cd "${1:-build/release}" && pwd)
SIZES=${2:-200 1000}
FRAMES=${MORVANE_BENCH_CACHE_FRAMES:-20}
LIMIT=${MORVANE_BENCH_LIMIT_SECONDS:-600}
BIN=${MORVANE_BENCH_CACHE_BIN:-$BUILD/bench/bench_BattleFrameBench}  # another build's, to compare

# Goals at 1000 participants, from the figures measured this way before the frame's data was
# reworked (6,235 instructions and 60.4 last-level misses per participant-frame): no more
# instructions, and five times fewer misses.
GOAL_IR_1000=${MORVANE_GOAL_IR_1000:-6235}
GOAL_LL_1000=${MORVANE_GOAL_LL_1000:-12.07}

if ! command -v valgrind >/dev/null 2>&1; then
  echo "bench-cache: valgrind is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
if [[ ! -x $BIN ]]; then
  echo "bench-cache: $BIN is missing (configure with -DMORVANE_BENCH=ON)" >&2
  exit 1
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
status=0
for n in $SIZES; do
  out=$WORK/callgrind.$n
  log=$WORK/log.$n
  rc=0
  (cd "$BUILD" && MORVANE_BENCH_FRAMES=$FRAMES timeout --kill-after=10 "$LIMIT" \
    valgrind --tool=callgrind --cache-sim=yes --LL=4194304,16,64 --instr-atstart=no --collect-atstart=no \
      --callgrind-out-file="$out" "$BIN" --benchmark_filter="BM_BattleFrameSize/$n/" --benchmark_color=false) >"$log" 2>&1 || rc=$?
  if ((rc != 0)) || grep -q 'ERROR OCCURRED' "$log" || [[ ! -s $out ]]; then
    echo "bench-cache: the run at $n participants FAILED (status $rc)"
    tail -n 30 "$log"
    status=1
    continue
  fi
  # "events: Ir Dr Dw I1mr D1mr D1mw ILmr DLmr DLmw" and "totals: ..." in the same order (the summary counts from the start only).
  read -r ir ll < <(awk -v pf=$((FRAMES * n)) '
    /^events:/ { for (i = 2; i <= NF; ++i) col[$i] = i - 1 }
    /^totals:/ { for (i = 2; i <= NF; ++i) v[i - 1] = $i }
    END {
      if (!("Ir" in col) || !("ILmr" in col)) exit 1
      printf "%.0f %.3f\n", v[col["Ir"]] / pf, (v[col["ILmr"]] + v[col["DLmr"]] + v[col["DLmw"]]) / pf
    }' "$out") || { echo "bench-cache: no callgrind totals at $n participants"; status=1; continue; }
  if [[ $ir == 0 ]]; then
    echo "bench-cache: nothing was counted at $n participants (the bench's collection did not run)"
    status=1
    continue
  fi
  echo "battle frame, $n participants, $FRAMES frames: $ir instructions and $ll last-level misses per participant-frame"
  if [[ $n == 1000 ]]; then
    awk -v v="$ir" -v g="$GOAL_IR_1000" 'BEGIN { printf "goal: at most %d instructions per participant-frame at 1000: %d (%s)\n", g, v, v <= g ? "met" : "NOT MET" }'
    awk -v v="$ll" -v g="$GOAL_LL_1000" 'BEGIN { printf "goal: at most %.2f last-level misses per participant-frame at 1000: %.3f (%s)\n", g, v, v <= g ? "met" : "NOT MET" }'
  fi
done
exit $status
