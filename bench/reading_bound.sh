#!/usr/bin/env bash
# Reads the crafted files of reading_bound_files.py with a release quorvel_commands under /usr/bin/time -v and
# prints, for each, the peak memory, the time and how the reading ended (a statement or the budget's error). The
# reading budget is 1024 MiB: each file is to end within a minute under 1.5 GiB.
#   bench/reading_bound.sh PATH/TO/quorvel_commands [OUT_DIR]   (default build/bench/bound)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$1
out=${2:-build/bench/bound}
mkdir -p "$out"
/usr/bin/python3 bench/reading_bound_files.py "$out" >/dev/null
for pdf in "$out"/*.pdf; do
  args="{\"fileName\":\"$(basename "$pdf")\",\"filePath\":\"$pdf\"}"
  /usr/bin/time -v "$program" native_parse_and_reconcile "$args" >"$out/answer.txt" 2>"$out/time.txt" || true
  peak_kib=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$out/time.txt")
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$out/time.txt")
  # The program's error is its first line on standard error, before what time writes.
  if [ -s "$out/answer.txt" ]; then outcome="a statement"; else outcome=$(head -n 1 "$out/time.txt"); fi
  printf '%-30s peak %5d MiB  wall %8s  %s\n' "$(basename "$pdf")" $((peak_kib / 1024)) "$wall" "$outcome"
done
