#!/usr/bin/env bash
# Builds the page and runs its tests: the page's helpers under Node, then the built page in Debian's Chromium
# against `vite preview` on 127.0.0.1 with the window's content security policy.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build-web.sh
cd apps/web
node node_modules/vitest/vitest.mjs run
node node_modules/vitest/vitest.mjs run --config vitest.browser.config.js
