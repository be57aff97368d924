#!/usr/bin/env bash
# Builds the JSON reader fuzz target with clang++ and libFuzzer and runs it for SECONDS (default 60).
# Not part of the test stages (they only build it); findings land in build/fuzz/ as crash-* files.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
bash fuzz/build.sh json
mkdir -p fuzz/corpus-json
"$out/json_fuzz" fuzz/corpus-json fuzz/seeds -dict=fuzz/json.dict -max_len=8192 -max_total_time="$seconds" \
  -artifact_prefix="$out/" -print_final_stats=1
