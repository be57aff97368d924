#!/usr/bin/python3
"""Checks the sample statements: same seed same bytes, the committed files match the generator, every ground truth
adds up, poppler reads each file cleanly, the scan has no text and the Mercury text layer is unreadable bytes."""

import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import generate  # noqa: E402

OTHER_SEED = 7


def generate_into(directory, *extra):
    result = subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), "--out", directory] + list(extra),
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("generate.py failed: " + result.stderr)


def read_truths(directory):
    truths = {}
    for name in sorted(os.listdir(directory)):
        if name.endswith(".truth.json"):
            with open(os.path.join(directory, name), encoding="utf-8") as f:
                truths[name[:-len(".truth.json")]] = json.load(f)
    return truths


def file_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def amount_text(cents):
    return generate.money(abs(cents))


class Generated(unittest.TestCase):
    """Generates once per run: the default seed (committed comparison) and another seed twice."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory(prefix="quorvel-samples-test-")
        cls.default_dir = os.path.join(cls.work.name, "default")
        cls.other_a = os.path.join(cls.work.name, "other-a")
        cls.other_b = os.path.join(cls.work.name, "other-b")
        generate_into(cls.default_dir, "--no-ocr-check")
        generate_into(cls.other_a, "--no-ocr-check", "--seed", str(OTHER_SEED))
        generate_into(cls.other_b, "--no-ocr-check", "--seed", str(OTHER_SEED))
        cls.committed_truths = read_truths(generate.DEFAULT_TRUTH_DIR)
        cls.other_truths = read_truths(cls.other_a)

    @classmethod
    def tearDownClass(cls):
        cls.work.cleanup()

    def test_same_seed_gives_identical_bytes(self):
        names = sorted(os.listdir(self.other_a))
        self.assertEqual(names, sorted(os.listdir(self.other_b)))
        self.assertEqual(len([n for n in names if n.endswith(".pdf")]), 8)
        for name in names:
            with self.subTest(name=name):
                self.assertEqual(file_bytes(os.path.join(self.other_a, name)),
                                 file_bytes(os.path.join(self.other_b, name)))

    def test_committed_files_equal_a_fresh_generation(self):
        for name in generate.SAMPLE_FILES:
            stem = name[:-4]
            with self.subTest(name=name):
                self.assertEqual(file_bytes(os.path.join(generate.DEFAULT_PDF_DIR, name)),
                                 file_bytes(os.path.join(self.default_dir, name)),
                                 "regenerate with tools/samples/generate.py")
                self.assertEqual(file_bytes(os.path.join(generate.DEFAULT_TRUTH_DIR, stem + ".truth.json")),
                                 file_bytes(os.path.join(self.default_dir, stem + ".truth.json")))

    def test_committed_chase_figures(self):
        chase = self.committed_truths["chase-business-3p"]
        self.assertEqual((chase["beginningBalanceCents"], chase["totalCreditsCents"], chase["totalDebitsCents"],
                          chase["endingBalanceCents"]), (4250000, 7075995, 5871195, 5454800))

    def test_other_seed_changes_amounts_but_keeps_structure(self):
        committed, other = self.committed_truths, self.other_truths
        self.assertEqual(sorted(committed), sorted(other))
        for stem in committed:
            with self.subTest(stem=stem):
                self.assertNotEqual([t["amountCents"] for t in committed[stem]["transactions"]],
                                    [t["amountCents"] for t in other[stem]["transactions"]])
                self.assertEqual(committed[stem]["bankProfile"], other[stem]["bankProfile"])
                self.assertEqual(committed[stem]["pageCount"], other[stem]["pageCount"])
        for truths in (committed, other):
            self.assertEqual(len(truths["chase-business-3p"]["transactions"]), 44)
            self.assertEqual(truths["tampered-discrepancy"]["expected"]["discrepancyCents"], 4250)
            self.assertEqual(len(truths["tampered-discrepancy"]["expected"]["discrepancyRowIndexes"]), 1)

    def test_ground_truth_arithmetic(self):
        for label, truths in (("committed", self.committed_truths), ("seed %d" % OTHER_SEED, self.other_truths)):
            for stem, truth in truths.items():
                with self.subTest(seed=label, stem=stem):
                    check_truth(self, stem, truth)

    def test_statement_specific_facts(self):
        for truths in (self.committed_truths, self.other_truths):
            chase = truths["chase-business-3p"]
            self.assertEqual((chase["bankProfile"], chase["pageCount"]), ("chase", 3))
            self.assertTrue(all(t["runningBalanceCents"] is not None for t in chase["transactions"]))
            self.assertTrue(any(t["description"].startswith("CHECK # ") for t in chase["transactions"]))
            self.assertGreaterEqual(len(truths["scanned-chase-image"]["transactions"]), 8)
            self.assertFalse(truths["scanned-chase-image"]["textLayer"])
            years = {t["date"][:4] for t in truths["bofa-crossyear-dec-jan"]["transactions"]}
            self.assertEqual(years, {"2024", "2025"})
            self.assertTrue(all(len(t["rawDate"]) == 5 for t in truths["bofa-crossyear-dec-jan"]["transactions"]))
            self.assertEqual(truths["mercury-startup-checking"]["pageCount"], 2)
            self.assertEqual(truths["month-01"]["endingBalanceCents"], truths["month-02"]["beginningBalanceCents"])
            self.assertEqual((truths["month-01"]["bankProfile"], truths["month-02"]["bankProfile"]),
                             ("universal_adaptive", "universal_adaptive"))


def check_truth(test, stem, truth):
    """The statement's own arithmetic, and the running-balance walk that pinpoints mismatched rows."""
    rows = truth["transactions"]
    credits = sum(t["amountCents"] for t in rows if t["amountCents"] >= 0)
    debits = -sum(t["amountCents"] for t in rows if t["amountCents"] < 0)
    test.assertEqual((credits, debits), (truth["totalCreditsCents"], truth["totalDebitsCents"]))
    computed = truth["beginningBalanceCents"] + credits - debits
    expected = truth["expected"]
    test.assertEqual(computed - truth["endingBalanceCents"], expected["discrepancyCents"])
    # The running-balance walk with resynchronisation: rows whose printed balance disagrees with the sum.
    running, flagged = truth["beginningBalanceCents"], []
    for index, t in enumerate(rows):
        running += t["amountCents"]
        if t["runningBalanceCents"] is not None and t["runningBalanceCents"] != running:
            flagged.append(index)
            running = t["runningBalanceCents"]
    test.assertEqual(flagged, expected["discrepancyRowIndexes"])
    test.assertEqual(expected["reconciled"], not flagged and expected["discrepancyCents"] == 0)
    if stem == "tampered-discrepancy":
        test.assertEqual((expected["discrepancyCents"], len(flagged)), (4250, 1))
    else:
        test.assertTrue(expected["reconciled"])
    for t in rows:
        test.assertTrue(truth["periodStart"] <= t["date"] <= truth["periodEnd"], t)
        test.assertTrue(1 <= t["page"] <= truth["pageCount"], t)
        test.assertTrue(t["description"] and t["rawDate"], t)


