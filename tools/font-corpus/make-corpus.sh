#!/usr/bin/env bash
# Writes a corpus of statement-like PDFs made by the producers this machine has, one folder per producer, for
# tools/word-coverage.py. Producers that are not installed are skipped with a note.
#   tools/font-corpus/make-corpus.sh OUT_DIR [NODE_MODULES_DIR]
# NODE_MODULES_DIR holds pdf-lib, jspdf and pdfmake (npm install them into a scratch folder).
set -uo pipefail
out=$(mkdir -p "$1" && cd "$1" && pwd)
modules=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/quorvel-corpus.XXXXXX)
trap 'rm -rf "$work"' EXIT
note() { echo "make-corpus: $*" >&2; }
have() { command -v "$1" >/dev/null; }
put() { mkdir -p "$out/$1"; }

/usr/bin/python3 "$here/statement_text.py" html >"$work/statement.html"
/usr/bin/python3 "$here/statement_text.py" text >"$work/statement.txt"
/usr/bin/python3 "$here/statement_text.py" latex >"$work/statement-body.tex"
/usr/bin/python3 "$here/statement_text.py" groff >"$work/statement.ms"
/usr/bin/python3 "$here/statement_text.py" svg >"$work/statement.svg"

# ReportLab: standard fonts without widths, and embedded TrueType fonts.
if /usr/bin/python3 -c 'import reportlab' 2>/dev/null; then
  put reportlab && /usr/bin/python3 "$here/statement_text.py" reportlab "$out/reportlab"
else note "ReportLab missing"; fi

# Matplotlib: Type 3 and Type 42 fonts.
if /usr/bin/python3 -c 'import matplotlib' 2>/dev/null; then
  put matplotlib && /usr/bin/python3 "$here/statement_text.py" matplotlib "$out/matplotlib"
else note "Matplotlib missing"; fi

# LibreOffice: the HTML and the plain text of the statement, in its default fonts.
if have soffice; then
  put libreoffice
  for kind in html txt; do
    soffice --headless --convert-to pdf --outdir "$work/lo-$kind" "$work/statement.$kind" >/dev/null 2>&1
    cp "$work/lo-$kind/statement.pdf" "$out/libreoffice/writer-$kind.pdf" 2>/dev/null
  done
  soffice --headless --convert-to odt --outdir "$work/lo-odt" "$work/statement.html" >/dev/null 2>&1 &&
    soffice --headless --convert-to pdf --outdir "$work/lo-odt-pdf" "$work/lo-odt/statement.odt" >/dev/null 2>&1 &&
    cp "$work/lo-odt-pdf/statement.pdf" "$out/libreoffice/writer-odt.pdf"
else note "LibreOffice missing"; fi

# TeX: pdfTeX in the OT1 and T1 encodings, XeTeX and LuaTeX with OpenType fonts.
tex_run() {  # tex_run ENGINE PREAMBLE NAME
  local dir="$work/tex-$3"
  mkdir -p "$dir"
  { printf '\\documentclass{article}\n%s\n\\begin{document}\n' "$2"; cat "$work/statement-body.tex"
    printf '\\end{document}\n'; } >"$dir/s.tex"
  (cd "$dir" && "$1" -interaction=batchmode s.tex >/dev/null 2>&1)
  cp "$dir/s.pdf" "$out/tex/$3.pdf" 2>/dev/null || note "$1 failed for $3"
}
if have pdflatex; then
  put tex
  tex_run pdflatex '\usepackage[utf8]{inputenc}' pdftex-cm-ot1
  tex_run pdflatex '\usepackage[T1]{fontenc}\usepackage[utf8]{inputenc}\usepackage{lmodern}' pdftex-lm-t1
  tex_run pdflatex '\usepackage[T1]{fontenc}\usepackage[utf8]{inputenc}\usepackage{mathptmx}' pdftex-times-t1
  tex_run pdflatex '\pdfgentounicode=1\input{glyphtounicode}\usepackage[T1]{fontenc}\usepackage[utf8]{inputenc}\usepackage{lmodern}' pdftex-lm-tounicode
fi
if have xelatex; then put tex; tex_run xelatex '\usepackage{fontspec}' xetex-lm
  tex_run xelatex '\usepackage{fontspec}\setmainfont{DejaVu Serif}' xetex-dejavu; fi
if have lualatex; then put tex; tex_run lualatex '\usepackage{fontspec}' luatex-lm
  tex_run lualatex '\usepackage{fontspec}\setmainfont{DejaVu Sans}' luatex-dejavu; fi

# groff: its own PDF device, and PostScript through Ghostscript.
if have groff; then
  put groff
  groff -ms -Tpdf -P-pletter "$work/statement.ms" >"$out/groff/groff-pdf.pdf" 2>/dev/null
  groff -Kutf8 -ms -Tpdf -P-pletter "$work/statement.ms" >"$out/groff/groff-pdf-utf8.pdf" 2>/dev/null
  if have ps2pdf; then
    put ghostscript
    groff -Kutf8 -ms -Tps "$work/statement.ms" >"$work/statement.ps" 2>/dev/null &&
      ps2pdf "$work/statement.ps" "$out/ghostscript/groff-ps2pdf.pdf"
  fi
fi

# cairo: Pango's text rendering and librsvg.
if have pango-view; then
  put cairo
  for font in "DejaVu Sans 10" "DejaVu Serif 10" "Liberation Sans 10" "Latin Modern Roman 11"; do
    pango-view -q --font="$font" --output="$out/cairo/pango-${font// /-}.pdf" "$work/statement.txt" 2>/dev/null
  done
fi
if have rsvg-convert; then put cairo; rsvg-convert -f pdf -o "$out/cairo/rsvg.pdf" "$work/statement.svg"; fi

# Chromium's print.
if have chromium; then
  put chromium
  for variant in plain serif; do
    sed "s/font-family: sans-serif/font-family: ${variant/plain/sans-serif}/" "$work/statement.html" >"$work/c-$variant.html"
    chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
      --print-to-pdf="$out/chromium/print-$variant.pdf" --no-pdf-header-footer "file://$work/c-$variant.html" \
      >/dev/null 2>&1
  done
fi

# MuPDF's own writer from the HTML.
if have mutool; then put mupdf; mutool convert -o "$out/mupdf/mutool-html.pdf" "$work/statement.html" >/dev/null 2>&1; fi

# JavaScript libraries.
if [ -n "$modules" ] && [ -d "$modules" ]; then
  put javascript
  NODE_PATH="$modules" node "$here/js-producers.js" "$out/javascript" "$work/statement.txt"
else note "no node_modules given: JavaScript producers skipped"; fi

find "$out" -name '*.pdf' -size 0 -delete
echo "make-corpus: $(find "$out" -name '*.pdf' | wc -l) PDFs in $out"
