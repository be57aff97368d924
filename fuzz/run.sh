#!/usr/bin/env bash
# Builds the JSON reader fuzz target with clang++ and libFuzzer and runs it for SECONDS (default 60).
# Not part of the test stages; findings land in build/fuzz/ as crash-* files.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build/fuzz
mkdir -p "$out" fuzz/corpus-json
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Icore/src core/src/support/json.cpp core/src/support/json_number.cpp core/src/statement/types_json.cpp \
  core/src/statement/types.cpp core/src/support/text.cpp fuzz/json_fuzz.cpp -o "$out/json_fuzz"
"$out/json_fuzz" fuzz/corpus-json fuzz/seeds -dict=fuzz/json.dict -max_len=8192 -max_total_time="$seconds" \
  -artifact_prefix="$out/" -print_final_stats=1
