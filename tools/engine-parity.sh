#!/usr/bin/env bash
# Checks that a change to the engine leaves every answer byte for byte as it was: "record" writes each PDF's
# whole StatementResult JSON with the current build, "compare" runs the build again and diffs against that.
#   tools/engine-parity.sh record|compare MEASURE OUT_DIR PDF...
set -euo pipefail
mode=$1 measure=$2 out=$3
shift 3
mkdir -p "$out"
status=0
for pdf in "$@"; do
  key=$(printf '%s' "$pdf" | tr '/' '_')
  case "$mode" in
    record) "$measure" --full -- "$pdf" > "$out/$key.json" ;;
    compare)
      if ! "$measure" --full -- "$pdf" | cmp -s - "$out/$key.json"; then
        echo "DIFFERS: $pdf"
        status=1
      fi ;;
    *) echo "usage: engine-parity.sh record|compare MEASURE OUT_DIR PDF..." >&2; exit 2 ;;
  esac
done
[ "$mode" = compare ] && [ $status -eq 0 ] && echo "all $# statements unchanged"
exit $status
