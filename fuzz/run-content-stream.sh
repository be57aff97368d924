#!/usr/bin/env bash
# Builds the content-stream fuzz target with clang and runs it for SECONDS (default 60) over a local corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
mkdir -p "$out" fuzz/corpus-content-stream
flags=(-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
  -DPOINTERHOLDER_TRANSITION=4 -Icore/src -Idesktop/src $(pkg-config --cflags libqpdf))
# clang 14 rejects qpdf's JSON.hh under C++20 (a vector of an incomplete type), so the qpdf adapter is
# compiled as C++17; it uses nothing newer.
clang++ -std=c++17 "${flags[@]}" -c desktop/src/pdf/qpdf_document.cpp -o "$out/qpdf_document.o"
sources=(fuzz/content_stream_fuzz.cpp desktop/src/pdf/content_stream_reader.cpp desktop/src/pdf/plain_content.cpp
  desktop/src/pdf/stored_content.cpp desktop/src/support/process.cpp core/src/support/text.cpp)
for source in "${sources[@]}"; do
  clang++ -std=c++20 "${flags[@]}" -c "$source" -o "$out/$(basename "$source" .cpp).o"
done
objects=("$out/qpdf_document.o")
for source in "${sources[@]}"; do objects+=("$out/$(basename "$source" .cpp).o"); done
clang++ -fsanitize=fuzzer,address,undefined "${objects[@]}" $(pkg-config --libs libqpdf) -lz -pthread \
  -o "$out/content_stream_fuzz"
cp -n fuzz/seeds-content-stream/* fuzz/corpus-content-stream/ 2>/dev/null || true
# -rss_limit_mb: a page whose content inflates beyond reason shows up as a finding instead of swapping.
"$out/content_stream_fuzz" fuzz/corpus-content-stream -dict=fuzz/pdf.dict -max_total_time="$seconds" \
  -timeout=20 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$out/" -print_final_stats=1
