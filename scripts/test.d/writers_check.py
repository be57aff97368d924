"""Checks the export files of the writers' fixture statement with readers that are not ours.

Usage: writers_check.py DIR, where DIR holds the files written by the ExportGolden.WritesFilesForOutsideReaders
test (QUORVEL_EXPORT_DIR), and ofxdump.out, ofxdump's reading of the QBO file.
"""
import csv
import datetime
import io
import sys
import warnings
from decimal import Decimal

import ofxparse

warnings.filterwarnings("ignore", module="bs4")

STEM = "Chase-Business-M-rz"
failures = []


def expect(what, actual, expected):
    if actual != expected:
        failures.append(f"{what}: got {actual!r}, expected {expected!r}")


# The fixture statement as the files must show it, one row per transaction.
TRANSACTIONS = [
    dict(date="2024-01-03", posted=datetime.date(2024, 1, 3), qbo_type="CREDIT", amount="2500.00",
         fitid="QV3F2A9C1B7D4E8F6A0B12", check="", reference="PPD 998877", name="Acme Payroll",
         payee="Acme Payroll", memo="ACH DEPOSIT ACME PAYROLL", section="Deposits and Additions",
         running="3500.00", page="1", source=""),
    dict(date="2024-01-05", posted=datetime.date(2024, 1, 5), qbo_type="CHECK", amount="-1234.56",
         fitid="QV8E1D2C3B4A5968778899", check="1043", reference="", name="Check 1043",
         payee="Check 1043", memo="CHECK 1043", section="Checks Paid", running="2265.44", page="1", source=""),
    dict(date="2024-01-09", posted=datetime.date(2024, 1, 9), qbo_type="DEBIT", amount="-45.99",
         fitid="QVA1B2C3D4E5F6A7B8C9D0", check="", reference="REF\tA1", name="Café Müller & Söhne",
         payee="Café Müller & Söhne", memo="Lunch \"team\", <Q1> plan\nTom's", section="Card Purchases",
         running="2219.45", page="2", source=""),
    dict(date="2024-01-15", posted=datetime.date(2024, 1, 15), qbo_type="CREDIT", amount="0.00",
         fitid="QV0F1E2D3C4B5A69788796", check="", reference="", name="", payee="",
         memo="Service fee\x07 waived", section="Fees", running="2219.45", page="2", source=""),
    # An unreadable date: the QBO posts it on the period's last day.
    dict(date="Jan ?? 2024", posted=datetime.date(2024, 1, 31), qbo_type="CREDIT", amount="100.00",
         fitid="QV5566778899AABBCCDDEE", check="", reference="", name="Wire from Globex Corporation Int",
         payee="Wire from Globex Corporation International Ltd", memo="WIRE IN",
         section="Deposits and Additions", running="", page="3", source="globex, inc.pdf"),
]
PERIOD_START = datetime.date(2024, 1, 1)
PERIOD_END = datetime.date(2024, 1, 31)
LEDGER_BALANCE = "2319.45"


def qbo_memo(memo):
    # XML cannot carry the control character, so the writer drops it; a line break is written as a blank.
    return memo.replace("\x07", "").replace("\n", " ")


def check_qbo_lines(path):
    # One element per line: a line break inside a text must not split an element over two lines.
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").split("\n")
    expect(f"{path} ends with LF", lines[-1], "")
    for number, line in enumerate(lines[:-1], 1):
        body = line.lstrip(" ")
        if not (body.startswith("<") and body.endswith(">")) or "\r" in line:
            failures.append(f"{path} line {number} is not one whole element: {line!r}")


