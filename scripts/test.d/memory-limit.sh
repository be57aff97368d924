#!/usr/bin/env bash
# Reading a document too large for memory must end in a clear error, never in an abort or a silently lost page:
# a 6 KB file whose one 60 MB content stream all 40 pages draw, read by the optimised program under an
# address-space limit below the reader's budget (memory runs out first) and above it (the budget stops it).
set -euo pipefail
cd "$(dirname "$0")/../.."
# The optimised program's build (scripts/build.sh) with the benchmarks added: the same flags, so the program's
# objects are built once for this stage and the release-build stage, whichever runs first. build.sh leaves the
# benchmarks out again.
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BENCH=ON -DQUORVEL_TESTS=OFF \
  -DQUORVEL_WERROR="${QUORVEL_WERROR:-OFF}" >/dev/null
cmake --build "$build" --target quorvel_measure -j"$(nproc)" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pdf="$work/shared-stream.pdf"
/usr/bin/python3 - "$pdf" <<'PY'
import sys, zlib
unit = b"BT 72 700 Td (x) Tj ET\n"
content = unit * ((60 << 20) // len(unit))
data = zlib.compress(zlib.compress(content, 9), 9)
pages = 40
objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
           b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % (4 + i) for i in range(pages)) + b"] /Count %d >>" % pages,
           b"<< /Length %d /Filter [/FlateDecode /FlateDecode] >>\nstream\n" % len(data) + data + b"\nendstream"]
objects += [b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R >>"] * pages
out = b"%PDF-1.4\n"
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open(sys.argv[1], "wb").write(out)
PY
status=0
# Limits in KiB of address space: 700 MiB lies below the 1 GiB budget, 3 GiB above it.
for limit in 716800 3145728; do
  set +e
  output=$( (ulimit -v "$limit"; exec "$build/bench/quorvel_measure" -- "$pdf") 2>&1)
  code=$?
  set -e
  echo "limit ${limit} KiB: exit ${code}: ${output}"
  if [ "$code" -ne 1 ]; then
    echo "memory-limit: expected exit status 1 (an error line), got ${code}" >&2
    status=1
  elif ! grep -q '"error":"Failed to load PDF .*\(out of memory while reading\|of memory allowed for reading one document\)' <<<"$output"; then
    echo "memory-limit: the error does not name the cause" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "memory-limit: a document too large for memory fails with its cause"
exit "$status"
