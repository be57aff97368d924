#!/usr/bin/env bash
# Builds the in-page engine with em++ and runs its Node tests against that build.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build-wasm.sh
node --test core/wasm/tests/
