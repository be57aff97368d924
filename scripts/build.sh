#!/usr/bin/env bash
# Builds the page (apps/web/dist, which the window embeds) and then the program (release) into build/release.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/check-setup.sh
quorvel_check_setup
bash scripts/build-web.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_WERROR="${QUORVEL_WERROR:-OFF}" >/dev/null
cmake --build build/release -j"$(nproc)"
