#!/usr/bin/env bash
# Builds every fuzz/*Fuzz.cpp with clang's libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer and runs each for a
# bounded time, several at once (each run is single-threaded). Skipped, with a line saying so,
# where clang is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
SECONDS_EACH=${MORVANE_FUZZ_SECONDS:-30}
PARALLEL=${MORVANE_FUZZ_PARALLEL:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found, skipping the fuzz targets"
  exit 0
fi

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMORVANE_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$(nproc)"

run_one() {
  local src=$1 name bin work
  name=$(basename "$src" .cpp)
  bin=$ROOT/build/fuzz/fuzz/$name
  if [[ ! -x $bin ]]; then echo "fuzz: $name was not built"; return 1; fi
  work=$(mktemp -d)
  local corpus=()
  [[ -d $ROOT/fuzz/corpus/$name ]] && corpus=("$ROOT/fuzz/corpus/$name")
  if (cd "$work" && "$bin" -max_total_time="$SECONDS_EACH" -max_len=65536 -rss_limit_mb=2048 \
        "$work" "${corpus[@]}" >"$work/log" 2>&1); then
    echo "fuzz: $name ok (${SECONDS_EACH}s)"
    rm -rf "$work"
  else
    echo "fuzz: $name FAILED"; tail -n 40 "$work/log"; rm -rf "$work"; return 1
  fi
}
export -f run_one
export ROOT SECONDS_EACH

ls fuzz/*Fuzz.cpp | xargs -P "$PARALLEL" -I{} bash -c 'run_one "$@"' _ {}
