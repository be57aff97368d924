#!/usr/bin/env bash
# Both fuzz targets must keep building (they are run by hand: fuzz/run.sh, fuzz/run-content-stream.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
bash fuzz/build.sh all
echo "fuzz-build: json_fuzz and content_stream_fuzz build"
