#!/usr/bin/env bash
# Runs the content-stream reader (under ASan+UBSan) over every PDF below the given directories (default
# /usr/share/doc) with a time limit per file; fails when a file crashes the reader or makes it hang.
set -uo pipefail
cd "$(dirname "$0")/.."
limit=${PDF_ROBUSTNESS_SECONDS:-60}
out=build/robustness
mkdir -p "$out"
# The Tesseract route's page measures come from the bridge module, looked for beside the program; the text-layer
# reading checked here never loads it.
g++ -std=c++20 -O1 -g -fsanitize=address,undefined -fno-sanitize-recover=undefined -DPOINTERHOLDER_TRANSITION=4 \
  -DQUORVEL_BRIDGE_MODULE_DIR="\"$PWD/$out\"" -DQUORVEL_BUILD_ROOT="\"$PWD/build\"" -Icore/src -Idesktop/src \
  tools/pdf_spans.cpp desktop/src/pdf/*.cpp \
  desktop/src/ocr/tesseract_route.cpp desktop/src/ocr/recogniser_threads.cpp desktop/src/ocr/page_images.cpp \
  desktop/src/bridge/client/bridge_loader.cpp desktop/src/support/executable_directory.cpp \
  desktop/src/support/regular_file.cpp desktop/src/support/process.cpp desktop/src/support/thread_jobs.cpp \
  desktop/src/support/memory_account.cpp desktop/src/support/stop_request.cpp \
  desktop/src/support/freed_memory.cpp core/src/support/text.cpp core/src/support/page_memory.cpp \
  core/src/support/json.cpp core/src/support/json_number.cpp \
  core/src/statement/layout.cpp core/src/statement/amount.cpp core/src/statement/date.cpp \
  $(pkg-config --cflags --libs libqpdf) -lz -o "$out/pdf-spans" || exit 2

[ "$#" -gt 0 ] || set -- /usr/share/doc
files=0 opened=0 refused=0 crashed=0 hung=0
while IFS= read -r -d '' pdf; do
  files=$((files + 1))
  timeout --kill-after=5 "$limit" "$out/pdf-spans" -- "$pdf" >"$out/last.out" 2>"$out/last.err"
  status=$?
  case $status in
    0) opened=$((opened + 1)) ;;
    1) refused=$((refused + 1)) ;;  # the reader's own load error: an answer, not a fault
    124 | 137) hung=$((hung + 1)); echo "HANG  $pdf" ;;
    *) crashed=$((crashed + 1)); echo "CRASH $pdf (status $status)"; head -20 "$out/last.err" ;;
  esac
done < <(find "$@" -type f -iname '*.pdf' -print0 2>/dev/null)
echo "pdf-robustness: $files files, $opened read, $refused refused to load, $crashed crashed, $hung hung"
[ "$crashed" -eq 0 ] && [ "$hung" -eq 0 ]
