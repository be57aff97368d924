#!/usr/bin/env bash
# Writes audit workbooks through the core tests and checks them with unzip, Python's zipfile, openpyxl and a
# LibreOffice recalculation.
set -euo pipefail
cd "$(dirname "$0")/../.."

build=build/test
if [ ! -f "$build/CMakeCache.txt" ]; then
  bash scripts/configure-test-build.sh
fi
cmake --build "$build" -j"$(nproc)" --target quorvel_core_tests >/dev/null

out=$(mktemp -d /tmp/quorvel-xlsx.XXXXXX)
trap 'rm -rf "$out"' EXIT
QUORVEL_XLSX_OUT="$out" "$build/core/quorvel_core_tests" --gtest_filter='XlsxOutsideReaders.*' \
  --gtest_brief=1 >/dev/null
ls "$out"/*.xlsx >/dev/null

for workbook in "$out"/*.xlsx; do
  unzip -tq "$workbook" >/dev/null || { echo "unzip -t failed for $workbook"; exit 1; }
done
/usr/bin/python3 scripts/test.d/xlsx_check.py "$out"