def check_ofxparse(path):
    # ofxparse decodes an XML-form OFX file as ASCII whatever its declaration says, so the non-ASCII
    # characters are handed to it as character references: the same document for any XML reader.
    with open(path, "rb") as f:
        data = f.read().decode("utf-8").encode("ascii", "xmlcharrefreplace")
    ofx = ofxparse.OfxParser.parse(io.BytesIO(data))
    account = ofx.account
    expect("ofxparse account id", account.account_id, "1234")
    expect("ofxparse routing number", account.routing_number, "021000021")
    expect("ofxparse account type", account.account_type, "CHECKING")
    expect("ofxparse currency", account.curdef, "USD")
    statement = account.statement
    expect("ofxparse start date", statement.start_date, datetime.datetime(2024, 1, 1, 12))
    expect("ofxparse end date", statement.end_date, datetime.datetime(2024, 1, 31, 12))
    expect("ofxparse balance", statement.balance, Decimal(LEDGER_BALANCE))
    expect("ofxparse transaction count", len(statement.transactions), len(TRANSACTIONS))
    for i, (got, want) in enumerate(zip(statement.transactions, TRANSACTIONS), 1):
        expect(f"ofxparse #{i} type", got.type, want["qbo_type"].lower())
        expect(f"ofxparse #{i} date", got.date, datetime.datetime.combine(want["posted"], datetime.time(12)))
        expect(f"ofxparse #{i} amount", got.amount, Decimal(want["amount"]))
        expect(f"ofxparse #{i} fitid", got.id, want["fitid"])
        expect(f"ofxparse #{i} checknum", got.checknum, want["check"])
        expect(f"ofxparse #{i} name", got.payee, want["name"])
        expect(f"ofxparse #{i} memo", got.memo, qbo_memo(want["memo"]))


def ofxdump_date(day):
    return f"{day:%a %b} {day.day:2d} 12:00:00 {day.year} UTC"


def dump_fields(block):
    fields = {}
    for line in block.splitlines():
        key, sep, value = line.strip().partition(": ")
        if sep:
            fields.setdefault(key, value)
    return fields


