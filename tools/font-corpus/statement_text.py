#!/usr/bin/env python3
"""One statement-like text written for every producer of the font corpus (see make-corpus.sh).

  statement_text.py html|text|latex|groff|svg      prints the statement in that form
  statement_text.py reportlab|matplotlib OUT_DIR   writes that library's PDFs into OUT_DIR
"""
import os
import sys

TITLE = "Oakhaven Business Checking \u2013 Statement Period 01/01/2024 \u2013 01/31/2024"
LINES = [
    "Account summary for Caf\u00e9 \u201cD\u00e9lice\u201d & S\u00f8ren M\u00fcller GmbH, Z\u00fcrich",
    "Beginning Balance $42,500.00 \u2022 Ending Balance $54,548.00",
    "The office staff affirmed the official fluffy waffle shuffle \u2014 efficient and final.",
    "Na\u00efve fa\u00e7ade: \u2018quoted\u2019 text, 100% \u20ac12.50, \u00a37.25, \u00a53,000 and \u00bd off\u2026",
]
ROWS = [
    ("01/03", "Oakhaven Ventures \u2013 SAFE round", "25,000.00", "67,500.00"),
    ("01/05", "Payroll \u2014 Gusto Inc. (office staff)", "-12,340.55", "55,159.45"),
    ("01/09", "Caf\u00e9 Fl\u00e6ming \u2019s affiliate fee", "-118.40", "55,041.05"),
    ("01/12", "Wire from Ren\u00e9e \u00c5str\u00f6m \u2022 ref 88219", "3,200.00", "58,241.05"),
    ("01/18", "Stripe transfer \u201cfinal\u201d payout", "8,559.95", "66,801.00"),
    ("01/22", "Office Depot \u2013 supplies & filing", "-412.37", "66,388.63"),
    ("01/25", "Amex \u2116 4471 autopay \u2026 confirmed", "-11,840.63", "54,548.00"),
]
FOOTER = "Page 1 of 2 \u2014 Member FDIC \u2014 Questions? \u2709 help@oakhaven.example"
PAGE_TWO = [
    "Continued from previous page \u2013 daily ledger balances",
    "Efficient offices fly; affluent officials suffer fluffy ruffles \u2014 ffi ffl fi fl ff.",
    "Interest rate 0.25% \u00b7 fees waived \u00b7 \u00a9 2024 Oakhaven Bank \u00ae",
]


def row_text(row):
    return "  ".join(row)


def html():
    rows = "".join(f"<tr><td>{d}</td><td>{p}</td><td style='text-align:right'>{a}</td>"
                   f"<td style='text-align:right'>{b}</td></tr>" for d, p, a, b in ROWS)
    lines = "".join(f"<p>{line}</p>" for line in LINES)
    two = "".join(f"<p>{line}</p>" for line in PAGE_TWO)
    return (f"<!doctype html><html><head><meta charset='utf-8'><style>body {{ font-family: sans-serif; }}"
            f"</style></head><body><h2>{TITLE}</h2>{lines}<table>{rows}</table><p>{FOOTER}</p>"
            f"<p style='page-break-before: always'>{two}</p></body></html>")


def text():
    return "\n".join([TITLE, ""] + LINES + [""] + [row_text(r) for r in ROWS] + ["", FOOTER, "\f"] + PAGE_TWO) + "\n"


def latex_escape(s):
    for a, b in [("\\", "\\textbackslash{}"), ("&", "\\&"), ("%", "\\%"), ("$", "\\$"), ("#", "\\#"),
                 ("_", "\\_"), ("\u20ac", "EUR"), ("\u2709", "mail:"), ("\u2116", "No."), ("\u2022", "\\textbullet{}"),
                 ("\u2026", "\\ldots{}"), ("\u00a5", "JPY"), ("\u00bd", "1/2"), ("\u00a9", "\\copyright{}"),
                 ("\u00ae", "\\textregistered{}"), ("\u00b7", "\\textperiodcentered{}")]:
        s = s.replace(a, b)
    return s