def run_tool(args):
    return subprocess.run(args, capture_output=True)


class CommittedFiles(unittest.TestCase):
    """What independent PDF readers see in the committed samples."""

    @classmethod
    def setUpClass(cls):
        cls.truths = read_truths(generate.DEFAULT_TRUTH_DIR)

    def path(self, name):
        return os.path.join(generate.DEFAULT_PDF_DIR, name)

    def test_poppler_reads_every_file_without_complaint(self):
        with tempfile.TemporaryDirectory() as work:
            for name in generate.SAMPLE_FILES:
                with self.subTest(name=name):
                    text = run_tool(["pdftotext", self.path(name), os.path.join(work, "out.txt")])
                    self.assertEqual((text.returncode, text.stderr), (0, b""))
                    image = run_tool(["pdftoppm", "-r", "8", "-png", self.path(name), os.path.join(work, "p")])
                    self.assertEqual((image.returncode, image.stderr), (0, b""))

    def test_every_page_is_upright_letter(self):
        for name in generate.SAMPLE_FILES:
            stem = name[:-4]
            with self.subTest(name=name):
                info = run_tool(["pdfinfo", "-f", "1", "-l", "999", self.path(name)])
                self.assertEqual((info.returncode, info.stderr), (0, b""))
                out = info.stdout.decode()
                sizes = re.findall(r"^Page +\d+ size: +(.*)$", out, re.M)
                rotations = re.findall(r"^Page +\d+ rot: +(\d+)$", out, re.M)
                self.assertEqual(len(sizes), self.truths[stem]["pageCount"])
                self.assertEqual(set(sizes), {"612 x 792 pts (letter)"})
                self.assertEqual(set(rotations), {"0"})

    def test_scan_has_no_fonts_and_no_text(self):
        fonts = run_tool(["pdffonts", self.path("scanned-chase-image.pdf")]).stdout.decode().splitlines()
        self.assertEqual(len(fonts), 2, fonts)   # the two title lines, no font row
        text = run_tool(["pdftotext", self.path("scanned-chase-image.pdf"), "-"]).stdout
        self.assertEqual(text.strip(b" \n\f"), b"")
        for stream in content_streams(file_bytes(self.path("scanned-chase-image.pdf"))):
            self.assertNotIn(b"BT", stream)
        images = run_tool(["pdfimages", "-list", self.path("scanned-chase-image.pdf")]).stdout.decode().splitlines()
        fields = images[2].split()
        self.assertEqual((len(images), fields[3:6], fields[12:14]), (3, ["2550", "3300", "gray"], ["300", "300"]))

    def test_text_layers_carry_the_ground_truth(self):
        for name in generate.SAMPLE_FILES:
            stem = name[:-4]
            truth = self.truths[stem]
            if not truth["textLayer"]:
                continue
            with self.subTest(name=name):
                pages = run_tool(["pdftotext", "-layout", self.path(name), "-"]).stdout.decode().split("\f")
                for t in truth["transactions"]:
                    lines = [line.strip() for line in pages[t["page"] - 1].splitlines()]
                    row = [line for line in lines if line.startswith(t["rawDate"] + " ")
                           and amount_text(t["amountCents"]) in line
                           and (t["runningBalanceCents"] is None or amount_text(t["runningBalanceCents"]) in line)]
                    self.assertEqual(len(row), 1, t)
                words = " ".join(pages).split()
                for key in ("beginningBalanceCents", "endingBalanceCents"):
                    self.assertIn(generate.money(truth[key], dollar=True), words)

    def test_tampered_statement_differs_in_one_row_amount_only(self):
        chase = self.truths["chase-business-3p"]["transactions"]
        tampered = self.truths["tampered-discrepancy"]["transactions"]
        changed = [i for i, (a, b) in enumerate(zip(chase, tampered)) if a != b]
        self.assertEqual(changed, self.truths["tampered-discrepancy"]["expected"]["discrepancyRowIndexes"])
        before, after = chase[changed[0]], tampered[changed[0]]
        self.assertEqual(after["amountCents"] - before["amountCents"], 4250)
        self.assertEqual(after["runningBalanceCents"], before["runningBalanceCents"])
        plain = [run_tool(["pdftotext", "-layout", self.path(n), "-"]).stdout.decode().splitlines()
                 for n in ("chase-business-3p.pdf", "tampered-discrepancy.pdf")]
        differing = [(a, b) for a, b in zip(*plain) if a != b]
        self.assertEqual(len(differing), 1, differing)
        self.assertIn(amount_text(after["amountCents"]), differing[0][1])

    def test_mercury_text_layer_is_not_ascii_but_has_a_unicode_map(self):
        data = file_bytes(self.path("mercury-startup-checking.pdf"))
        shown = []
        for stream in content_streams(data):
            shown += [s for s in shown_strings(stream) if s.strip(b" ")]
        self.assertGreater(len(shown), 80)
        # A reader that takes the bytes as Latin-1 must find the first 80 shown texts mostly unprintable.
        first = b"".join(s.strip(b" ") for s in shown[:80])
        printable = sum(1 for b in first if 0x21 <= b <= 0x7E or b in (9, 10, 12, 13, 32))
        self.assertLessEqual(printable * 100 // len(first), 84)
        fonts = run_tool(["pdffonts", self.path("mercury-startup-checking.pdf")]).stdout.decode().splitlines()[2:]
        self.assertTrue(fonts and all("TrueType" in f and f.split()[-4:-2] == ["yes", "yes"] for f in fonts), fonts)
        text = run_tool(["pdftotext", self.path("mercury-startup-checking.pdf"), "-"]).stdout.decode()
        self.assertIn("Mercury Technologies, Inc.", text)
        self.assertIn("Statement period: January 1, 2024 – January 31, 2024", text)


def content_streams(data):
    """The decoded streams of a PDF (Flate or plain), enough for the files this generator writes."""
    for match in re.finditer(rb"<<((?:[^<>]|<<[^<>]*>>)*)>>\s*stream\r?\n", data):
        start = match.end()
        end = data.index(b"endstream", start)
        raw = data[start:end]
        if b"/Subtype /Image" in match.group(1) or b"/Subtype/Image" in match.group(1):
            continue
        if b"FlateDecode" in match.group(1):
            try:
                yield zlib.decompress(raw)
            except zlib.error:
                continue
        else:
            yield raw


def shown_strings(stream):
    """The byte strings of the Tj operators of a content stream."""
    strings = []
    for match in re.finditer(rb"\(((?:\\.|[^\\)])*)\)\s*Tj", stream, re.S):
        out = bytearray()
        body = match.group(1)
        i = 0
        while i < len(body):
            if body[i:i + 1] == b"\\":
                octal = re.match(rb"[0-7]{1,3}", body[i + 1:i + 4])
                if octal:
                    out.append(int(octal.group(0), 8) & 0xFF)
                    i += 1 + len(octal.group(0))
                    continue
                out += {b"n": b"\n", b"r": b"\r", b"t": b"\t", b"b": b"\b", b"f": b"\f"}.get(
                    body[i + 1:i + 2], body[i + 1:i + 2])
                i += 2
                continue
            out.append(body[i])
            i += 1
        strings.append(bytes(out))
    return strings


class LongStatement(unittest.TestCase):
    def test_long_statement_has_the_pages_asked_for_and_reconciles(self):
        with tempfile.TemporaryDirectory() as work:
            generate_into(work, "--long-pages", "3")
            info = run_tool(["pdfinfo", os.path.join(work, "long-3.pdf")]).stdout.decode()
            self.assertIn("Pages:           3", info)
            truth = read_truths(work)["long-3"]
            self.assertEqual(truth["pageCount"], 3)
            self.assertEqual({t["page"] for t in truth["transactions"]}, {1, 2, 3})
            self.assertTrue(truth["expected"]["reconciled"])
            check_truth(self, "long-3", truth)


if __name__ == "__main__":
    unittest.main()
