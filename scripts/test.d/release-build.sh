#!/usr/bin/env bash
# The program's own optimised build must stay warning-free too (GCC warns differently at -O3).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh
# The window suite's hooks belong to test builds alone: nothing of them ships.
for file in build/release/desktop/quorvel build/release/desktop/libquorvel_shell.so; do
  if grep -q -a "QUORVEL_TEST_PAGE_SCRIPT" "$file"; then
    echo "release build carries the window suite's hook: $file" >&2
    exit 1
  fi
done
