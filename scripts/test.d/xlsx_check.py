"""Checks audit workbooks with outside readers: zipfile, an XML parser, openpyxl and a LibreOffice recalculation.

Usage: xlsx_check.py DIR, where DIR holds the workbooks and expected.tsv (name, our verdict, transaction count).
"""
import csv
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile
from decimal import Decimal
from pathlib import Path

import warnings

import openpyxl

# The fixed style sheet names no cell style, which openpyxl notes on every load; it changes nothing read here.
warnings.filterwarnings("ignore", message="Workbook contains no default style")

PARTS = [
    "[Content_Types].xml",
    "_rels/.rels",
    "xl/workbook.xml",
    "xl/_rels/workbook.xml.rels",
    "xl/styles.xml",
    "xl/worksheets/sheet1.xml",
    "xl/worksheets/sheet2.xml",
]
MONEY_FORMAT = "#,##0.00"
VERDICT = 'IF(AND(ROUND(B14,2)=0,B16="Present",B17=0),"RECONCILED","DISCREPANCY")'
# LibreOffice reads .xlsx without recalculating unless told to; 0 means "always recalculate on load".
RECALC_ALWAYS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema"
 xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">
<value>0</value></prop></item>
</oor:items>
"""
# Comma-separated, UTF-8 (76), raw values rather than formatted text, every sheet to its own file (-1).
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def check_package(path):
    with zipfile.ZipFile(path) as archive:
        check(archive.testzip() is None, f"{path.name}: an entry fails its CRC")
        check(archive.comment == b"", f"{path.name}: archive comment")
        infos = archive.infolist()
        check([i.filename for i in infos] == PARTS, f"{path.name}: entries {[i.filename for i in infos]}")
        for info in infos:
            where = f"{path.name}:{info.filename}"
            check(info.compress_type == zipfile.ZIP_DEFLATED, f"{where}: method {info.compress_type}")
            check(info.date_time == (1980, 1, 1, 0, 0, 0), f"{where}: date {info.date_time}")
            check(info.create_system == 3, f"{where}: made on system {info.create_system}")
            check(info.external_attr >> 16 == 0o100644, f"{where}: mode {oct(info.external_attr >> 16)}")
            check(info.extra == b"" and info.comment == b"", f"{where}: extra field or comment")
            check(info.flag_bits == 0, f"{where}: flags {info.flag_bits}")
            try:
                ElementTree.fromstring(archive.read(info.filename))
            except ElementTree.ParseError as error:
                failures.append(f"{where}: not well-formed XML: {error}")


def check_formulas(path, count):
    last = max(count + 1, 2)
    total = last + 1
    book = openpyxl.load_workbook(path)
    check(book.sheetnames == ["Transactions", "Reconciliation"], f"{path.name}: sheets {book.sheetnames}")
    transactions = book["Transactions"]
    for column in "EFG":
        cell = transactions[f"{column}{total}"]
        check(cell.value == f"=SUM({column}2:{column}{last})", f"{path.name}: {cell.coordinate} is {cell.value}")
        check(cell.number_format == MONEY_FORMAT and cell.font.b, f"{path.name}: {cell.coordinate} style")
        for row in range(2, count + 2):
            data = transactions[f"{column}{row}"]
            check(data.number_format == MONEY_FORMAT, f"{path.name}: {data.coordinate} format {data.number_format}")
    check(transactions[f"A{total}"].value == "TOTAL" and transactions["A1"].font.b, f"{path.name}: TOTAL row")
    reconciliation = book["Reconciliation"]
    expected = {
        "B9": f"=SUM(Transactions!F2:F{last})",
        "B10": f"=SUM(Transactions!E2:E{last})",
        "B11": "=B9-B10",
        "B12": "=B8+B9-B10",
        "B14": "=B12-B13",
        "B15": "=" + VERDICT,
        "C9": f"=SUM(Transactions!F2:F{last})",
    }
    for ref, formula in expected.items():
        value = reconciliation[ref].value
        # openpyxl reads an inline string that begins with "=" as text, which is what C9 must be.
        check(value == formula, f"{path.name}: Reconciliation!{ref} is {value!r}")
    check(reconciliation["C9"].data_type == "s", f"{path.name}: C9 should be text")
    for ref in ("B8", "B9", "B10", "B11", "B12", "B13", "B14"):
        check(reconciliation[ref].number_format == MONEY_FORMAT, f"{path.name}: Reconciliation!{ref} format")


def cached_grid(path):
    """Every sheet's cells as openpyxl reads their cached values: {sheet: {(row, column): value}}."""
    book = openpyxl.load_workbook(path, data_only=True)
    grid = {}
    for sheet in book.worksheets:
        cells = {}
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is not None:
                    cells[(cell.row, cell.column)] = cell.value
        grid[sheet.title] = cells
    return grid


