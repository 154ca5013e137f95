#!/usr/bin/env bash
# The battle frame side by side with the tree before the models' components came (the frame
# as it was when it ran no animator, renderer or effect behaviour): both trees built the same
# way (Release, no profile counts, their benchmarks only), then bench_BattleFrameBench of each at
# 10 and at 1000 participants, alternated in rounds, one size per process. The figure is each
# bench's own us_per_participant (main-thread CPU time per participant-frame, the stand-in
# server's share in it as in both trees); each round's ratio is this tree's over the older one's,
# so a load that moves a round moves both sides of it. Printed: the median ratio and its spread
# at each size, and the cost at 1000 over the cost at 10 of this tree in the same rounds.
# Usage: scripts/bench-compare.sh [rounds, default 11]
# MORVANE_COMPARE_BASE: the older tree's commit (default below); MORVANE_COMPARE_DIR: where both
# builds go (default build/compare, kept so a second run builds nothing).
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-11}
BASE=${MORVANE_COMPARE_BASE:-b862778}
DIR=${MORVANE_COMPARE_DIR:-build/compare}
JOBS=$(nproc)
LIMIT=${MORVANE_BENCH_LIMIT_SECONDS:-600}

if ! git rev-parse -q --verify "$BASE^{commit}" >/dev/null; then
  echo "bench-compare: the older tree's commit $BASE is not in this clone (a shallow clone?)" >&2
  exit 1
fi
mkdir -p "$DIR"
DIR=$(cd "$DIR" && pwd)

# The older tree from the repository's history, as it was committed.
if [[ ! -f $DIR/base-src/CMakeLists.txt || $(cat "$DIR/base-src/.commit" 2>/dev/null) != "$BASE" ]]; then
  rm -rf "$DIR/base-src"
  mkdir -p "$DIR/base-src"
  git archive "$BASE" | tar -x -C "$DIR/base-src"
  echo "$BASE" >"$DIR/base-src/.commit"
fi

build() {  # build <source> <build folder>
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=ON -DMORVANE_PGO= >/dev/null
  cmake --build "$2" -j "$JOBS" --target bench_BattleFrameBench >/dev/null
}
echo "bench-compare: building the older tree ($BASE) and this one, Release without profile counts"
build "$DIR/base-src" "$DIR/base"
build "$PWD" "$DIR/this"

# Each bench keeps its settings in a fixed folder under TMPDIR: a folder of its own per run.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
status=0
run() {  # run <build folder> <size>: prints us_per_participant
  local log=$WORK/log rc=0
  mkdir -p "$WORK/tmp"
  (cd "$1" && TMPDIR=$WORK/tmp timeout --kill-after=10 "$LIMIT" ./bench/bench_BattleFrameBench \
    --benchmark_filter="BM_BattleFrameSize/$2/" --benchmark_color=false) >"$log" 2>&1 || rc=$?
  rm -rf "$WORK/tmp"
  local v
  v=$(grep -E "^BM_BattleFrameSize/$2/" "$log" | grep -oE '(^| )us_per_participant=[0-9.]+' | cut -d= -f2 | head -n 1)
  if ((rc != 0)) || grep -q 'ERROR OCCURRED' "$log" || [[ -z $v ]]; then
    echo "bench-compare: the run of $1 at $2 participants FAILED (status $rc)" >&2
    tail -n 20 "$log" >&2
    return 1
  fi
  echo "$v"
}

: >"$WORK/rounds"
for ((r = 1; r <= ROUNDS; ++r)); do
  for n in 10 1000; do
    # Which side goes first alternates, so a load that grows within a round weighs on both.
    if ((r % 2)); then
      b=$(run "$DIR/base" "$n") || { status=1; break 2; }
      t=$(run "$DIR/this" "$n") || { status=1; break 2; }
    else
      t=$(run "$DIR/this" "$n") || { status=1; break 2; }
      b=$(run "$DIR/base" "$n") || { status=1; break 2; }
    fi
    echo "$r $n $b $t" >>"$WORK/rounds"
  done
done
((status == 0)) || exit 1

# Median and spread (lowest, highest) of each size's ratio, and of this tree's 1000-over-10.
awk -v rounds="$ROUNDS" '
  function median(a, k,   i, j, t) {
    for (i = 1; i <= k; ++i) for (j = i + 1; j <= k; ++j) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
  }
  { ratio[$2, ++count[$2]] = $4 / $3; mine[$1, $2] = $4; base[$1, $2] = $3 }
  END {
    for (s = 1; s <= 2; ++s) {
      n = s == 1 ? 10 : 1000
      k = count[n]; lo = 1e9; hi = 0; sb = 0; st = 0
      for (i = 1; i <= k; ++i) { v[i] = ratio[n, i]; if (v[i] < lo) lo = v[i]; if (v[i] > hi) hi = v[i] }
      for (r = 1; r <= k; ++r) { vb[r] = base[r, n]; vt[r] = mine[r, n] }
      m = median(v, k)
      printf "battle frame vs the older tree, %d participants, %d rounds: %.3f us per participant-frame against %.3f, ratio %.3f (lowest %.3f, highest %.3f)\n", n, k, median(vt, k), median(vb, k), m, lo, hi
      printf "goal: at most 1.0 times the older tree at %d participants: %.3f (%s)\n", n, m, m <= 1.0 ? "met" : "NOT MET"
    }
    k = 0
    for (r = 1; r <= rounds; ++r) if (((r, 10) in mine) && ((r, 1000) in mine)) g[++k] = mine[r, 1000] / mine[r, 10]
    m = median(g, k)
    printf "goal: cost per participant-frame at 1000 at most 1.5 times that at 10 (this tree, same rounds): %.2fx (%s)\n", m, m <= 1.5 ? "met" : "NOT MET"
  }' "$WORK/rounds"
