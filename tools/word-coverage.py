#!/usr/bin/env python3
"""How much of a PDF's text our spans hold: the words `pdftotext -raw` reads on each page that our spans of the
same page hold too (as a multiset of words split on white space, ligatures written out), overall and per
producer.

  word-coverage.py --measure QUORVEL_MEASURE [--reader PDF_SPANS] [--files] CORPUS_DIR

CORPUS_DIR holds one folder per producer (tools/font-corpus/make-corpus.sh writes one); a PDF directly in it
counts under "other". "program" is the program's route (quorvel_measure --spans: the content-stream reader, the
PDF service when its text fails the printable test); "reader" is the content-stream reader alone (pdf_spans),
and "fallback" counts the files the program did not take from the reader. Pages pdftotext finds no word on are
left out. A file that fails counts its words as not found.
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys

READER_LINE = re.compile(r"^  p(\d+) x=\S+ y=\S+ w=\S+ h=\S+ /100  (.*)$")
# pdftotext writes the ligatures U+FB00 to U+FB06 out for some producers and not for others: both sides are
# compared with them written out.
LIGATURES = str.maketrans({0xFB00: "ff", 0xFB01: "fi", 0xFB02: "fl", 0xFB03: "ffi", 0xFB04: "ffl", 0xFB05: "st",
                           0xFB06: "st"})


def words_of(text):
    return text.translate(LIGATURES).split()


def poppler_pages(pdf):
    done = subprocess.run(["pdftotext", "-raw", "-enc", "UTF-8", pdf, "-"], capture_output=True)
    if done.returncode != 0:
        return None
    pages = done.stdout.decode("utf-8", "replace").split("\f")
    return {number: collections.Counter(words_of(text)) for number, text in enumerate(pages, 1) if text.split()}


def program_pages(measure, pdf):
    done = subprocess.run([measure, "--spans", "--", pdf], capture_output=True)
    if done.returncode != 0:
        return None, None
    pages = collections.defaultdict(collections.Counter)
    for span in json.loads(done.stdout.decode("utf-8")):
        pages[span["page"]].update(words_of(span["text"]))
    summary = subprocess.run([measure, "--", pdf], capture_output=True)
    engine = json.loads(summary.stdout.decode("utf-8")).get("engine") if summary.returncode == 0 else None
    return pages, engine


def reader_pages(reader, pdf):
    done = subprocess.run([reader, "--", pdf], capture_output=True)
    if done.returncode != 0:
        return None
    pages = collections.defaultdict(collections.Counter)
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        found = READER_LINE.match(line)
        if found:
            pages[int(found.group(1))].update(words_of(found.group(2)))
    return pages


def found_words(truth, ours):
    if ours is None:
        return 0
    return sum(min(count, ours.get(number, collections.Counter())[word])
               for number, words in truth.items() for word, count in words.items())


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--measure", required=True)
    parser.add_argument("--reader")
    parser.add_argument("--files", action="store_true", help="print a line per file too")
    parser.add_argument("corpus")
    args = parser.parse_args()

    totals = collections.defaultdict(lambda: collections.Counter())
    for root, _, names in sorted(os.walk(args.corpus)):
        for name in sorted(names):
            if not name.lower().endswith(".pdf"):
                continue
            pdf = os.path.join(root, name)
            relative = os.path.relpath(pdf, args.corpus)
            producer = relative.split(os.sep)[0] if os.sep in relative else "other"
            truth = poppler_pages(pdf)
            if not truth:
                continue
            words = sum(sum(c.values()) for c in truth.values())
            ours, engine = program_pages(args.measure, pdf)
            row = collections.Counter(files=1, words=words, program=found_words(truth, ours),
                                      fallback=int(engine != "pdf_vector"))
            if args.reader:
                row["reader"] = found_words(truth, reader_pages(args.reader, pdf))
            for key in (producer, "ALL"):
                totals[key].update(row)
            if args.files:
                reader = f" reader {100 * row['reader'] / words:5.1f}%" if args.reader else ""
                print(f"{relative:50} words {words:5} program {100 * row['program'] / words:5.1f}%{reader}"
                      f" engine {engine}")

    reader_head = "  reader" if args.reader else ""
    print(f"{'producer':14} files  words  program{reader_head}  fallback")
    for key in sorted(totals, key=lambda k: (k == "ALL", k)):
        t = totals[key]
        reader = f"  {100 * t['reader'] / t['words']:5.1f}%" if args.reader else ""
        print(f"{key:14} {t['files']:5} {t['words']:6}   {100 * t['program'] / t['words']:5.1f}%{reader}"
              f"  {t['fallback']:8}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
