#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build/fuzz without running them:
#   fuzz/build.sh [json|content-stream|all]   (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:-all}
out=build/fuzz
mkdir -p "$out"
flags=(-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)

build_json() {
  clang++ -std=c++20 "${flags[@]}" -Icore/src core/src/support/json.cpp core/src/support/json_number.cpp \
    core/src/statement/types_json.cpp core/src/statement/types.cpp core/src/support/text.cpp fuzz/json_fuzz.cpp \
    -fsanitize=fuzzer -o "$out/json_fuzz"
}

build_content_stream() {
  local qpdf_flags=(-DPOINTERHOLDER_TRANSITION=4 -Icore/src -Idesktop/src $(pkg-config --cflags libqpdf))
  # Every reader file (the route choice, which pulls in the bridge and OCR routes, lives apart), and what they use:
  # the page layout the reader lays each page out with, and what that reads amounts and dates with.
  local sources=(fuzz/content_stream_fuzz.cpp desktop/src/support/process.cpp desktop/src/support/thread_jobs.cpp
    desktop/src/support/stop_request.cpp desktop/src/support/memory_account.cpp
    desktop/src/support/freed_memory.cpp core/src/support/text.cpp core/src/support/page_memory.cpp core/src/statement/layout.cpp
    core/src/statement/amount.cpp core/src/statement/date.cpp)
  local source
  for source in desktop/src/pdf/*.cpp; do
    sources+=("$source")
  done
  # The objects compile side by side.
  local objects=() compiling=()
  for source in "${sources[@]}"; do
    local object="$out/content-stream-$(basename "$source" .cpp).o"
    # clang 14 rejects qpdf's JSON.hh under C++20 (a vector of an incomplete type): files that see qpdf are
    # compiled as C++17 and include nothing newer.
    local standard=-std=c++20
    if grep -q '#include <qpdf/' "$source"; then standard=-std=c++17; fi
    clang++ "$standard" "${flags[@]}" "${qpdf_flags[@]}" -c "$source" -o "$object" &
    compiling+=("$!")
    objects+=("$object")
  done
  local job failed=0
  for job in "${compiling[@]}"; do wait "$job" || failed=1; done
  [ "$failed" -eq 0 ] || return 1
  clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" $(pkg-config --libs libqpdf) -lz -pthread \
    -o "$out/content_stream_fuzz"
}

case "$which" in
  json) build_json ;;
  content-stream) build_content_stream ;;
  all)  # the two targets build side by side
    build_json &
    json=$!
    build_content_stream
    wait "$json"
    ;;
  *) echo "usage: fuzz/build.sh [json|content-stream|all]" >&2; exit 2 ;;
esac
