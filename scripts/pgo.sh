#!/usr/bin/env bash
# Trains the Release build's profile: a build of the program that counts what it runs plays its
# main job (the tutorial, then the lobby's match and its networked battle against the loopback
# peers), and leaves the counts in build/pgo-data. A Release build configured with
# -DMORVANE_PGO=use -DMORVANE_PGO_DIR=<that folder> lays out and inlines the code a frame runs by
# them. The digest of the sources they were made from goes beside them (build/pgo-data/
# source.stamp, see scripts/pgo-stamp.sh). Exits with 1, leaving no counts behind, when the
# build or a play fails.
set -euo pipefail
cd "$(dirname "$0")/.."

JOBS=$(nproc)
TRAIN=build/pgo-train
DATA=$PWD/build/pgo-data
LOGDIR=$(mktemp -d)
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$LOGDIR"
}
trap cleanup EXIT
fail() {
  echo "scripts/pgo.sh: $1" >&2
  for f in "$LOGDIR"/*.log; do [[ -f $f ]] && { echo "--- $(basename "$f")" >&2; tail -n 20 "$f" >&2; }; done
  rm -rf "$DATA"
  exit 1
}

rm -rf "$DATA"
STAMP=$(bash scripts/pgo-stamp.sh)
cmake -S . -B "$TRAIN" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=ON -DMORVANE_BENCH=OFF \
  -DMORVANE_PGO=generate -DMORVANE_PGO_DIR="$DATA" >/dev/null
cmake --build "$TRAIN" -j "$JOBS" --target morvane battle-peer || fail "the counting build failed"

# A peer prints "PORT <n>" once it listens.
wait_port() {
  local p
  for _ in $(seq 1 150); do
    p=$(grep -m1 -oE '^PORT [0-9]+' "$1" | cut -d' ' -f2 || true)
    [[ -n $p ]] && { echo "$p"; return 0; }
    sleep 0.2
  done
  return 1
}

echo "== profile: the tutorial"
timeout 120 "$TRAIN/app/morvane" --package "$TRAIN/package" >"$LOGDIR/tutorial.log" 2>&1 ||
  fail "the tutorial did not end well"

echo "== profile: the lobby's match and its battle"
"$TRAIN/tools/battle-peer/battle-peer" --battle "$TRAIN/package/assets/mapmask/map_01.mask" --fight-ms 10000 \
  --room-type 100 --timeout-ms 90000 >"$LOGDIR/battle-peer.log" 2>&1 &
PIDS+=($!)
BATTLE_PORT=$(wait_port "$LOGDIR/battle-peer.log") || fail "the battle peer did not start"
node tools/lobby-peer/lobby-peer.js --port 0 --scenario match --battle "127.0.0.1:$BATTLE_PORT" --room-type 100 \
  --timeout 90000 >"$LOGDIR/lobby-peer.log" 2>&1 &
PIDS+=($!)
LOBBY_PORT=$(wait_port "$LOGDIR/lobby-peer.log") || fail "the lobby peer did not start"
timeout 150 "$TRAIN/app/morvane" --package "$TRAIN/package" --lobby "127.0.0.1:$LOBBY_PORT" \
  >"$LOGDIR/lobby.log" 2>&1 || fail "the lobby's match did not end well"
# The battle peer ends on its own once the battle is over, and writes its counts as it exits.
for _ in $(seq 1 100); do kill -0 "${PIDS[0]}" 2>/dev/null || break; sleep 0.2; done

n=$(find "$DATA" -name '*.gcda' 2>/dev/null | wc -l)
((n > 0)) || fail "the plays left no counts"
echo "$STAMP" >"$DATA/source.stamp"
echo "scripts/pgo.sh: $n profiles in build/pgo-data"
