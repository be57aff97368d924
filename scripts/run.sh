#!/usr/bin/env bash
# Builds the program and opens its window; without a display it says so and runs the headless self-test on the
# committed sample statements instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/desktop/quorvel "$@"
fi
echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); running the headless self-test instead" >&2
exec build/release/desktop/quorvel --headless-selftest --samples-dir apps/web/public/samples "$@"
