#!/usr/bin/env bash
# Builds the program and runs its headless self-test on the committed sample statements.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/release/desktop/quorvel --headless-selftest --samples-dir apps/web/public/samples "$@"
