#!/usr/bin/env bash
# Builds the content-stream fuzz target with clang and runs it for SECONDS (default 60) over a local corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
bash fuzz/build.sh content-stream
mkdir -p fuzz/corpus-content-stream
cp -n fuzz/seeds-content-stream/* fuzz/corpus-content-stream/ 2>/dev/null || true
# -rss_limit_mb: a page whose content inflates beyond reason shows up as a finding instead of swapping.
"$out/content_stream_fuzz" fuzz/corpus-content-stream -dict=fuzz/pdf.dict -max_total_time="$seconds" \
  -timeout=20 -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$out/" -print_final_stats=1
