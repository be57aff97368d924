#!/usr/bin/env bash
# Builds the program and runs its headless self-test on the committed sample statements.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# Tesseract's OpenMP threads spin for the processor; on a busy machine one thread reads a page several times faster.
export OMP_THREAD_LIMIT="${OMP_THREAD_LIMIT:-1}"
exec build/release/desktop/quorvel --headless-selftest --samples-dir apps/web/public/samples "$@"
