#!/usr/bin/python3
"""How well the OCR routes read scans of the sample statements, and how long they take.

Every sample statement is turned into a scan (make_scan.sh) at each resolution and tilt asked for, and read
through quorvel_commands (native_parse_and_reconcile) by the recogniser in memory (forced OCR) and by the
tesseract program (forced OCR with tesseractPath "tesseract"). Each reading is compared with the same statement
read from its text layer (for the sample that is a scan already, with its ground truth):

  rows     rows whose date and amount match a row of the reference exactly (each reference row matched once),
           of the reference's rows
  verdict  whether the reading's "reconciled" equals the reference's
  s/page   the command's durationMs divided by the pages read

Usage:
  measure_scans.py --commands BUILD/desktop/quorvel_commands [--cache DIR] [--dpi 300,200] [--tilt 0,0.5,1]
                   [--routes memory,program] [--samples chase-business-3p,...] [--json OUT]

Scans are kept in the cache directory (default /tmp/quorvel-scans) and made again only when missing, so that two
builds can be measured on the same files. The table goes to standard output; --json writes every figure.
"""

import argparse
import collections
import json
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SAMPLES = os.path.join(ROOT, "apps", "web", "public", "samples")
TRUTH = os.path.join(ROOT, "tools", "samples", "truth")
MAKE_SCAN = os.path.join(ROOT, "tools", "scans", "make_scan.sh")
ROUTES = {"memory": None, "program": "tesseract"}


def parse(commands, pdf, force_ocr, tesseract_path=None):
    args = {"filePath": pdf, "fileName": os.path.basename(pdf), "forceOcr": force_ocr}
    if tesseract_path:
        args["tesseractPath"] = tesseract_path
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    done = subprocess.run([commands, "native_parse_and_reconcile", json.dumps(args)], capture_output=True, text=True,
                          env=env)
    if done.returncode != 0:
        return {"error": done.stderr.strip()}
    return json.loads(done.stdout)


def reference(commands, stem):
    truth_path = os.path.join(TRUTH, stem + ".truth.json")
    with open(truth_path) as f:
        truth = json.load(f)
    if not truth.get("textLayer", True):
        return [(t["date"], t["amountCents"]) for t in truth["transactions"]], truth["expected"]["reconciled"]
    answer = parse(commands, os.path.join(SAMPLES, stem + ".pdf"), False)
    statement = answer["statement"]
    rows = [(t["date"], t["amountCents"]) for t in statement["transactions"]]
    return rows, statement["reconciliation"]["reconciled"]


def matched(reference_rows, rows):
    left = collections.Counter(reference_rows)
    found = 0
    for row in rows:
        if left[row] > 0:
            left[row] -= 1
            found += 1
    return found


def scan_of(cache, stem, dpi, tilt):
    out = os.path.join(cache, "%s-%s-%s.pdf" % (stem, dpi, tilt))
    if not os.path.exists(out):
        subprocess.run(["bash", MAKE_SCAN, os.path.join(SAMPLES, stem + ".pdf"), dpi, tilt, "0", out + ".part"],
                       check=True)
        os.replace(out + ".part", out)
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--commands", required=True)
    parser.add_argument("--cache", default="/tmp/quorvel-scans")
    parser.add_argument("--dpi", default="300,200")
    parser.add_argument("--tilt", default="0,0.5,1")
    parser.add_argument("--routes", default="memory,program")
    parser.add_argument("--samples", default=",".join(sorted(f[:-4] for f in os.listdir(SAMPLES) if f.endswith(".pdf"))))
    parser.add_argument("--json")
    options = parser.parse_args()
    os.makedirs(options.cache, exist_ok=True)

    figures = []
    print("%-26s %4s %5s %-8s %9s %7s %7s" % ("sample", "dpi", "tilt", "route", "rows", "verdict", "s/page"))
    for stem in options.samples.split(","):
        ref_rows, ref_reconciled = reference(options.commands, stem)
        for dpi in options.dpi.split(","):
            for tilt in options.tilt.split(","):
                scan = scan_of(options.cache, stem, dpi, tilt)
                for route in options.routes.split(","):
                    answer = parse(options.commands, scan, True, ROUTES[route])
                    figure = {"sample": stem, "dpi": int(dpi), "tilt": float(tilt), "route": route,
                              "referenceRows": len(ref_rows), "referenceReconciled": ref_reconciled}
                    if "error" in answer:
                        figure["error"] = answer["error"]
                        print("%-26s %4s %5s %-8s error: %s" % (stem, dpi, tilt, route, answer["error"]))
                    else:
                        statement = answer["statement"]
                        rows = [(t["date"], t["amountCents"]) for t in statement["transactions"]]
                        pages = max(statement["metadata"]["pageCount"], 1)
                        figure.update({"rows": len(rows), "matchedRows": matched(ref_rows, rows),
                                       "reconciled": statement["reconciliation"]["reconciled"],
                                       "secondsPerPage": answer["durationMs"] / 1000.0 / pages})
                        print("%-26s %4s %5s %-8s %4d/%-4d %7s %7.2f" % (
                            stem, dpi, tilt, route, figure["matchedRows"], len(ref_rows),
                            "same" if figure["reconciled"] == ref_reconciled else "WRONG",
                            figure["secondsPerPage"]))
                    sys.stdout.flush()
                    figures.append(figure)

    for route in options.routes.split(","):
        mine = [f for f in figures if f["route"] == route and "error" not in f]
        rows = sum(f["matchedRows"] for f in mine)
        total = sum(f["referenceRows"] for f in figures if f["route"] == route)
        same = sum(1 for f in mine if f["reconciled"] == f["referenceReconciled"])
        reconciled = sum(1 for f in mine if f["reconciled"])
        wrong_reconciled = sum(1 for f in mine if f["reconciled"] and not f["referenceReconciled"])
        seconds = sorted(f["secondsPerPage"] for f in mine)
        median = seconds[len(seconds) // 2] if seconds else 0
        print("%s: rows %d/%d (%.1f %%), verdicts the same %d/%d, reconciled %d (of which the reference is not: %d), "
              "median s/page %.2f" % (route, rows, total, 100.0 * rows / max(total, 1), same,
                                      len([f for f in figures if f["route"] == route]), reconciled, wrong_reconciled,
                                      median))
    if options.json:
        with open(options.json, "w") as f:
            json.dump(figures, f, indent=1)


if __name__ == "__main__":
    main()