def latex():
    body = [f"\\section*{{{latex_escape(TITLE)}}}"] + [latex_escape(l) + "\n" for l in LINES]
    body.append("\\begin{tabular}{llrr}")
    body += [" & ".join(latex_escape(c) for c in r) + " \\\\" for r in ROWS]
    body.append("\\end{tabular}\n")
    body.append(latex_escape(FOOTER) + "\n\\newpage")
    body += [latex_escape(l) + "\n" for l in PAGE_TWO]
    return "\n".join(body) + "\n"


def groff():
    out = [".LP", ".ft B", TITLE, ".ft R", ".sp"]
    for line in LINES:
        out += [".LP", line]
    out += [".TS", "l l r r."] + ["\t".join(r) for r in ROWS] + [".TE", ".LP", FOOTER, ".bp"]
    for line in PAGE_TWO:
        out += [".LP", line]
    return "\n".join(out) + "\n"


def svg():
    y = 40
    parts = []
    for line in [TITLE] + LINES + [row_text(r) for r in ROWS] + [FOOTER]:
        esc = line.replace("&", "&amp;").replace("<", "&lt;")
        parts.append(f"<text x='30' y='{y}' font-family='DejaVu Sans' font-size='11'>{esc}</text>")
        y += 18
    return ("<svg xmlns='http://www.w3.org/2000/svg' width='612' height='792'>" + "".join(parts) + "</svg>")


def all_lines_pages():
    return [[TITLE] + LINES + [row_text(r) for r in ROWS] + [FOOTER], PAGE_TWO]


def reportlab(out):
    from reportlab.lib.pagesizes import A4, letter
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.pdfgen import canvas
    fonts = [("helvetica", "Helvetica", letter), ("times", "Times-Roman", A4), ("courier", "Courier", letter)]
    for path, name in [("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVuSans"),
                       ("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf", "LiberationSerif")]:
        if os.path.exists(path):
            pdfmetrics.registerFont(TTFont(name, path))
            fonts.append((name.lower(), name, letter))
    for stem, font, size in fonts:
        c = canvas.Canvas(os.path.join(out, f"{stem}.pdf"), pagesize=size)
        for page in all_lines_pages():
            y = size[1] - 60
            for line in page:
                c.setFont(font, 10)
                # Words drawn piece by piece, as generators that kern or switch fonts mid-word do.
                t = c.beginText(50, y)
                for word in line.split(" "):
                    half = len(word) // 2
                    t.textOut(word[:half])
                    t.textOut(word[half:] + " ")
                c.drawText(t)
                y -= 16
            c.showPage()
        c.save()


def matplotlib(out):
    import matplotlib
    matplotlib.use("pdf")
    import matplotlib.pyplot as plt
    from matplotlib.backends.backend_pdf import PdfPages
    for fonttype in (3, 42):
        for family in ("DejaVu Sans", "DejaVu Serif"):
            matplotlib.rcParams["pdf.fonttype"] = fonttype
            matplotlib.rcParams["font.family"] = family
            name = f"type{fonttype}-{family.replace(' ', '-').lower()}.pdf"
            with PdfPages(os.path.join(out, name)) as pdf:
                for page in all_lines_pages():
                    fig = plt.figure(figsize=(8.5, 11))
                    for i, line in enumerate(page):
                        # A "$" would start Matplotlib's math text, which draws glyph by glyph.
                        fig.text(0.06, 0.95 - i * 0.03, line.replace("$", r"\$"), fontsize=9)
                    pdf.savefig(fig)
                    plt.close(fig)


if __name__ == "__main__":
    kind = sys.argv[1]
    if kind in ("reportlab", "matplotlib"):
        globals()[kind](sys.argv[2])
    else:
        sys.stdout.write(globals()[kind]())
