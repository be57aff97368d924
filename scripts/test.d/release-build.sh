#!/usr/bin/env bash
# The program's own optimised build must stay warning-free too (GCC warns differently at -O3), and so must the
# build a user gets by configuring the default way (tests on, no window-suite hooks, no build type): every target.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh
cmake -S . -B build/default -DQUORVEL_WERROR=ON >/dev/null
if ! cmake --build build/default -j"$(nproc)" >build/default-build.log 2>&1; then
  grep -E -B2 -A8 'error|Error' build/default-build.log | head -80 >&2
  echo "the default configuration does not build (whole log: build/default-build.log)" >&2
  exit 1
fi
# The window suite's hooks belong to test builds alone: nothing of them ships.
for file in build/release/desktop/quorvel build/release/desktop/libquorvel_shell.so; do
  if grep -q -a "QUORVEL_TEST_PAGE_SCRIPT" "$file"; then
    echo "release build carries the window suite's hook: $file" >&2
    exit 1
  fi
done
