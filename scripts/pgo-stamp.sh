#!/usr/bin/env bash
# Prints a digest of what the profile counts are made from: the sources and build files of the
# counting build. g++ stops a -Werror build from counts of other sources when a function has
# none (its "Missing counts for called function" has no option to lower), so the counts serve
# only the sources this digest was taken of (scripts/pgo.sh keeps it beside them).
set -euo pipefail
cd "$(dirname "$0")/.."
find src app tools tests/support cmake CMakeLists.txt -name node_modules -prune -o -type f \
  \( -name '*.cpp' -o -name '*.h' -o -name '*.c' -o -name '*.cmake' -o -name 'CMakeLists.txt' \) -print0 |
  sort -z | xargs -0 sha1sum | sha1sum | cut -d' ' -f1
