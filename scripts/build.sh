#!/usr/bin/env bash
# Builds the program (release) into build/release, the page first when it is there (the program embeds it).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -f apps/web/package.json ]; then
  (cd apps/web && npm run build)
fi
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF >/dev/null
cmake --build build/release -j"$(nproc)"
