#!/usr/bin/env bash
# Builds the page into apps/web/dist: the in-page engine first (build-wasm.sh), then the bundle. The desktop
# window embeds dist; `npm run serve` in apps/web serves it on 127.0.0.1.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/check-setup.sh
quorvel_check_setup
bash scripts/build-wasm.sh
cd apps/web
node node_modules/vite/bin/vite.js build --logLevel warn
echo "build-web: apps/web/dist"
