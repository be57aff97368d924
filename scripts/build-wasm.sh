#!/usr/bin/env bash
# Builds the in-page engine: core/src/*/*.cpp and core/wasm/engine.cpp with Debian's em++ into
# build/wasm/quorvel_engine.mjs and .wasm (an ES module factory, loadable by the page and by Node tests), copies
# both beside the page's engine loader (apps/web/src/engine/generated/) and reports their sizes.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v em++ >/dev/null; then
  echo "build-wasm: em++ not found (Debian package emscripten)" >&2
  exit 1
fi
out=build/wasm
page_copy=apps/web/src/engine/generated
mkdir -p "$out" "$page_copy"
# Emscripten's JavaScript optimiser needs Debian's acorn module.
export NODE_PATH=/usr/share/nodejs
# -O3 and libc++'s string members compiled in place (not called in the prebuilt library) keep the in-page
# engine within twice the native engine's time on long statements (bench/wasm_bench.mjs).
flags=(-std=c++20 -O3 -D_LIBCPP_DISABLE_EXTERN_TEMPLATE -fno-exceptions -Wall -Wextra -Wshadow -Wno-unused-parameter -Icore/src)
# Warnings stop the build only when asked (QUORVEL_WERROR=ON, as the test command does): a newer em++'s new
# warning must not stop a user's build.
case "${QUORVEL_WERROR:-OFF}" in ON | on | 1 | TRUE | true | YES | yes) flags+=(-Werror) ;; esac
# Objects compile as many at a time as there are cores, like the other builds. An object is rebuilt when it is
# older than its source, than any core header or than this script; objects whose source is gone are dropped.
objects="$out/obj"
mkdir -p "$objects"
object_of() {  # sets `object` to the object file of source $1 (without starting a process: this runs often)
  local name=${1%.cpp}
  object="$objects/${name//\//_}.o"
}
sources=(core/src/*/*.cpp core/wasm/engine.cpp)
newest_input=$(ls -t core/src/*/*.h scripts/build-wasm.sh | head -1)
wanted=()
for source in "${sources[@]}"; do
  object_of "$source"
  wanted+=("$object")
done
for object in "$objects"/*.o; do
  [ -e "$object" ] || continue
  case " ${wanted[*]} " in *" $object "*) ;; *) rm -f "$object" ;; esac
done
for source in "${sources[@]}"; do
  object_of "$source"
  if [ ! -e "$object" ] || [ "$source" -nt "$object" ] || [ "$newest_input" -nt "$object" ]; then
    printf '%s\0' "$source"
  fi
done | OBJECTS="$objects" xargs -0 -r -P"$(nproc)" -I{} \
  sh -c 'em++ "$@" -c "$0" -o "$OBJECTS/$(echo "${0%.cpp}" | tr / _).o"' {} "${flags[@]}"
# Every extern "C" EMSCRIPTEN_KEEPALIVE function of engine.cpp is exported; entry_points.js adds the functions
# the page calls. No eval or new Function anywhere (the page's content security policy forbids both).
# The module is linked again only when it is older than an object, the objects' folder (an object added or
# dropped), the entry points or this script: the test command builds it before its stages, which reuse it.
module="$out/quorvel_engine.mjs"
if [ ! -e "$module" ] || [ ! -e "$out/quorvel_engine.wasm" ] ||
  [ -n "$(find "$objects" core/wasm/entry_points.js scripts/build-wasm.sh -newer "$module" -print -quit)" ]; then
  rm -f "$module" "$out/quorvel_engine.wasm"  # a link that fails leaves no module that looks up to date
  em++ -O3 "$objects"/*.o \
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createModule -sENVIRONMENT=web,worker \
    -sALLOW_MEMORY_GROWTH=1 -sDYNAMIC_EXECUTION=0 \
    --post-js core/wasm/entry_points.js \
    -o "$module"
fi
if grep -q -e 'eval(' -e 'new Function' "$out/quorvel_engine.mjs"; then
  echo "build-wasm: the module script evaluates code at run time, which the page's policy forbids" >&2
  exit 1
fi
# An unchanged copy is left alone (its time stays that of the page build that used it).
for file in "$out/quorvel_engine.mjs" "$out/quorvel_engine.wasm"; do
  cmp -s "$file" "$page_copy/$(basename "$file")" || cp "$file" "$page_copy/"
done
echo "build-wasm: $out/quorvel_engine.mjs $out/quorvel_engine.wasm (copied to $page_copy)"
for file in "$out/quorvel_engine.wasm" "$out/quorvel_engine.mjs"; do
  raw=$(stat -c %s "$file")
  compressed=$(brotli -c -q 11 "$file" | wc -c)
  echo "build-wasm: size $(basename "$file"): $raw bytes raw, $compressed bytes brotli"
done
