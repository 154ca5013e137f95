#!/usr/bin/env bash
# Builds every fuzz/*Fuzz.cpp with clang's libFuzzer and AddressSanitizer and runs each for a
# bounded time. Skipped (with a line saying so) where clang or its fuzzer runtime is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${MORVANE_FUZZ_SECONDS:-30}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipping the fuzz targets"
  exit 0
fi

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)"

status=0
shopt -s nullglob
for src in fuzz/*Fuzz.cpp; do
  name=$(basename "$src" .cpp)
  bin=build/fuzz/fuzz/$name
  [[ -x $bin ]] || { echo "fuzz: $name was not built"; status=1; continue; }
  work=$(mktemp -d)
  corpus=()
  [[ -d fuzz/corpus/$name ]] && corpus=("fuzz/corpus/$name")
  echo "fuzz: $name for ${SECONDS_EACH}s"
  if ! (cd "$work" && "$OLDPWD/$bin" -max_total_time="$SECONDS_EACH" -max_len=65536 -rss_limit_mb=2048 \
        -print_final_stats=0 "$work" "${corpus[@]/#/$OLDPWD/}" >"$work/log" 2>&1); then
    echo "fuzz: $name FAILED"; tail -n 40 "$work/log"; status=1
  fi
  rm -rf "$work"
done
exit $status