def check_ofxdump(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    blocks = text.split("ofx_proc_")
    accounts = [dump_fields(b) for b in blocks if b.startswith("account()")]
    statements = [dump_fields(b) for b in blocks if b.startswith("statement()")]
    transactions = [dump_fields(b) for b in blocks if b.startswith("transaction()")]
    expect("ofxdump accounts", len(accounts), 1)
    expect("ofxdump statements", len(statements), 1)
    if accounts:
        expect("ofxdump account number", accounts[0].get("Account #"), "1234")
        expect("ofxdump bank id", accounts[0].get("Bank ID"), "021000021")
        expect("ofxdump account type", accounts[0].get("Account type"), "CHECKING")
        expect("ofxdump currency", accounts[0].get("Default Currency"), "USD")
    if statements:
        expect("ofxdump start", statements[0].get("Start date of this statement"), ofxdump_date(PERIOD_START))
        expect("ofxdump end", statements[0].get("End date of this statement"), ofxdump_date(PERIOD_END))
        expect("ofxdump ledger balance", statements[0].get("Ledger balance"), LEDGER_BALANCE)
        expect("ofxdump ledger date", statements[0].get("Ledger balance date"), ofxdump_date(PERIOD_END))
    expect("ofxdump transaction count", len(transactions), len(TRANSACTIONS))
    for i, (got, want) in enumerate(zip(transactions, TRANSACTIONS), 1):
        expect(f"ofxdump #{i} type", got.get("Transaction type", "").split(":")[0], want["qbo_type"])
        expect(f"ofxdump #{i} date", got.get("Date posted"), ofxdump_date(want["posted"]))
        expect(f"ofxdump #{i} amount", got.get("Total money amount"), want["amount"])
        expect(f"ofxdump #{i} fitid", got.get("Financial institution's ID for this transaction"), want["fitid"])
        expect(f"ofxdump #{i} check", got.get("Check number"), want["check"] or None)
        expect(f"ofxdump #{i} name", got.get("Name of payee or transaction description"), want["name"] or None)
        expect(f"ofxdump #{i} memo", got.get("Extra transaction information (memo)"), qbo_memo(want["memo"]))


def read_csv(path):
    with open(path, newline="", encoding="utf-8-sig") as f:
        return list(csv.reader(f))


def check_standard_csv(path):
    with open(path, "rb") as f:
        raw = f.read()
    expect("standard CSV byte-order mark", raw[:3], b"\xef\xbb\xbf")
    expect("standard CSV line ends", raw.endswith(b"\r\n"), True)
    rows = read_csv(path)
    expect("standard CSV header", rows[0],
           ["Date", "Payee", "Description", "Section", "Type", "Debit", "Credit", "Amount", "Running Balance",
            "Check Number", "Reference", "FITID", "Page", "Source File"])
    expect("standard CSV rows", len(rows) - 1, len(TRANSACTIONS))
    for i, (got, t) in enumerate(zip(rows[1:], TRANSACTIONS), 1):
        negative = t["amount"].startswith("-")
        want = [t["date"], t["payee"], t["memo"], t["section"], "DEBIT" if negative else "CREDIT",
                t["amount"][1:] if negative else "", "" if negative else t["amount"], t["amount"], t["running"],
                t["check"], t["reference"], t["fitid"], t["page"], t["source"]]
        expect(f"standard CSV row {i}", got, want)


def check_xero_csv(path):
    with open(path, "rb") as f:
        expect("Xero CSV start", f.read(5), b"*Date")
    rows = read_csv(path)
    expect("Xero CSV header", rows[0], ["*Date", "*Amount", "Payee", "Description", "Reference", "Check Number"])
    expect("Xero CSV rows", len(rows) - 1, len(TRANSACTIONS))
    for i, (got, t) in enumerate(zip(rows[1:], TRANSACTIONS), 1):
        want = [t["date"], t["amount"], t["payee"], t["memo"], t["reference"] or t["fitid"], t["check"]]
        expect(f"Xero CSV row {i}", got, want)


def check_formula_cells(directory):
    # Text cells that begin like formulas come back with a leading apostrophe; date and amounts unchanged.
    standard = read_csv(f"{directory}/formula-cells.csv")
    expect("formula-cells standard row", standard[1:],
           [["2024-03-05", "'=1+1", "'+SUM(1,2)", "'-Fees", "DEBIT", "1.50", "", "-1.50", "", "'\t1043",
             "'@ref\r\nline", "QVF", "0", "'=x.pdf"]])
    xero = read_csv(f"{directory}/formula-cells-xero.csv")
    expect("formula-cells Xero row", xero[1:], [["2024-03-05", "-1.50", "'=1+1", "'+SUM(1,2)", "'@ref\r\nline",
                                                 "'\t1043"]])


IIF_COLUMNS = ["TRNSTYPE", "DATE", "ACCNT", "NAME", "CLASS", "AMOUNT", "DOCNUM", "MEMO", "CLEAR"]


def iif_date(text):
    try:
        return datetime.date.fromisoformat(text).strftime("%m/%d/%Y")
    except ValueError:
        return text


def check_iif(path):
    with open(path, "rb") as f:
        raw = f.read().decode("utf-8")
    expect("IIF ends with CR LF", raw.endswith("\r\n"), True)
    lines = raw[:-2].split("\r\n")
    expect("IIF TRNS header", lines[0].split("\t"), ["!TRNS", "TRNSID"] + IIF_COLUMNS)
    expect("IIF SPL header", lines[1].split("\t"), ["!SPL", "SPLID"] + IIF_COLUMNS)
    expect("IIF ENDTRNS header", lines[2], "!ENDTRNS")
    body = lines[3:]
    expect("IIF line count", len(body), 3 * len(TRANSACTIONS))
    for i, t in enumerate(TRANSACTIONS, 1):
        trns, spl, end = (body[3 * i - 3:3 * i] + ["", "", ""])[:3]
        trns, spl = trns.split("\t"), spl.split("\t")
        expect(f"IIF pair {i} TRNS columns", len(trns), 11)
        expect(f"IIF pair {i} SPL columns", len(spl), 11)
        expect(f"IIF pair {i} ENDTRNS", end, "ENDTRNS")
        if len(trns) != 11 or len(spl) != 11:
            continue
        expect(f"IIF pair {i} sums to zero", Decimal(trns[7]) + Decimal(spl[7]), 0)
        negative = t["amount"].startswith("-")
        clean = lambda s: s.replace("\t", " ").replace("\n", " ").strip()
        docnum = t["check"] or t["reference"] or t["fitid"]
        shared = [str(i), "CHECK" if negative else "DEPOSIT", iif_date(t["date"])]
        expect(f"IIF pair {i} TRNS", trns, ["TRNS"] + shared + ["Chase Business (1234)", clean(t["payee"]), "",
                                                                 t["amount"], clean(docnum), clean(t["memo"]), "Y"])
        split = "Uncategorized Expense" if negative else "Uncategorized Income"
        expect(f"IIF pair {i} SPL", spl[:5], ["SPL"] + shared + [split])


def main():
    directory = sys.argv[1]
    check_qbo_lines(f"{directory}/{STEM}.qbo")
    check_qbo_lines(f"{directory}/every-byte.qbo")
    check_ofxparse(f"{directory}/{STEM}.qbo")
    check_ofxdump(f"{directory}/ofxdump.out")
    check_standard_csv(f"{directory}/{STEM}.csv")
    check_xero_csv(f"{directory}/{STEM}-xero.csv")
    check_iif(f"{directory}/{STEM}.iif")
    check_formula_cells(directory)
    for failure in failures:
        print("writers:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
