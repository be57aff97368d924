#!/usr/bin/env bash
# Makes an image-only PDF from a statement the way a scanner would: each page rendered at a resolution, turned
# by a small angle, with grain if asked, and put back into a PDF of the same page size.
#
#   make_scan.sh STATEMENT.pdf DPI DEGREES NOISE OUT.pdf
#
# DEGREES turns the page counter-clockwise when positive (a decimal, e.g. -1 or 0.7); NOISE is 0 for a clean
# page, or the strength of ImageMagick's Gaussian grain (0.3 is an office scanner's). The grain is drawn from a fixed
# seed (SCAN_SEED, 1 when unset), so the same arguments make the same pages every time: a test that reads a scan
# reads the same pixels on every run. Needs pdftoppm, ImageMagick's convert and img2pdf.
#
# A statement's fonts that are not embedded (the samples draw Helvetica without embedding it) are drawn with the
# fonts a fontconfig file beside this script names, never with whatever the machine would put in their place:
# SCAN_FONTS=liberation (the default: Liberation, metric-compatible with Helvetica) or SCAN_FONTS=dejavu (DejaVu,
# as a machine without Liberation draws them).
set -euo pipefail
if [ "$#" -ne 5 ]; then
  echo "usage: $0 STATEMENT.pdf DPI DEGREES NOISE OUT.pdf" >&2
  exit 2
fi
source_pdf=$1 dpi=$2 degrees=$3 noise=$4 out=$5
fonts="$(dirname "$0")/fonts/${SCAN_FONTS:-liberation}.conf"
if [ ! -f "$fonts" ]; then
  echo "$0: no font set '${SCAN_FONTS}' (tools/scans/fonts holds them)" >&2
  exit 2
fi
export FONTCONFIG_FILE="$fonts"
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-scan-XXXXXX")
trap 'rm -rf "$work"' EXIT

pdftoppm -gray -png -r "$dpi" "$source_pdf" "$work/page"
pages=()
for page in "$work"/page*.png; do
  scanned="${page%.png}-scan.png"
  # ImageMagick turns clockwise for a positive angle; SRT keeps the page's size and brings in white paper.
  turn=$(awk -v d="$degrees" 'BEGIN { printf "%.4f", -d }')
  grain=()
  if [ "$noise" != "0" ]; then grain=(-seed "${SCAN_SEED:-1}" -attenuate "$noise" +noise Gaussian); fi
  convert "$page" -background white -virtual-pixel background -distort SRT "$turn" "${grain[@]}" \
    -colorspace Gray -depth 8 -units PixelsPerInch -density "$dpi" "$scanned"
  pages+=("$scanned")
done
img2pdf --output "$out" "${pages[@]}"
