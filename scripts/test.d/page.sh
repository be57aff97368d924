#!/usr/bin/env bash
# Builds the page and runs its tests: the page's helpers under Node, then the built page in Debian's Chromium
# against `vite preview` on 127.0.0.1 with the window's content security policy. The desktop program's saves
# and watch folder are answered by its command driver, `quorvel_commands`, from the sanitised test build.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/test
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash scripts/configure-test-build.sh
fi
cmake --build "$build" --target quorvel_commands -j"$(nproc)" >/dev/null
export QUORVEL_COMMANDS="$PWD/$build/desktop/quorvel_commands"
# The test command has built the page already (before the program that embeds it).
if [ "${QUORVEL_PAGE_BUILT:-}" != 1 ]; then
  bash scripts/build-web.sh
fi
cd apps/web
node node_modules/vitest/vitest.mjs run
node node_modules/vitest/vitest.mjs run --config vitest.browser.config.js
