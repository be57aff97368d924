#!/usr/bin/env bash
# Reads the export writers' files back with outside readers: xmllint, ofxdump, ofxparse and Python's csv module.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=build/test
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash scripts/configure-test-build.sh
fi
cmake --build "$build" --target quorvel_core_tests -j"$(nproc)" >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QUORVEL_EXPORT_DIR="$out" "$build/core/quorvel_core_tests" \
  --gtest_filter=ExportGolden.WritesFilesForOutsideReaders --gtest_brief=1 >/dev/null
xmllint --noout "$out/Chase-Business-M-rz.qbo" "$out/every-byte.qbo"
ofxdump "$out/Chase-Business-M-rz.qbo" >"$out/ofxdump.out" 2>"$out/ofxdump.err" || {
  cat "$out/ofxdump.err" >&2
  echo "writers: ofxdump failed" >&2
  exit 1
}
/usr/bin/python3 scripts/test.d/writers_check.py "$out"
echo "writers: QBO, IIF and both CSV files read back correctly"
