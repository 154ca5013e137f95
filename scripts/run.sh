#!/usr/bin/env bash
# Builds the client in Release and runs its main job with the default arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# The counts scripts/pgo.sh left (scripts/test.sh makes them) guide the build when there are any.
PGO_ARGS=(-DMORVANE_PGO=)
if [[ -n $(find build/pgo-data -name '*.gcda' -print -quit 2>/dev/null) ]]; then
  PGO_ARGS=(-DMORVANE_PGO=use -DMORVANE_PGO_DIR="$PWD/build/pgo-data")
fi
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF "${PGO_ARGS[@]}" >/dev/null
cmake --build build/release -j "$(nproc)" --target morvane
exec build/release/app/morvane "$@"