def recalculated_grid(csv_path):
    cells = {}
    with open(csv_path, newline="", encoding="utf-8") as handle:
        for r, row in enumerate(csv.reader(handle), start=1):
            for c, value in enumerate(row, start=1):
                if value != "":
                    cells[(r, c)] = value
    return cells


def same_value(cached, shown):
    if isinstance(cached, (int, float)):
        try:
            return Decimal(repr(cached)).quantize(Decimal("0.01")) == Decimal(shown).quantize(Decimal("0.01"))
        except ArithmeticError:
            return False
    return str(cached) == shown


def run_libreoffice(workbooks, out_dir):
    profile = Path(tempfile.mkdtemp(prefix="quorvel-lo-profile-"))
    try:
        (profile / "user").mkdir()
        (profile / "user" / "registrymodifications.xcu").write_text(RECALC_ALWAYS, encoding="utf-8")
        command = ["soffice", f"-env:UserInstallation={profile.as_uri()}", "--headless", "--norestore",
                   "--convert-to", CSV_FILTER, "--outdir", str(out_dir)] + [str(w) for w in workbooks]
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def make_stale_probe(source, target):
    """A copy whose cached figures and verdict are wrong, to prove LibreOffice recalculated rather than echoed."""
    with zipfile.ZipFile(source) as original, zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as probe:
        for info in original.infolist():
            data = original.read(info.filename)
            if info.filename == "xl/worksheets/sheet2.xml":
                data = data.replace(b"<v>DISCREPANCY</v>", b"<v>STALE</v>").replace(b"</f><v>500.00</v>", b"</f><v>1.00</v>")
                check(b"STALE" in data, "probe: no cached verdict to replace")
            probe.writestr(info, data)


def main():
    directory = Path(sys.argv[1])
    expected = {}
    for line in (directory / "expected.tsv").read_text(encoding="utf-8").splitlines():
        name, verdict, count = line.split("\t")
        expected[name] = (verdict, int(count))
    check("RECONCILED" in [v for v, _ in expected.values()], "no reconciled workbook among the samples")
    check("DISCREPANCY" in [v for v, _ in expected.values()], "no discrepant workbook among the samples")

    workbooks = []
    for name, (verdict, count) in expected.items():
        path = directory / f"{name}.xlsx"
        workbooks.append(path)
        check_package(path)
        check_formulas(path, count)
        cached = cached_grid(path)
        check(cached["Reconciliation"].get((15, 2)) == verdict, f"{name}: cached verdict is not {verdict}")

    probe = directory / "stale-probe.xlsx"
    make_stale_probe(directory / "running-balance-discrepancy.xlsx", probe)
    out_dir = directory / "recalculated"
    out_dir.mkdir(exist_ok=True)
    run_libreoffice(workbooks + [probe], out_dir)

    for path in workbooks:
        name = path.stem
        cached = cached_grid(path)
        for sheet in ("Transactions", "Reconciliation"):
            shown = recalculated_grid(out_dir / f"{name}-{sheet}.csv")
            check(set(shown) == set(cached[sheet]), f"{name}/{sheet}: LibreOffice shows other cells than cached")
            for key, value in cached[sheet].items():
                if key in shown and not same_value(value, shown[key]):
                    failures.append(f"{name}/{sheet} row {key[0]} column {key[1]}: cached {value!r}, "
                                    f"recalculated {shown[key]!r}")
        verdict = recalculated_grid(out_dir / f"{name}-Reconciliation.csv").get((15, 2))
        check(verdict == expected[name][0], f"{name}: recalculated verdict {verdict}, our reconciliation says "
                                            f"{expected[name][0]}")

    probe_cells = recalculated_grid(out_dir / "stale-probe-Reconciliation.csv")
    check(probe_cells.get((15, 2)) == "DISCREPANCY" and probe_cells.get((9, 2)) == "500",
          f"LibreOffice did not recalculate: verdict {probe_cells.get((15, 2))}, B9 {probe_cells.get((9, 2))}")

    for failure in failures:
        print("xlsx check:", failure)
    print(f"xlsx check: {len(workbooks)} workbooks, {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
