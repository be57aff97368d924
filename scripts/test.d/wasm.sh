#!/usr/bin/env bash
# Builds the in-page engine with em++ and runs its Node tests against that build, including the comparison with
# the native writers and pipeline, whose files the core tests write first.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build-wasm.sh

build=build/test
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash scripts/configure-test-build.sh
fi
cmake --build "$build" -j"$(nproc)" --target quorvel_core_tests quorvel_desktop_tests >/dev/null
parity=$(mktemp -d /tmp/quorvel-parity.XXXXXX)
trap 'rm -rf "$parity"' EXIT
# Statements and span lists made for the comparison, then the sample statements' text layers.
QUORVEL_PARITY_DIR="$parity" "$build/core/quorvel_core_tests" --gtest_filter='PageParity.*' --gtest_brief=1 >/dev/null
QUORVEL_PARITY_DIR="$parity" "$build/desktop/quorvel_desktop_tests" --gtest_filter='PageParitySamples.*' \
  --gtest_brief=1 >/dev/null
QUORVEL_PARITY_DIR="$parity" node --test core/wasm/tests/
