#!/usr/bin/env bash
# Builds the page (apps/web/dist, which the window embeds) and then the program (release) into build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/check-setup.sh
quorvel_check_setup
# The test command has built the page first (the test build embeds it and its tests compare it with apps/web/dist):
# it is not built again.
if [ "${QUORVEL_PAGE_BUILT:-}" != 1 ]; then
  bash scripts/build-web.sh
fi
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=OFF \
  -DQUORVEL_WERROR="${QUORVEL_WERROR:-OFF}" >/dev/null
cmake --build build/release -j"$(nproc)"
