#!/usr/bin/env bash
# Configures the test build in build/test: AddressSanitizer and UndefinedBehaviorSanitizer, the benchmarks, and
# the window suite's hooks (never part of a release build).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=ON \
  -DQUORVEL_TEST_HOOKS=ON -DQUORVEL_WERROR="${QUORVEL_WERROR:-OFF}" >/dev/null
