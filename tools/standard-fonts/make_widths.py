#!/usr/bin/env python3
"""Writes desktop/src/pdf/standard_font_widths.cpp: the glyph widths of the standard 14 fonts, which a PDF may
name without embedding them or giving their /Widths.

  make_widths.py [--afm-dir DIR] [--package-version VERSION] [OUT_FILE]

The numbers come from the AFM files of Debian's fonts-urw-base35 package (URW++'s Nimbus Sans, Nimbus Roman,
Nimbus Mono PS, Standard Symbols PS and D050000L, drawn to the standard fonts' metrics). The package need not be
installed:

  apt-get download fonts-urw-base35 && dpkg-deb -x fonts-urw-base35_*_all.deb urw
  tools/standard-fonts/make_widths.py --afm-dir urw/usr/share/fonts/type1/urw-base35 \\
      --package-version "$(dpkg-deb -f fonts-urw-base35_*_all.deb Version)" desktop/src/pdf/standard_font_widths.cpp

Without OUT_FILE the table goes to standard output. Run by hand when the package changes; the build never runs it.
"""
import argparse
import os
import subprocess
import sys

DEFAULT_AFM_DIR = "/usr/share/fonts/type1/urw-base35"
PACKAGE = "fonts-urw-base35"

# Each standard font and the package's font drawn to its metrics, in the order of the names (for a binary search).
FONTS = [
    ("Courier", "NimbusMonoPS-Regular"),
    ("Courier-Bold", "NimbusMonoPS-Bold"),
    ("Courier-BoldOblique", "NimbusMonoPS-BoldItalic"),
    ("Courier-Oblique", "NimbusMonoPS-Italic"),
    ("Helvetica", "NimbusSans-Regular"),
    ("Helvetica-Bold", "NimbusSans-Bold"),
    ("Helvetica-BoldOblique", "NimbusSans-BoldItalic"),
    ("Helvetica-Oblique", "NimbusSans-Italic"),
    ("Symbol", "StandardSymbolsPS"),
    ("Times-Bold", "NimbusRoman-Bold"),
    ("Times-BoldItalic", "NimbusRoman-BoldItalic"),
    ("Times-Italic", "NimbusRoman-Italic"),
    ("Times-Roman", "NimbusRoman-Regular"),
    ("ZapfDingbats", "D050000L"),
]
NO_GLYPH = 0xFFFF


class AfmError(Exception):
    pass


def read_afm(path):
    """The font's glyphs as {name: width} and its built-in encoding as {code: name}, from the character metrics."""
    widths, encoding, fixed_pitch, scheme = {}, {}, False, ""
    in_metrics = False
    with open(path, encoding="latin-1") as afm:
        for number, line in enumerate(afm, 1):
            line = line.strip()
            if line.startswith("EncodingScheme"):
                scheme = line.split()[1]
            elif line.startswith("IsFixedPitch"):
                fixed_pitch = line.split()[1] == "true"
            elif line.startswith("StartCharMetrics"):
                in_metrics = True
            elif line.startswith("EndCharMetrics"):
                in_metrics = False
            elif in_metrics and line:
                fields = {}
                for part in line.split(";"):
                    words = part.split()
                    if words:
                        fields[words[0]] = words[1:]
                if "N" not in fields or "WX" not in fields or "C" not in fields:
                    raise AfmError(f"{path}:{number}: a glyph without C, WX or N")
                name, width, code = fields["N"][0], int(fields["WX"][0]), int(fields["C"][0])
                if name == ".notdef":
                    continue  # not a glyph of the standard fonts' metrics: a missing glyph keeps the reader's estimate
                if name in widths or not 0 <= width < NO_GLYPH:
                    raise AfmError(f"{path}:{number}: glyph {name} repeated or its width out of range")
                widths[name] = width
                if 0 <= code < 256:
                    encoding[code] = name
    if not widths:
        raise AfmError(f"{path}: no character metrics")
    return widths, encoding, fixed_pitch, scheme


def identifier(font):
    return "k" + font.replace("-", "")


def rows(values, indent="    ", width=116):
    """The values, comma-separated, over as few lines of at most `width` characters as they fill."""
    lines, line = [], ""
    for value in values:
        if line and len(indent) + len(line) + len(value) + 2 > width:
            lines.append(indent + line.rstrip())
            line = ""
        line += value + ", "
    if line:
        lines.append(indent + line.rstrip())
    return lines


