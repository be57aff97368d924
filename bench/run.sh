#!/usr/bin/env bash
# Runs every benchmark: builds Release into build/bench, writes the long statements, prints one SUMMARY line each.
#   bench/run.sh [ROUNDS]      (default 9; every figure is a median over the rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-9}
jobs=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON -DQUORVEL_TESTS=OFF \
  -DQUORVEL_WERROR="${QUORVEL_WERROR:-OFF}" >/dev/null
cmake --build build/bench -j"$jobs" >/dev/null
bin=build/bench/bench
data=build/bench/data
mkdir -p "$data"
for pages in 200 1000 5000; do
  [ -s "$data/long-$pages.pdf" ] || /usr/bin/python3 tools/samples/generate.py --long-pages "$pages" --out "$data" >/dev/null
done

summaries=()
run() {  # run COMMAND...: shows the benchmark's output and keeps its SUMMARY line
  local output
  if ! output=$("$@"); then
    echo "$output"
    summaries+=("FAILED: $*")
    return
  fi
  echo "$output"
  summaries+=("$(grep '^SUMMARY' <<<"$output")")
}

echo "== text layer to reconciled statement (200 pages)"
run "$bin/text_layer_bench" "$bin/quorvel_measure" "$data/long-200.pdf" "$rounds"
echo "== in-page engine in Node against the native engine (200 pages)"
if command -v em++ >/dev/null && bash scripts/build-wasm.sh >/dev/null; then
  run node bench/wasm_bench.mjs "$bin/engine_bench" "$data/long-200.pdf" "$rounds"
else
  summaries+=("SUMMARY wasm-vs-native: the in-page engine could not be built (em++); not measured")
fi
echo "== OCR of a 4-page scan: the program against pdftoppm + tesseract by hand"
samples=apps/web/public/samples
[ -s "$data/scan-4.pdf" ] || pdfunite "$samples/scanned-chase-image.pdf" "$samples/scanned-chase-image.pdf" \
  "$samples/scanned-chase-image.pdf" "$samples/scanned-chase-image.pdf" "$data/scan-4.pdf"
run "$bin/ocr_bench" "$bin/quorvel_measure" "$data/scan-4.pdf" $(( rounds < 5 ? rounds : 5 ))
echo "== what straightening costs the tesseract-program route: the upright 4-page scan, a 3-page scan tilted 1 degree"
run "$bin/ocr_bench" --straightening "$bin/quorvel_measure" "$data/scan-4.pdf" "$rounds"
if [ -s "$data/scan-tilted-1.pdf" ] || bash tools/scans/make_scan.sh "$samples/chase-business-3p.pdf" 300 1 0.3 \
    "$data/scan-tilted-1.pdf" >/dev/null 2>&1; then
  run "$bin/ocr_bench" --straightening "$bin/quorvel_measure" "$data/scan-tilted-1.pdf" "$rounds"
else
  rm -f "$data/scan-tilted-1.pdf"
  summaries+=("SUMMARY ocr-straightening: no tilted scan could be made (ImageMagick, img2pdf); not measured")
fi
echo "== peak memory (1,000 and 5,000 pages)"
run "$bin/memory_bench" "$bin/quorvel_measure" "$data/long-1000.pdf" 3
run "$bin/memory_bench" "$bin/quorvel_measure" "$data/long-5000.pdf" 3 100
echo "== crafted files whose unbounded reading takes gigabytes: each ends under 1.5 GiB within a minute"
bash bench/reading_bound.sh build/bench/desktop/quorvel_commands "$data/bound"
echo "== export writers and deflate (5,000 rows)"
run "$bin/writers_bench"
echo "== statement pipeline alone (5,000 rows), merge of a year of statements, in-page entry points"
"$bin/pipeline_bench"
"$bin/merge_bench"
if [ -s build/wasm/quorvel_engine.wasm ]; then node bench/page_engine_bench.mjs; fi
echo "== the built page in Chromium with long statements (100 and 1,000 pages)"
if [ -s apps/web/dist/index.html ] && [ -x /usr/bin/chromium ]; then
  run node bench/page_long_statement_bench.mjs --pages 100,1000 --rounds $(( rounds < 5 ? rounds : 5 ))
else
  summaries+=("SUMMARY page-long-statement: the page is not built (scripts/build-web.sh) or Chromium is missing; not measured")
fi

echo
printf '%s\n' "${summaries[@]}"
