#!/usr/bin/env bash
# Builds the in-page engine: core/src/*.cpp and core/wasm/engine.cpp with Debian's em++ into
# build/wasm/quorvel_engine.mjs and .wasm (an ES module factory, loadable by the page and by Node tests).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v em++ >/dev/null; then
  echo "build-wasm: em++ not found (Debian package emscripten)" >&2
  exit 1
fi
out=build/wasm
mkdir -p "$out"
# Emscripten's JavaScript optimiser needs Debian's acorn module.
export NODE_PATH=/usr/share/nodejs
# Every extern "C" EMSCRIPTEN_KEEPALIVE function of engine.cpp is exported; malloc/free stay internal.
em++ -std=c++20 -O2 -fno-exceptions -Wall -Wextra -Werror -Wshadow -Wno-unused-parameter \
  -Icore/src core/src/*.cpp core/wasm/engine.cpp \
  -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createModule -sENVIRONMENT=web,worker \
  -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0 -sEXPORTED_RUNTIME_METHODS=HEAPU8 \
  -o "$out/quorvel_engine.mjs"
echo "build-wasm: $out/quorvel_engine.mjs $out/quorvel_engine.wasm"