def package_version(given):
    if given:
        return given
    try:
        done = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", PACKAGE], capture_output=True, text=True)
        if done.returncode == 0 and done.stdout:
            return done.stdout
    except OSError:
        pass
    return "unknown"


def generate(afm_dir, version):
    fonts = []
    for font, file in FONTS:
        widths, encoding, fixed_pitch, scheme = read_afm(os.path.join(afm_dir, file + ".afm"))
        fixed = fixed_pitch and len(set(widths.values())) == 1
        # An encoding of the font's own is named after the font, a shared one (Adobe's Standard) after itself.
        if scheme in ("", "FontSpecific"):
            encoding_name, about = identifier(font) + "Encoding", f"{font}'s built-in encoding"
        else:
            encoding_name = identifier(scheme.removesuffix("Encoding")) + "Encoding"
            about = f"{scheme}, the built-in encoding of the fonts below that name it"
        fixed_width = next(iter(widths.values())) if fixed else 0
        fonts.append((font, file, widths, (encoding, encoding_name, about), fixed_width))
    names = sorted({name for _, _, widths, _, fixed in fonts if not fixed for name in widths})
    index = {name: i for i, name in enumerate(names)}

    out = [
        "// The glyph widths of the standard 14 fonts, for fonts that name one without giving their widths.",
        f"// Generated by tools/standard-fonts/make_widths.py from the AFM files of Debian's {PACKAGE} package",
        f"// (version {version}): URW++'s fonts drawn to the standard fonts' metrics, one for each of them:",
    ]
    out += [f"//   {font} from {file}.afm" for font, file, *_ in fonts]
    out += [
        "// Widths are in thousandths of an em. Do not edit: run the script again.",
        '#include "pdf/standard_fonts.h"',
        "",
        "namespace quorvel::pdf_ocr {",
        "namespace {",
        "",
        "// Every glyph name of the proportional fonts, in byte order.",
        f"constexpr std::string_view kGlyphNames[{len(names)}] = {{",
    ]
    out += rows([f'"{name}"' for name in names])
    out.append("};")
    encodings, font_encodings = {}, {}
    for font, _, widths, (encoding, encoding_name, about), fixed in fonts:
        if fixed:
            continue
        out += ["", f"// {font}: the width of each name of kGlyphNames, {NO_GLYPH} where the font has no such glyph."]
        out.append(f"constexpr uint16_t {identifier(font)}Widths[{len(names)}] = {{")
        out += rows([str(widths.get(name, NO_GLYPH)) for name in names])
        out.append("};")
        codes = tuple(index[encoding[code]] if code in encoding else NO_GLYPH for code in range(256))
        if codes in encodings:
            font_encodings[font] = encodings[codes]  # the Latin fonts share one
            continue
        if encoding_name in encodings.values():
            raise AfmError(f"{font}: its encoding differs from another one named {encoding_name}")
        encodings[codes] = encoding_name
        out.append(f"// {about}:")
        out.append("// the index in kGlyphNames of each code's glyph.")
        out.append(f"constexpr uint16_t {encodings[codes]}[256] = {{")
        out += rows([str(glyph) for glyph in codes])
        out.append("};")
        font_encodings[font] = encodings[codes]
    out += ["", f"constexpr StandardFont kFonts[{len(fonts)}] = {{"]
    for font, _, _, _, fixed in fonts:
        if fixed:
            out.append(f'    {{"{font}", {fixed}, {{}}, {{}}}},')
        else:
            out.append(f'    {{"{font}", 0, {identifier(font)}Widths, {font_encodings[font]}}},')
    out += [
        "};",
        "",
        "}  // namespace",
        "",
        "std::span<const std::string_view> standard_glyph_names() { return kGlyphNames; }",
        "",
        "std::span<const StandardFont> standard_fonts() { return kFonts; }",
        "",
        "}  // namespace quorvel::pdf_ocr",
    ]
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--afm-dir", default=DEFAULT_AFM_DIR)
    parser.add_argument("--package-version")
    parser.add_argument("out", nargs="?")
    args = parser.parse_args()
    try:
        text = generate(args.afm_dir, package_version(args.package_version))
    except (OSError, AfmError) as error:
        print(f"make_widths: {error}", file=sys.stderr)
        return 1
    if args.out:
        with open(args.out, "w", encoding="utf-8") as out:
            out.write(text)
    else:
        sys.stdout.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
