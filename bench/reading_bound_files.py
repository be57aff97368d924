#!/usr/bin/env python3
"""Writes small crafted PDFs whose reading would take gigabytes unless the reading budget bounds every allocation.

    reading_bound_files.py OUT_DIR [--scale S]   (S < 1 writes smaller files of the same shapes)

reading_bound.sh reads each with the release program under /usr/bin/time -v.
"""
import argparse
import os
import zlib


def pdf_bytes(objects):
    """objects: bodies of objects 1..n (bytes); object 1 is the catalog."""
    out = bytearray(b"%PDF-1.7\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(data, extra=b"", deflate=True):
    if deflate:
        data = zlib.compress(data, 9)
        extra += b" /Filter /FlateDecode"
    return b"<< /Length %d%s >>\nstream\n" % (len(data), extra) + data + b"\nendstream"


def one_page(content, fonts):
    """Catalog, pages, page, content, then `fonts`: a list of (name, body) of further objects, the first few
    named in the page's font dictionary by their name."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", None,
               stream(content)]
    font_entries = []
    for name, body in fonts:
        objects.append(body)
        if name:
            font_entries.append(b"/%s %d 0 R" % (name, len(objects)))
    objects[2] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources << /Font << "
                  + b" ".join(font_entries) + b" >> >> >>")
    return pdf_bytes(objects)


TEXT = b"BT /F0 12 Tf 72 700 Td (Opening balance 1,000.00) Tj ET\n"


def shared_cid_widths(scale):
    """400 Type 0 fonts whose descendants share one /W of 262,143 entries."""
    fonts = int(400 * scale) or 1
    entries = int(262143 * scale) or 3
    items = []
    cid = 0
    while len(items) + 2 <= entries:
        items.append(b"%d [%d]" % (cid, 500 + cid % 300))
        cid += 1
    width_array = b"[" + b" ".join(items) + b" 0]"
    objects = [("", width_array)]
    width_object = 5
    for i in range(fonts):
        objects.append(("", b"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Shared /CIDSystemInfo "
                            b"<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W %d 0 R >>" % width_object))
        descendant = 5 + len(objects) - 1
        objects.append(("F%d" % i, b"<< /Type /Font /Subtype /Type0 /BaseFont /Shared /Encoding /Identity-H "
                                   b"/DescendantFonts [%d 0 R] >>" % descendant))
    return one_page(TEXT, [(n.encode() if n else b"", b) for n, b in objects])


def shared_heavy_to_unicode(scale):
    """20,000 simple fonts that share one ToUnicode map giving each of 256 codes a long text."""
    fonts = int(20000 * scale) or 1
    text = "".join("%04X" % (0x41 + i % 26) for i in range(255))  # 255 UTF-16 units, within a map's 512 bytes
    lines = ["/CIDInit /ProcSet findresource begin 12 dict begin begincmap",
             "1 begincodespacerange <00> <FF> endcodespacerange"]
    for start in range(0, 256, 100):
        chunk = range(start, min(start + 100, 256))
        lines.append("%d beginbfchar" % len(chunk))
        lines += ["<%02X> <%s>" % (code, text) for code in chunk]
        lines.append("endbfchar")
    lines.append("endcmap CMapName currentdict /CMap defineresource pop end end")
    objects = [("", stream("\n".join(lines).encode()))]
    for i in range(fonts):
        objects.append(("F%d" % i, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 5 0 R >>"))
    return one_page(TEXT, [(n.encode() if n else b"", b) for n, b in objects])


def helvetica():
    return [(b"F0", b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")]


def tj_of_names(scale):
    """One TJ array of 60 million names (the empty name, one byte each)."""
    return one_page(TEXT + b"BT /F0 12 Tf 72 600 Td [" + b"/" * int(60_000_000 * scale) + b"] TJ ET\n", helvetica())


def tj_of_numbers(scale):
    """One TJ array of 31 million numbers."""
    return one_page(TEXT + b"BT /F0 12 Tf 72 600 Td [" + b"0 " * int(31_000_000 * scale) + b"] TJ ET\n",
                    helvetica())


def huge_widths(scale):
    """A simple font whose /Widths holds 20 million numbers."""
    widths = b"[" + b"0 " * int(20_000_000 * scale) + b"]"
    return one_page(TEXT, [(b"F0", b"<< /Type /Font /Subtype /TrueType /BaseFont /Wide /FirstChar 0 "
                                   b"/LastChar 255 /Widths 6 0 R >>"), (b"", widths)])


FILES = {
    "shared-cid-widths.pdf": shared_cid_widths,
    "shared-heavy-to-unicode.pdf": shared_heavy_to_unicode,
    "tj-of-names.pdf": tj_of_names,
    "huge-widths.pdf": huge_widths,
    "tj-of-numbers.pdf": tj_of_numbers,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--scale", type=float, default=1.0)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, make in FILES.items():
        with open(os.path.join(args.out, name), "wb") as out:
            out.write(make(args.scale))
        print(os.path.join(args.out, name))


if __name__ == "__main__":
    main()
