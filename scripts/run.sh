#!/usr/bin/env bash
# Builds the client in Release, with the battle peer that its networked match plays against (see
# the README), and runs its main job with the arguments given.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The counts scripts/pgo.sh left (scripts/test.sh makes them) guide the build when they were
# made from these sources.
PGO_ARGS=(-DMORVANE_PGO=)
if [[ -f build/pgo-data/source.stamp ]]; then
  if [[ $(cat build/pgo-data/source.stamp) == "$(bash scripts/pgo-stamp.sh)" ]]; then
    PGO_ARGS=(-DMORVANE_PGO=use -DMORVANE_PGO_DIR="$PWD/build/pgo-data")
  else
    echo "scripts/run.sh: the profile counts are of other sources; building without them (scripts/pgo.sh makes new ones)" >&2
  fi
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF "${PGO_ARGS[@]}" >/dev/null
cmake --build build/release -j "$(nproc)" --target morvane battle-peer
exec build/release/app/morvane "$@"
