#!/usr/bin/env bash
# Builds the program and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
exec build/release/desktop/quorvel --version "$@"
