#!/usr/bin/env bash
# Builds the client in Release and runs its main job with the default arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMORVANE_TESTS=OFF -DMORVANE_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target morvane
exec build/release/app/morvane "$@"
