#!/usr/bin/python3
"""Writes Quorvel's sample bank statements (invented banks' layouts with invented data) and their ground truth.

Usage:
  generate.py                         the committed samples: PDFs into apps/web/public/samples,
                                      ground truth into tools/samples/truth
  generate.py --seed N --out DIR      all eight statements and their ground truth into DIR
  generate.py --long-pages N --out DIR
                                      one long statement "long-N.pdf" of N pages (and its ground truth)
  --no-ocr-check                      skip the Tesseract read-back of the scanned statement

Every file is a pure function of the seed: same seed, same bytes.

Ground truth, one "<stem>.truth.json" per statement: what a correct reader of the file finds.
  file, bankProfile, accountLast4, periodStart/periodEnd ("YYYY-MM-DD"), beginningBalanceCents and
  endingBalanceCents (as printed), totalCreditsCents, totalDebitsCents, pageCount, textLayer (false for the scan),
  expected: {reconciled, discrepancyCents (computed ending minus printed ending), discrepancyRowIndexes (0-based
  rows whose printed running balance disagrees with the running sum)},
  transactions: [{date "YYYY-MM-DD", rawDate (as printed), page, section (heading as printed), description (the
  row's text after the date, then its continuation lines, joined by single spaces), amountCents (signed),
  runningBalanceCents (printed, or null)}].
"""

import argparse
import dataclasses
import datetime
import json
import os
import subprocess
import sys
import tempfile
import zlib

from reportlab import rl_config
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

DEFAULT_SEED = 20240131
PAGE_WIDTH = 612.0
PAGE_HEIGHT = 792.0
REPO_ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
DEFAULT_PDF_DIR = os.path.join(REPO_ROOT, "apps", "web", "public", "samples")
DEFAULT_TRUTH_DIR = os.path.join(REPO_ROOT, "tools", "samples", "truth")
DEJAVU_DIR = "/usr/share/fonts/truetype/dejavu"

# The committed Chase statement's figures, shown on the page's worked example.
CHASE_BEGINNING = 4250000
CHASE_CREDITS = 7075995
CHASE_DEBITS = 5871195
TAMPER_CENTS = 4250

SAMPLE_FILES = [
    "chase-business-3p.pdf",
    "tampered-discrepancy.pdf",
    "scanned-chase-image.pdf",
    "bofa-crossyear-dec-jan.pdf",
    "wells-fargo-dualcol.pdf",
    "mercury-startup-checking.pdf",
    "month-01.pdf",
    "month-02.pdf",
]


class GenerationError(Exception):
    """A sample does not hold a fact it must hold; the generator stops rather than write it."""


def require(condition, message):
    if not condition:
        raise GenerationError(message)


# ---------------------------------------------------------------------------------------------------------------
# Deterministic randomness: our own generator, so that a seed gives the same data on every Python version.

class Rng:
    MASK = (1 << 64) - 1

    def __init__(self, seed):
        self.state = seed & self.MASK

    def next64(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & self.MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & self.MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & self.MASK
        return z ^ (z >> 31)

    def between(self, low, high):
        """A whole number from low to high inclusive."""
        return low + self.next64() % (high - low + 1)

    def choice(self, items):
        return items[self.between(0, len(items) - 1)]

    def sample(self, items, count):
        pool = list(items)
        picked = []
        for _ in range(count):
            picked.append(pool.pop(self.between(0, len(pool) - 1)))
        return picked

    def cents(self, low_dollars, high_dollars):
        return self.between(low_dollars * 100, high_dollars * 100)


def fork(seed, name):
    """A generator of its own per statement, so that changing one statement's data leaves the others alone."""
    mixed = seed
    for ch in name:
        mixed = (mixed * 1000003 + ord(ch)) & Rng.MASK
    return Rng(mixed)


def scale_to_total(raw, total):
    """Amounts in the proportions of raw that add up to total exactly."""
    base = sum(raw)
    require(base > 0 and total > 0, "nothing to scale")
    values = [r * total // base for r in raw]
    values[values.index(max(values))] += total - sum(values)
    require(all(v > 0 for v in values), "a scaled amount is not positive")
    return values


# ---------------------------------------------------------------------------------------------------------------
# Money and dates as the statements print them.

def money(cents, dollar=False, minus="-", plus=""):
    sign = minus if cents < 0 else plus
    whole, part = divmod(abs(cents), 100)
    return "%s%s%s.%02d" % (sign, "$" if dollar else "", "{:,}".format(whole), part)


def mmdd(day):
    return "%02d/%02d" % (day.month, day.day)


def mdyyyy(day):
    return "%02d/%02d/%04d" % (day.month, day.day, day.year)


def long_date(day):
    return "%s %d, %d" % (day.strftime("%B"), day.day, day.year)


MONTH_ABBREVIATIONS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def mon_dd(day):
    return "%s %02d" % (MONTH_ABBREVIATIONS[day.month - 1], day.day)


def random_day(rng, start, end):
    return start + datetime.timedelta(days=rng.between(0, (end - start).days))


# ---------------------------------------------------------------------------------------------------------------
# The statement data and its ground truth.

@dataclasses.dataclass
class Txn:
    day: datetime.date
    description: str
    amount: int                      # signed cents, negative is money out
    section: str = ""
    extra_lines: tuple = ()          # printed under the row, part of its description
    check_number: str = ""           # printed in a column of its own (dual-column layout)
    balance: object = None           # printed running balance in cents, or None
    raw_date: str = ""
    page: int = 0

    def full_description(self):
        return " ".join([self.description] + list(self.extra_lines))


@dataclasses.dataclass
class Statement:
    file: str
    profile: str
    account_last4: str
    period_start: datetime.date
    period_end: datetime.date
    beginning: int
    txns: list
    ending: int = 0
    page_count: int = 0
    text_layer: bool = True
    tampered_index: object = None

    def credits(self):
        return sum(t.amount for t in self.txns if t.amount >= 0)

    def debits(self):
        return -sum(t.amount for t in self.txns if t.amount < 0)

    def computed_ending(self):
        return self.beginning + self.credits() - self.debits()


def fill_running_balances(stmt, printed=lambda index, txn: True):
    balance = stmt.beginning
    for index, txn in enumerate(stmt.txns):
        balance += txn.amount
        txn.balance = balance if printed(index, txn) else None
        require(balance > 0, "%s: the balance falls to zero or below" % stmt.file)
    stmt.ending = balance


def truth_record(stmt):
    flagged = []
    if stmt.tampered_index is not None:
        flagged = [stmt.tampered_index]
    discrepancy = stmt.computed_ending() - stmt.ending
    return {
        "file": stmt.file,
        "bankProfile": stmt.profile,
        "accountLast4": stmt.account_last4,
        "periodStart": stmt.period_start.isoformat(),
        "periodEnd": stmt.period_end.isoformat(),
        "beginningBalanceCents": stmt.beginning,
        "endingBalanceCents": stmt.ending,
        "totalCreditsCents": stmt.credits(),
        "totalDebitsCents": stmt.debits(),
        "pageCount": stmt.page_count,
        "textLayer": stmt.text_layer,
        "expected": {
            "reconciled": discrepancy == 0 and not flagged,
            "discrepancyCents": discrepancy,
            "discrepancyRowIndexes": flagged,
        },
        "transactions": [
            {
                "date": t.day.isoformat(),
                "rawDate": t.raw_date,
                "page": t.page,
                "section": t.section,
                "description": t.full_description(),
                "amountCents": t.amount,
                "runningBalanceCents": t.balance,
            }
            for t in stmt.txns
        ],
    }


# ---------------------------------------------------------------------------------------------------------------
# Invented counterparties. None names a bank that a profile looks for, and none holds a word that the row reader
# takes for a heading, a column title or a total (checked again in check_row_text).

CHASE_DEPOSITS = [
    ("REMOTE ONLINE DEPOSIT 1", ()),
    ("REMOTE ONLINE DEPOSIT 2", ()),
    ("ORIG CO NAME:HALCYON MEDIA GROUP", ("ORIG ID:8843120056 DESC DATE:240105 SEC:CCD",)),
    ("ORIG CO NAME:FENWICK LABS INC", ("ORIG ID:1770042291 CO ENTRY DESCR:INVOICE SEC:CCD",)),
    ("DEPOSIT ID NUMBER 771204", ()),
    ("DEPOSIT ID NUMBER 771388", ()),
    ("ONLINE TRANSFER FROM CHK XXXXXX1187", ()),
    ("BOOK TRANSFER CREDIT B/O: LANTERN ARCHITECTS", ()),
    ("ZELLE PAYMENT FROM MARISOL VEGA", ()),
    ("FEDWIRE CREDIT VIA: FIRST COASTAL TRUST", ("B/O: OAKHAVEN PROPERTIES LLC REF: 00412",)),
    ("ORIG CO NAME:PINEGROVE SCHOOLS", ()),
    ("REMOTE ONLINE DEPOSIT 3", ()),
    ("ZELLE PAYMENT FROM THEO LINDQVIST", ()),
    ("WIRE TRANSFER CREDIT B/O: ASHGROVE FOODS", ()),
]

CHASE_CARD = [
    "CARD PURCHASE HARBOR OFFICE SUPPLY PORTLAND OR",
    "CARD PURCHASE CEDAR AND SALT CAFE PORTLAND OR",
    "ATM WITHDRAWAL 1500 NW 23RD AVE PORTLAND OR",
    "CARD PURCHASE NORTHLIGHT PRINTING BEAVERTON OR",
    "CARD PURCHASE RIVERSIDE HARDWARE PORTLAND OR",
    "CARD PURCHASE CLOUDLAYER HOSTING 888-555-0199",
    "CARD PURCHASE BLUE HERON FUEL TIGARD OR",
    "CARD PURCHASE TALLGRASS CATERING PORTLAND OR",
    "CARD PURCHASE QUILLSOFT LICENSES 855-555-0123",
    "ATM WITHDRAWAL 820 SW BROADWAY PORTLAND OR",
    "CARD PURCHASE MOSSBACK PARKING PORTLAND OR",
    "CARD PURCHASE WILLOW STREET FLORIST PORTLAND OR",
    "CARD PURCHASE TRAILHEAD COURIER PORTLAND OR",
    "CARD PURCHASE SUMMIT SIGN CO GRESHAM OR",
]

CHASE_ELECTRONIC = [
    ("ONLINE PAYMENT 4417701 TO NORTHSTAR PROPERTY", ()),
    ("ORIG CO NAME:PAYGRID PAYROLL", ("ORIG ID:9876500011 CO ENTRY DESCR:NET PAY SEC:CCD",)),
    ("ORIG CO NAME:BRIGHTLINE INSURANCE", ()),
    ("ONLINE WIRE TRANSFER A/C: KESTREL FABRICATION", ("REF: WT2401180044 IMAD: 0118QMGFT000451",)),
    ("ZELLE PAYMENT TO DANIEL OKAFOR", ()),
    ("ORIG CO NAME:OREGON DEPT REVENUE", ("CO ENTRY DESCR:TAX PMT SEC:CCD TRACE# 0210000",)),
    ("ONLINE PAYMENT 4418120 TO CASCADE POWER", ()),
    ("ORIG CO NAME:PAYGRID TAX", ()),
    ("ONLINE TRANSFER TO SAV XXXXXX5520", ()),
    ("ORIG CO NAME:METRO WATER DISTRICT", ()),
    ("ONLINE PAYMENT 4419031 TO ALDER LEGAL GROUP", ()),
    ("ZELLE PAYMENT TO PRIYA RAMAN", ()),
    ("ORIG CO NAME:FLEETWISE LEASING", ()),
    ("ONLINE PAYMENT 4419877 TO GRANITE FREIGHT", ()),
    ("ORIG CO NAME:SUNDIAL TELECOM", ()),
    ("ONLINE WIRE TRANSFER A/C: MERIDIAN TOOLING", ()),
    ("ORIG CO NAME:PAYGRID PAYROLL", ()),
]

CHASE_FEES = ["MONTHLY SERVICE FEE", "DOMESTIC WIRE FEE", "STOP PAYMENT FEE"]


# ---------------------------------------------------------------------------------------------------------------
# The statements' data.

def chase_data(rng, fixed_totals):
    """The 44 rows of the Chase business statement, in printed order with running balances."""
    start, end = datetime.date(2024, 1, 1), datetime.date(2024, 1, 31)
    if fixed_totals:
        beginning, credit_total, debit_total = CHASE_BEGINNING, CHASE_CREDITS, CHASE_DEBITS
    else:
        beginning = rng.cents(20000, 60000)
        credit_total = rng.cents(55000, 90000)
        debit_total = credit_total * rng.between(70, 95) // 100 + rng.between(0, 99)

    def dated(count):
        return sorted(random_day(rng, start + datetime.timedelta(days=1), end) for _ in range(count))

    deposits = rng.sample(CHASE_DEPOSITS, 12)
    credit_amounts = scale_to_total([rng.cents(800, 12000) for _ in deposits], credit_total)
    cards = rng.sample(CHASE_CARD, 12)
    card_amounts = [rng.cents(8, 420) for _ in cards]
    fees = rng.sample(CHASE_FEES, 2)
    fee_amounts = [rng.choice([1500, 2500, 3000, 3400, 4500]) for _ in fees]
    electronic = rng.sample(CHASE_ELECTRONIC, 15)
    first_check = rng.between(1020, 1180)
    scaled = scale_to_total([rng.cents(300, 3500) for _ in range(3)] + [rng.cents(150, 7000) for _ in electronic],
                            debit_total - sum(card_amounts) - sum(fee_amounts))
    check_amounts, electronic_amounts = scaled[:3], scaled[3:]

    txns = []
    for day, (text, extra), cents in zip(dated(12), deposits, credit_amounts):
        txns.append(Txn(day, text, cents, "DEPOSITS AND ADDITIONS", extra))
    for n, (day, cents) in enumerate(zip(dated(3), check_amounts)):
        txns.append(Txn(day, "CHECK # %d" % (first_check + n), -cents, "CHECKS PAID"))
    for day, text, cents in zip(dated(12), cards, card_amounts):
        txns.append(Txn(day, text, -cents, "ATM & DEBIT CARD WITHDRAWALS"))
    for day, (text, extra), cents in zip(dated(15), electronic, electronic_amounts):
        txns.append(Txn(day, text, -cents, "ELECTRONIC WITHDRAWALS", extra))
    for day, text, cents in zip(dated(2), fees, fee_amounts):
        txns.append(Txn(day, text, -cents, "SERVICE FEES"))
    for t in txns:
        t.raw_date = mmdd(t.day)
    stmt = Statement("chase-business-3p.pdf", "chase", "4321", start, end, beginning, txns)
    fill_running_balances(stmt)
    require(len(txns) == 44, "the Chase statement must have 44 rows")
    if fixed_totals:
        require(stmt.credits() == CHASE_CREDITS and stmt.debits() == CHASE_DEBITS, "Chase totals drifted")
    return stmt


def tamper(stmt):
    """The same statement with one printed amount lowered by $42.50; its printed balance stays, so exactly that
    row disagrees with the running sum and the rows after it agree again."""
    copy = dataclasses.replace(stmt, file="tampered-discrepancy.pdf",
                               txns=[dataclasses.replace(t) for t in stmt.txns])
    candidates = [i for i, t in enumerate(copy.txns)
                  if t.section == "ELECTRONIC WITHDRAWALS" and -t.amount > 10 * TAMPER_CENTS]
    index = candidates[len(candidates) // 2]
    copy.txns[index].amount += TAMPER_CENTS
    copy.tampered_index = index
    require(copy.computed_ending() - copy.ending == TAMPER_CENTS, "the tampered statement is not off by $42.50")
    return copy


SCAN_CREDITS = ["REMOTE ONLINE DEPOSIT", "ZELLE PAYMENT FROM ANA RUIZ", "DEPOSIT ID NUMBER 502"]
SCAN_DEBITS = [
    "ONLINE PAYMENT TO HARBOR RENT", "CARD PURCHASE OFFICE DEPOT", "ORIG CO NAME PAYGRID PAYROLL",
    "ONLINE PAYMENT TO CASCADE POWER", "CARD PURCHASE NORTHLIGHT PRINT", "ZELLE PAYMENT TO LEO PARK",
    "ORIG CO NAME METRO WATER", "CARD PURCHASE BLUE HERON FUEL",
]


def scan_data(rng):
    start, end = datetime.date(2024, 2, 1), datetime.date(2024, 2, 29)
    credits = rng.sample(SCAN_CREDITS, 3)
    debits = rng.sample(SCAN_DEBITS, 7)
    txns = []
    for day, text in zip(sorted(random_day(rng, start, end) for _ in credits), credits):
        txns.append(Txn(day, text, rng.cents(900, 6000), "DEPOSITS AND ADDITIONS"))
    for day, text in zip(sorted(random_day(rng, start, end) for _ in debits), debits):
        txns.append(Txn(day, text, -rng.cents(40, 1800), "ELECTRONIC WITHDRAWALS"))
    for t in txns:
        t.raw_date = mmdd(t.day)
    stmt = Statement("scanned-chase-image.pdf", "chase", "4321", start, end, rng.cents(6000, 12000), txns,
                     text_layer=False)
    fill_running_balances(stmt)
    return stmt


BOFA_DEPOSITS = [
    "HARBORLINE EVENTS DES:CLIENT PMT ID:00A771 INDN:HARBORLINE CATERING CO:CCD",
    "MOBILE DEPOSIT REF NUMBER 8841207", "ONLINE BANKING TRANSFER FROM CHK 7712 CONF# 0PQ4XK",
    "COUNTER CREDIT", "QUAYSIDE HOTELS DES:ACH PMT ID:Q55120", "MOBILE DEPOSIT REF NUMBER 8843390",
    "ZELLE TRANSFER FROM NADIA KOWALSKI CONF# T0K2M8", "INNER HARBOR GALA DES:DEPOSIT ID:IH2024",
    "MOBILE DEPOSIT REF NUMBER 8850016", "FELLS POINT PARTNERS DES:VENDOR PMT ID:FP0091",
]
BOFA_CARD = [
    "CHECKCARD PORT CITY PRODUCE BALTIMORE MD", "CHECKCARD CHESAPEAKE RESTAURANT SUPPLY",
    "CHECKCARD HARBOR ICE CO BALTIMORE MD", "BKOFAMERICA ATM WITHDRWL LOCUST POINT",
    "CHECKCARD TIDEWATER LINENS TOWSON MD", "CHECKCARD GREENMARKET FLORALS",
    "CHECKCARD ROWHOUSE BAKERY BALTIMORE MD", "CHECKCARD FERRY ST FUEL BALTIMORE MD",
    "CHECKCARD BAYVIEW PARKING GARAGE", "CHECKCARD COPPER KETTLE RENTALS",
    "CHECKCARD OLD BAY PAPER GOODS", "CHECKCARD CANTON KNIFE SHARPENING",
    "CHECKCARD MARLOW PRINT SHOP", "CHECKCARD HOLLINS MARKET MEATS",
]
BOFA_OTHER = [
    "PAYGRID DES:PAYROLL ID:8812 INDN:HARBORLINE CATERING CO:CCD", "BGE DES:UTILITY PAYMENT ID:4410021",
    "ONLINE BANKING TRANSFER TO SAV 3390 CONF# 1ZR7Q2", "MD COMPTROLLER DES:TAX PAYMENT ID:77120",
    "BRIGHTLINE INSURANCE DES:PREMIUM ID:BL5521", "CANTON LOFTS DES:RENT ID:CL0012",
    "ZELLE TRANSFER TO OMAR HADDAD CONF# Z9L3P1", "WASTE HAULERS INC DES:SERVICE ID:WH2231",
]


def bofa_data(rng):
    start, end = datetime.date(2024, 12, 15), datetime.date(2025, 1, 14)
    groups = [
        ("Deposits and other credits", rng.sample(BOFA_DEPOSITS, 8), 1, (600, 7000)),
        ("ATM and debit card subtractions", rng.sample(BOFA_CARD, 12), -1, (15, 650)),
        ("Other withdrawals and subtractions", rng.sample(BOFA_OTHER, 6), -1, (200, 4200)),
        ("Service fees", ["MONTHLY MAINTENANCE FEE"], -1, (16, 16)),
    ]
    txns = []
    for section, texts, sign, (low, high) in groups:
        days = sorted(random_day(rng, start + datetime.timedelta(days=1), end) for _ in texts)
        if section == "Service fees":
            days = [end]
        for day, text in zip(days, texts):
            txns.append(Txn(day, text, sign * rng.cents(low, high), section))
    for t in txns:
        t.raw_date = mmdd(t.day)
    stmt = Statement("bofa-crossyear-dec-jan.pdf", "bank_of_america", "3381", start, end, rng.cents(9000, 16000),
                     txns)
    fill_running_balances(stmt, printed=lambda i, t: False)
    require(any(t.day.year == 2024 for t in txns) and any(t.day.year == 2025 for t in txns),
            "the Bank of America rows must cross the year end")
    return stmt


WELLS_CREDITS = [
    "Mobile Deposit : Ref Number :413220441", "Online Transfer From Business Savings Ref #Ib0Lq2Wm",
    "Edeposit IN Branch/Store 03/11/24 Sacramento CA", "Lumen Dental Group Client Pmt 240314 Inv 2207",
    "Sierra Vista Hoa Payment 240319 Ref 88120", "Mobile Deposit : Ref Number :413290187",
    "Oakleaf Realty Commission 240325 Ref 55201", "Mobile Deposit : Ref Number :413318402",
]
WELLS_DEBITS = [
    "Purchase authorized Riverbend Hardware Sacramento CA", "Paygrid Payroll 240305 Net Pay",
    "Purchase authorized Delta Office Supply CA", "Recurring Payment Cloudlayer Hosting",
    "SMUD Utility Pmt 240308 Acct 5512", "Purchase authorized Capitol Fuel Stop CA",
    "Online Transfer to Cruz Plumbing Ref #Ib0Mx7Rt", "Purchase authorized Fremont Sign Works",
    "Brightline Insurance Premium 240318", "Purchase authorized Tower Bridge Parking",
    "Paygrid Payroll 240320 Net Pay", "Purchase authorized Midtown Print Lab",
    "CA Dept Tax Fee Payment 240325", "Purchase authorized Land Park Cafe",
    "Client Analysis Srvc Chrg 240329",
]


def wells_data(rng):
    start, end = datetime.date(2024, 3, 1), datetime.date(2024, 3, 31)
    txns = []
    for text in rng.sample(WELLS_CREDITS, 7):
        txns.append(Txn(random_day(rng, start, end), text, rng.cents(450, 5200)))
    for text in rng.sample(WELLS_DEBITS, 14):
        txns.append(Txn(random_day(rng, start, end), text, -rng.cents(12, 2400)))
    for _ in range(3):
        txns.append(Txn(random_day(rng, start, end), "Check", -rng.cents(150, 2200)))
    txns.sort(key=lambda t: t.day)   # stable: same-day rows keep their order
    check = rng.between(2101, 2190)
    for t in txns:
        if t.description == "Check":   # numbered in the order they were paid
            t.check_number = str(check)
            check += 1
    for t in txns:
        t.raw_date = "%d/%d" % (t.day.month, t.day.day)
        t.section = "Transaction history"
    stmt = Statement("wells-fargo-dualcol.pdf", "wells_fargo", "7719", start, end, rng.cents(8000, 15000), txns)
    # The bank prints the balance once a day, after the day's last row.
    fill_running_balances(stmt, printed=lambda i, t: i + 1 == len(txns) or txns[i + 1].day != t.day)
    return stmt


MERCURY_CREDITS = [
    "Fenwick Labs – Invoice 1042", "Transfer from Mercury Treasury", "Oakhaven Ventures – SAFE round",
    "Northwind Supply – Invoice 1047", "Pinegrove Schools – Pilot license", "Marisol Vega Consulting",
    "Transfer from Mercury Treasury", "Halcyon Media – Annual plan",
]
MERCURY_DEBITS = [
    "PayGrid Payroll", "Cloudlayer Hosting", "Quillsoft Licenses", "Orbit Coffee Roasters",
    "Lantern Architects – Office lease", "Brightline Insurance", "Transfer to Mercury Treasury",
    "Kestrel Fabrication", "Trailhead Courier", "Sundial Telecom", "Alder Legal Group", "Meridian Tooling",
    "Summit Sign Co", "Granite Freight", "Tallgrass Catering", "Mossback Parking", "Willow Street Florist",
    "Northlight Printing", "Cascade Power", "Metro Water District", "Riverside Hardware", "Blue Heron Fuel",
    "PayGrid Payroll Taxes", "Harbor Office Supply", "Fleetline Leasing", "Cedar and Salt Cafe",
    "Priya Raman – Contractor", "Daniel Okafor – Contractor", "Theo Lindqvist – Design",
]


def mercury_data(rng):
    start, end = datetime.date(2024, 1, 1), datetime.date(2024, 1, 31)
    txns = []
    for text in rng.sample(MERCURY_CREDITS, 7):
        txns.append(Txn(random_day(rng, start, end), text, rng.cents(2500, 40000)))
    for text in rng.sample(MERCURY_DEBITS, 29):
        txns.append(Txn(random_day(rng, start, end), text, -rng.cents(25, 9000)))
    txns.sort(key=lambda t: t.day)
    for t in txns:
        t.raw_date = mon_dd(t.day)
        t.section = "Account activity"
    stmt = Statement("mercury-startup-checking.pdf", "mercury", "4821", start, end, rng.cents(120000, 260000), txns)
    fill_running_balances(stmt, printed=lambda i, t: False)
    return stmt


UNIVERSAL_CREDITS = [
    "DIRECT DEP FENWICK LABS PAYROLL", "MOBILE CHECK DEPOSIT", "ACH CREDIT NORTHWIND SUPPLY INV 3381",
    "TRANSFER FROM SHARE 0001", "ACH CREDIT PINEGROVE SCHOOLS", "REMOTE DEPOSIT CAPTURE",
]
UNIVERSAL_DEBITS = [
    "POS PURCHASE RIVERSIDE HARDWARE", "ACH DEBIT CASCADE POWER UTIL", "POS PURCHASE CEDAR AND SALT CAFE",
    "ACH DEBIT BRIGHTLINE INSURANCE", "BILL PAY ALDER LEGAL GROUP", "POS PURCHASE BLUE HERON FUEL",
    "ACH DEBIT PAYGRID PAYROLL", "BILL PAY METRO WATER DISTRICT", "POS PURCHASE HARBOR OFFICE SUPPLY",
    "ATM WITHDRAWAL MAIN ST BRANCH", "ACH DEBIT SUNDIAL TELECOM", "BILL PAY GRANITE FREIGHT",
    "POS PURCHASE TRAILHEAD COURIER", "ACH DEBIT FLEETLINE LEASING", "POS PURCHASE NORTHLIGHT PRINTING",
]
UNIVERSAL_LAST4 = "7746"


def universal_rows(rng, start, end, count, beginning):
    """Rows of the unrecognised bank: dated in order, signed, the balance kept above zero."""
    days = sorted(random_day(rng, start, end) for _ in range(count))
    txns = []
    balance = beginning
    for day in days:
        if balance < 150000 or rng.between(0, 3) == 0:
            cents = rng.cents(300, 4500)
            text = rng.choice(UNIVERSAL_CREDITS)
        else:
            cents = -min(rng.cents(5, 1400), balance - 10000)
            text = rng.choice(UNIVERSAL_DEBITS)
        balance += cents
        txns.append(Txn(day, text, cents, "Transaction Detail", raw_date=mdyyyy(day)))
    return txns


def month_data(rng):
    january = Statement("month-01.pdf", "universal_adaptive", UNIVERSAL_LAST4, datetime.date(2024, 1, 1),
                        datetime.date(2024, 1, 31), rng.cents(3000, 9000), [])
    january.txns = universal_rows(rng, january.period_start, january.period_end, 14, january.beginning)
    fill_running_balances(january)
    february = Statement("month-02.pdf", "universal_adaptive", UNIVERSAL_LAST4, datetime.date(2024, 2, 1),
                         datetime.date(2024, 2, 29), january.ending, [])
    february.txns = universal_rows(rng, february.period_start, february.period_end, 15, february.beginning)
    fill_running_balances(february)
    return january, february


def long_data(rng, pages):
    """More rows than N pages hold; the caller cuts them to the pages."""
    start, end = datetime.date(2024, 1, 1), datetime.date(2024, 12, 31)
    stmt = Statement("long-%d.pdf" % pages, "universal_adaptive", UNIVERSAL_LAST4, start, end,
                     rng.cents(5000, 20000), [])
    stmt.txns = universal_rows(rng, start, end, max(pages * 40, 160), stmt.beginning)
    fill_running_balances(stmt)
    return stmt


# ---------------------------------------------------------------------------------------------------------------
# Pages as positioned text, checked before anything is drawn.

@dataclasses.dataclass
class Item:
    x: float          # left edge, or right edge for right-aligned text
    y: float          # baseline, measured from the top of the page
    text: str
    font: str
    size: float
    right: bool = False

    def left(self):
        return self.x - text_width(self) if self.right else self.x

    def extent(self):
        """The right edge a reader may assume: the drawn width, or its estimate from the character count."""
        left = self.left()
        return max(left + text_width(self), left + 0.52 * len(self.text) * self.size)


def text_width(item):
    return pdfmetrics.stringWidth(item.text, item.font, item.size)


def cell(x, text, font, size):
    return (x, text, font, size, False)


def rcell(x, text, font, size):
    return (x, text, font, size, True)


# A reader takes lines in the top 16 % and the bottom 14 % of a page that repeat from page to page for page
# furniture. Rows and their continuation lines stay between the two bands, so that two rows that happen to look
# alike (same text, same shape of figures) on two pages are never taken for furniture.
TOP_BAND_END = 0.16 * PAGE_HEIGHT
BOTTOM_BAND_START = 0.86 * PAGE_HEIGHT
BODY_TOP = 132.0
BODY_BOTTOM = 676.0
SINGLE_PAGE_BOTTOM = 740.0


class Flow:
    """Lays lines down the pages: a new page when the next block does not fit, with the page header and, inside
    a table, the table's column titles repeated on top."""

    def __init__(self, first_top, next_top, page_header, single_page=False):
        self.pages = []
        self.first_top = first_top
        self.next_top = next_top
        self.single_page = single_page   # nothing can repeat on one page, so the bands need not stay clear
        self.bottom = SINGLE_PAGE_BOTTOM if single_page else BODY_BOTTOM
        self.page_header = page_header
        self.repeat_lines = []
        self.y = 0.0
        self.new_page()

    def new_page(self):
        require(not (self.single_page and self.pages), "a one-page statement ran onto a second page")
        self.pages.append([])
        self.y = self.first_top if len(self.pages) == 1 else self.next_top
        if len(self.pages) > 1:
            self.page_header(self, len(self.pages))
            self.y = max(self.y, BODY_TOP)
            for cells, pitch in self.repeat_lines:
                self.line(cells, pitch)

    def body_line(self, cells, pitch):
        """A row or a continuation line: kept out of the page-furniture bands."""
        require(self.single_page or TOP_BAND_END < self.y < BOTTOM_BAND_START,
                "a row at y %.1f lies in a page-furniture band" % self.y)
        self.line(cells, pitch)

    def need(self, height):
        if self.y + height > self.bottom:
            self.new_page()

    def line(self, cells, pitch):
        for x, text, font, size, right in cells:
            self.pages[-1].append(Item(x, self.y, text, font, size, right))
        self.y += pitch

    def text_lines(self, x, lines):
        """Lines of one text each, all starting at x: (text, font, size, pitch)."""
        for text, font, size, pitch in lines:
            self.line([cell(x, text, font, size)], pitch)



def finish_pages(stmt, flow, row_items, footer, left, right, font, size, footer_size=None):
    """Puts the footer (its text at the left, "Page n of N" at the right) on every page and notes each row's page."""
    total = len(flow.pages)
    for number, items in enumerate(flow.pages, start=1):
        items.append(Item(left, 772, footer, font, footer_size or size))
        page_text = "Page %d of %d" % (number, total)
        items.append(Item(right, 772, page_text.upper() if footer.isupper() else page_text, font, size, True))
    assign_pages(stmt, flow.pages, row_items)
    return flow.pages


MIN_CELL_GAP = 16.0


def check_pages(name, pages):
    """Every page is upright Letter text whose cells on a line stay apart, so that no reader joins two columns."""
    for number, items in enumerate(pages, start=1):
        lines = {}
        for item in items:
            require(item.text == item.text.strip() and item.text, "%s: blank or padded text" % name)
            require(0 <= item.left() and item.left() + text_width(item) <= PAGE_WIDTH - 18,
                    "%s page %d: %r runs off the page" % (name, number, item.text))
            require(18 <= item.y <= PAGE_HEIGHT - 12, "%s page %d: %r off the page" % (name, number, item.text))
            lines.setdefault(item.y, []).append(item)
        for y, row in lines.items():
            row.sort(key=lambda i: i.left())
            for a, b in zip(row, row[1:]):
                require(b.left() - a.extent() >= MIN_CELL_GAP,
                        "%s page %d y %.1f: %r and %r are too close" % (name, number, y, a.text, b.text))
        ys = sorted(lines)
        for a, b in zip(ys, ys[1:]):
            require(b - a >= 9.5, "%s page %d: lines at %.1f and %.1f are too close" % (name, number, a, b))


# Words that would make a row or its continuation line something else to the row reader: a section heading, a
# column title line, a total, a balance line, or another bank's name.
ROW_FORBIDDEN = [
    "deposits and additions", "deposits & additions", "deposits and other credits", "payments and credits",
    "electronic withdrawals", "atm & debit card withdrawals", "atm and debit card", "checks paid",
    "other withdrawals", "withdrawals and subtractions", "withdrawals & debits", "service fees",
    "fees and charges", "new charges", "description", "details", "merchant", "payee", "particulars",
    "transaction", "deposits", "additions", "withdrawals", "subtractions", "total deposits", "total withdrawals",
    "total electronic", "total checks", "total credits", "total debits", "net change", "beginning balance",
    "ending balance", "opening balance", "closing balance", "previous balance", "starting balance", "new balance",
]
BANK_WORDS = {
    "chase": ["jpmorgan chase", "chase business", "chase total checking", "chase.com"],
    "bank_of_america": ["bank of america", "bankofamerica.com"],
    "wells_fargo": ["wells fargo", "wellsfargo.com"],
    "mercury": ["mercury"],
    "stripe": ["stripe"],
    "wise": ["wise business", "wise.com", "wise us inc"],
    "amex": ["american express", "amex"],
}


def check_row_text(stmt):
    other_banks = [word for profile, words in BANK_WORDS.items() if profile != stmt.profile for word in words]
    for text in {text for t in stmt.txns for text in [t.description] + list(t.extra_lines)}:
        lower = text.lower()
        for word in ROW_FORBIDDEN + other_banks:
            require(word not in lower, "%s: row text %r holds %r" % (stmt.file, text, word))
    for text in {text for t in stmt.txns for text in t.extra_lines}:
        require(not text.lower().startswith(("statement ", "account ", "period", "page ", "total ")),
                "%s: continuation %r starts like a header line" % (stmt.file, text))


def assign_pages(stmt, pages, row_items):
    """Records on which page each row was printed (row_items maps a row index to its date item)."""
    page_of = {id(item): number for number, items in enumerate(pages, start=1) for item in items}
    for index, item in row_items.items():
        stmt.txns[index].page = page_of[id(item)]
    stmt.page_count = len(pages)
    require(all(t.page > 0 for t in stmt.txns), "%s: a row was not placed" % stmt.file)


# ---------------------------------------------------------------------------------------------------------------
# Layouts.

H, HB = "Helvetica", "Helvetica-Bold"
DV, DVB = "QvDejaVuSans", "QvDejaVuSans-Bold"


PRINT_STYLE = {"size": 9, "small": 7, "pitch": 13, "regular": H, "bold": HB, "columns": (54, 100, 470, 558)}
# Large open type for the scan, so that Tesseract reads every line exactly (Helvetica's "JP" comes back as "J P").
SCAN_STYLE = {"size": 12, "small": 10, "pitch": 22, "regular": DV, "bold": DVB, "columns": (54, 112, 452, 560)}


def chase_pages(stmt, scanned=False, printed_totals=None):
    """The Chase business layout: summary, then sections with a running-balance column. The summary and the
    section totals show the figures of printed_totals (the statement itself unless given)."""
    figures = printed_totals or stmt
    style = SCAN_STYLE if scanned else PRINT_STYLE
    size, small, pitch, regular, bold = style["size"], style["small"], style["pitch"], style["regular"], style["bold"]
    col_date, col_desc, col_amount, col_balance = style["columns"]
    up = (lambda s: s.upper()) if scanned else (lambda s: s)
    period = "%s through %s" % (long_date(stmt.period_start), long_date(stmt.period_end))
    if scanned:
        period = "%s THROUGH %s" % (mdyyyy(stmt.period_start), mdyyyy(stmt.period_end))

    def page_header(flow, number):
        flow.line([cell(54, "Statement Period: " + period, regular, small),
                   rcell(558, "Account Number: 000000987654321", regular, small)], 30)

    flow = Flow(48, 44, page_header, single_page=scanned)
    flow.line([cell(54, up("JPMorgan Chase Bank, N.A."), bold, size + 3)], pitch)
    flow.line([cell(54, up("P O Box 182051"), regular, size)], pitch)
    flow.line([cell(54, up("Columbus, OH 43218-2051"), regular, size)], pitch + 12)
    flow.line([cell(54, up("Statement Period: ") + period, regular, size)], pitch)
    flow.line([cell(54, up("Account Number: 000000987654321"), regular, size)], pitch + 12)
    flow.line([cell(54, up("Brightwater Design Studio LLC"), regular, size)], pitch)
    flow.line([cell(54, up("1450 Harbor Ave Ste 210"), regular, size)], pitch)
    flow.line([cell(54, up("Portland, OR 97209"), regular, size)], pitch + 12)
    if not scanned:
        flow.line([cell(54, "Customer Service: 1-800-555-0142", regular, small)], pitch + 6)
    flow.line([cell(54, up("Chase Business Complete Checking"), bold, size + 3)], pitch + 10)

    flow.line([cell(54, up("CHECKING SUMMARY"), bold, size + 1)], pitch + 2)
    counts = {}
    sums = {}
    for t in figures.txns:
        counts[t.section] = counts.get(t.section, 0) + 1
        sums[t.section] = sums.get(t.section, 0) + t.amount
    if not scanned:
        flow.line([rcell(420, "INSTANCES", bold, small), rcell(col_amount + 70, "AMOUNT", bold, small)], pitch)
    flow.line([cell(72, up("Beginning Balance"), regular, size),
               rcell(col_amount + 70, money(stmt.beginning, dollar=True), regular, size)], pitch)
    sections = []
    for t in stmt.txns:
        if t.section not in sections:
            sections.append(t.section)
    summary_names = {"DEPOSITS AND ADDITIONS": "Deposits and Additions", "CHECKS PAID": "Checks Paid",
                     "ATM & DEBIT CARD WITHDRAWALS": "ATM & Debit Card Withdrawals",
                     "ELECTRONIC WITHDRAWALS": "Electronic Withdrawals", "SERVICE FEES": "Fees"}
    if not scanned:
        for section in sections:
            flow.line([cell(72, summary_names[section], regular, size),
                       rcell(420, str(counts[section]), regular, size),
                       rcell(col_amount + 70, money(sums[section]), regular, size)], pitch)
    ending_cells = [cell(72, up("Ending Balance"), regular, size),
                    rcell(col_amount + 70, money(stmt.ending, dollar=True), regular, size)]
    if not scanned:
        ending_cells.insert(1, rcell(420, str(len(stmt.txns)), regular, size))
    flow.line(ending_cells, pitch + 14)

    header = [cell(col_date, "DATE", bold, small), cell(col_desc, "DESCRIPTION", bold, small),
              rcell(col_amount, "AMOUNT", bold, small), rcell(col_balance, "BALANCE", bold, small)]
    row_items = {}
    breaks = {"CHECKS PAID", "ELECTRONIC WITHDRAWALS"} if not scanned else set()
    for section in sections:
        rows = [(i, t) for i, t in enumerate(stmt.txns) if t.section == section]
        if section in breaks:
            flow.new_page()
        flow.need(pitch * 4 + 10)
        flow.line([cell(col_date, section, bold, size + 1)], pitch + 2)
        flow.line(header, pitch)
        flow.repeat_lines = [(header, pitch)]
        for index, t in rows:
            flow.need(pitch * (1 + len(t.extra_lines)))
            flow.body_line([cell(col_date, t.raw_date, regular, size), cell(col_desc, up(t.description), regular, size),
                       rcell(col_amount, money(-t.amount if t.amount < 0 else t.amount), regular, size),
                       rcell(col_balance, money(t.balance), regular, size)], pitch)
            row_items[index] = flow.pages[-1][-4]
            for extra in t.extra_lines:
                flow.body_line([cell(col_desc, extra, regular, size)], pitch)
        flow.repeat_lines = []
        total = abs(sums[section])
        flow.line([cell(col_date, up("Total " + summary_names[section].replace("Fees", "Service Fees")), bold, size),
                   rcell(col_amount, money(total, dollar=True), bold, size)], pitch + 16)

    return finish_pages(stmt, flow, row_items, up("JPMorgan Chase Bank, N.A. Member FDIC"), 54, 558, regular, small)


def bofa_pages(stmt):
    size, small, pitch = 8.5, 7, 12.5
    col_date, col_desc, col_amount = 54, 96, 558
    period = "for %s to %s" % (long_date(stmt.period_start), long_date(stmt.period_end))

    def page_header(flow, number):
        flow.line([cell(54, "Statement for HARBORLINE CATERING CO " + period, H, small),
                   rcell(558, "Account # 4417 2290 3381", H, small)], 30)

    flow = Flow(48, 44, page_header)
    flow.text_lines(54, [
        ("Bank of America, N.A.", HB, 12, 13),
        ("P.O. Box 15284", H, size, 11),
        ("Wilmington, DE 19850", H, size, 24),
        ("HARBORLINE CATERING CO", H, size, 11),
        ("88 WATERFRONT PL", H, size, 11),
        ("BALTIMORE, MD 21230", H, size, 24),
        ("Your Business Advantage Fundamentals Banking", HB, 11, 14),
        (period, H, size, 12),
        ("Account number: 4417 2290 3381", H, size, 12),
        ("Customer service: 1.888.555.0177   bankofamerica.com", H, small, 24),
        ("Account summary", HB, 10, 14),
    ])
    flow.line([cell(54, "Beginning balance on " + long_date(stmt.period_start), H, size),
               rcell(330, money(stmt.beginning, dollar=True), H, size)], 12)
    sections = []
    for t in stmt.txns:
        if t.section not in sections:
            sections.append(t.section)
    for section in sections:
        flow.line([cell(54, section, H, size),
                   rcell(330, money(sum(t.amount for t in stmt.txns if t.section == section)), H, size)], 12)
    flow.line([cell(54, "Ending balance on " + long_date(stmt.period_end), HB, size),
               rcell(330, money(stmt.ending, dollar=True), HB, size)], 28)

    header = [cell(col_date, "Date", HB, small), cell(col_desc, "Description", HB, small),
              rcell(col_amount, "Amount", HB, small)]
    row_items = {}
    for section in sections:
        rows = [(i, t) for i, t in enumerate(stmt.txns) if t.section == section]
        flow.need(pitch * 4 + 10)
        flow.line([cell(col_date, section, HB, 10)], pitch + 3)
        flow.line(header, pitch)
        flow.repeat_lines = [(header, pitch)]
        for index, t in rows:
            flow.need(pitch)
            flow.body_line([cell(col_date, t.raw_date, H, size), cell(col_desc, t.description, H, size),
                       rcell(col_amount, money(t.amount), H, size)], pitch)
            row_items[index] = flow.pages[-1][-3]
        flow.repeat_lines = []
        flow.line([cell(col_date, "Total " + (section if section.startswith("ATM") else section.lower()), HB, size),
                   rcell(col_amount, money(sum(t.amount for _, t in rows), dollar=True), HB, size)], pitch + 16)

    return finish_pages(stmt, flow, row_items, "Bank of America, N.A. Member FDIC. Equal Housing Lender", 54, 558, H,
                        small)


def wells_pages(stmt):
    size, small, pitch = 8, 7, 12
    col_date, col_check, col_desc, col_credit, col_debit, col_balance = 40, 76, 124, 400, 486, 578
    period = "%s - %s" % (long_date(stmt.period_start), long_date(stmt.period_end))

    def page_header(flow, number):
        flow.line([cell(40, "Statement period: " + period, H, small),
                   rcell(578, "Account number: 1865 0042 7719", H, small)], 30)

    flow = Flow(48, 44, page_header)
    flow.text_lines(40, [
        ("WELLS FARGO", HB, 14, 22),
        ("Initiate Business Checking", HB, 11, 14),
        ("Statement period: " + period, H, size, 12),
        ("Account number: 1865 0042 7719", H, size, 22),
        ("SACRAMENTO VALLEY PHYSIO LLC", H, size, 11),
        ("2210 J ST STE 4", H, size, 11),
        ("SACRAMENTO CA 95816-4921", H, size, 24),
        ("Activity summary", HB, 10, 14),
    ])
    flow.line([cell(56, "Beginning balance on %d/%d" % (stmt.period_start.month, stmt.period_start.day), H, size),
               rcell(330, money(stmt.beginning, dollar=True), H, size)], 12)
    flow.line([cell(56, "Deposits/Credits", H, size), rcell(330, money(stmt.credits()), H, size)], 12)
    flow.line([cell(56, "Withdrawals/Debits", H, size), rcell(330, money(-stmt.debits()), H, size)], 12)
    flow.line([cell(56, "Ending balance on %d/%d" % (stmt.period_end.month, stmt.period_end.day), HB, size),
               rcell(330, money(stmt.ending, dollar=True), HB, size)], 28)

    header = [cell(col_date, "Date", HB, small), cell(col_check, "Number", HB, small),
              cell(col_desc, "Description", HB, small), rcell(col_credit, "Deposits/Credits", HB, small),
              rcell(col_debit, "Withdrawals/Debits", HB, small), rcell(col_balance, "Ending daily balance", HB, small)]
    flow.line([cell(col_date, "Transaction history", HB, 10)], 15)
    flow.line(header, pitch + 2)
    flow.repeat_lines = [(header, pitch + 2)]
    row_items = {}
    for index, t in enumerate(stmt.txns):
        flow.need(pitch)
        cells = [cell(col_date, t.raw_date, H, size)]
        if t.check_number:
            cells.append(cell(col_check, t.check_number, H, size))
        cells.append(cell(col_desc, t.description, H, size))
        cells.append(rcell(col_credit if t.amount >= 0 else col_debit, money(abs(t.amount)), H, size))
        if t.balance is not None:
            cells.append(rcell(col_balance, money(t.balance), H, size))
        flow.body_line(cells, pitch)
        row_items[index] = flow.pages[-1][-len(cells)]
    flow.repeat_lines = []
    flow.line([cell(col_desc, "Totals", HB, size), rcell(col_credit, money(stmt.credits(), dollar=True), HB, size),
               rcell(col_debit, money(stmt.debits(), dollar=True), HB, size)], pitch)

    finish_pages(stmt, flow, row_items, "Wells Fargo Bank, N.A. Member FDIC", 40, 578, H, small)
    # Wells Fargo rows carry the check number in a column of its own, which the reader keeps in the description.
    for t in stmt.txns:
        if t.check_number:
            t.description = "%s %s" % (t.check_number, t.description)
            t.check_number = ""
    return flow.pages


def mercury_pages(stmt):
    size, small, pitch = 8.5, 7, 14
    col_date, col_desc, col_amount = 54, 110, 558
    period = "%s – %s" % (long_date(stmt.period_start), long_date(stmt.period_end))
    repeated = "Statement for Brightline Robotics, Inc. · Mercury Startup Checking ••4821"

    def page_header(flow, number):
        flow.line([cell(54, repeated, DV, small), rcell(558, "January 2024", DV, small)], 32)

    flow = Flow(44, 44, page_header)
    flow.line([cell(54, repeated, DV, small), rcell(558, "January 2024", DV, small)], 30)
    flow.text_lines(54, [
        ("Mercury", DVB, 18, 16),
        ("Mercury Technologies, Inc. · mercury.com", DV, small, 26),
        ("Brightline Robotics, Inc.", DVB, 10, 12),
        ("548 Market St, Suite 1200", DV, size, 12),
        ("San Francisco, CA 94104", DV, size, 24),
        ("Mercury Startup Checking", DVB, 11, 14),
        ("Account number: ••••••4821", DV, size, 12),
        ("Statement period: " + period, DV, size, 24),
        ("Account summary", DVB, 10, 14),
    ])
    flow.line([cell(72, "Beginning balance", DV, size), rcell(330, money(stmt.beginning, dollar=True), DV, size)], 12)
    flow.line([cell(72, "Money in", DV, size), rcell(330, money(stmt.credits(), dollar=True, plus="+"), DV, size)],
              12)
    flow.line([cell(72, "Money out", DV, size), rcell(330, money(-stmt.debits(), dollar=True, minus="−"), DV, size)],
              12)
    flow.line([cell(72, "Ending balance", DVB, size), rcell(330, money(stmt.ending, dollar=True), DVB, size)], 28)

    header = [cell(col_date, "Date", DVB, small), cell(col_desc, "Description", DVB, small),
              rcell(col_amount, "Amount", DVB, small)]
    flow.line([cell(col_date, "Account activity", DVB, 11)], 17)
    flow.line(header, pitch)
    flow.repeat_lines = [(header, pitch)]
    row_items = {}
    for index, t in enumerate(stmt.txns):
        flow.need(pitch)
        flow.body_line([cell(col_date, t.raw_date, DV, size), cell(col_desc, t.description, DV, size),
                   rcell(col_amount, money(t.amount, dollar=True, minus="−"), DV, size)], pitch)
        row_items[index] = flow.pages[-1][-3]
    flow.repeat_lines = []

    return finish_pages(stmt, flow, row_items,
                        "Banking services provided by Choice Financial Group and Column N.A., Members FDIC.", 54, 558,
                        DV, small, footer_size=6.5)


def universal_pages(stmt):
    size, small, pitch = 8.5, 7, 14
    col_date, col_desc, col_amount, col_balance = 54, 122, 470, 558
    bank = "Cedar Valley Community Bank"
    period = "%s - %s" % (mdyyyy(stmt.period_start), mdyyyy(stmt.period_end))

    def top_lines(flow):
        flow.text_lines(54, [
            (bank, HB, 13, 14),
            ("Statement Period: " + period, H, size, 12),
            ("Account Number: 5520-0183-7746", H, size, 26),
        ])

    def page_header(flow, number):
        top_lines(flow)

    flow = Flow(48, 48, page_header)
    top_lines(flow)
    flow.text_lines(54, [
        ("Juniper Ridge Woodworks", H, size, 12),
        ("77 Old Mill Rd", H, size, 12),
        ("Cedar Falls, IA 50613", H, size, 24),
        ("Business Checking", HB, 11, 18),
    ])
    flow.line([cell(72, "Opening Balance", H, size), rcell(330, money(stmt.beginning, dollar=True), H, size)], 12)
    flow.line([cell(72, "Credits", H, size), rcell(330, money(stmt.credits()), H, size)], 12)
    flow.line([cell(72, "Debits", H, size), rcell(330, money(-stmt.debits()), H, size)], 12)
    flow.line([cell(72, "Closing Balance", HB, size), rcell(330, money(stmt.ending, dollar=True), HB, size)], 26)
    header = [cell(col_date, "Date", HB, small), cell(col_desc, "Description", HB, small),
              rcell(col_amount, "Amount", HB, small), rcell(col_balance, "Balance", HB, small)]
    flow.line([cell(col_date, "Transaction Detail", HB, 11)], 16)
    flow.line(header, pitch)
    flow.repeat_lines = [(header, pitch)]
    row_items = {}
    for index, t in enumerate(stmt.txns):
        flow.need(pitch)
        flow.body_line([cell(col_date, t.raw_date, H, size), cell(col_desc, t.description, H, size),
                   rcell(col_amount, money(t.amount), H, size), rcell(col_balance, money(t.balance), H, size)],
                  pitch)
        row_items[index] = flow.pages[-1][-4]

    return finish_pages(stmt, flow, row_items, "Cedar Valley Community Bank. Member FDIC", 54, 558, H, small)


# ---------------------------------------------------------------------------------------------------------------
# PDF writers.

def register_fonts():
    rl_config.invariant = 1
    rl_config.useA85 = 0
    if DV not in pdfmetrics.getRegisteredFontNames():
        # Character codes numbered from 0, so the bytes inside the text operators are not ASCII.
        pdfmetrics.registerFont(TTFont(DV, os.path.join(DEJAVU_DIR, "DejaVuSans.ttf"), asciiReadable=False))
        pdfmetrics.registerFont(TTFont(DVB, os.path.join(DEJAVU_DIR, "DejaVuSans-Bold.ttf"), asciiReadable=False))


def write_text_pdf(path, pages, title, initial_font=H):
    pdf = canvas.Canvas(path, pagesize=(PAGE_WIDTH, PAGE_HEIGHT), invariant=1, pageCompression=1,
                        initialFontName=initial_font, initialFontSize=9)
    pdf.setTitle(title)
    pdf.setAuthor("Quorvel sample generator")
    pdf.setCreator("Quorvel sample generator")
    pdf.setProducer("Quorvel sample generator")
    for items in pages:
        font = None
        for item in items:
            if font != (item.font, item.size):
                pdf.setFont(item.font, item.size)
                font = (item.font, item.size)
            y = PAGE_HEIGHT - item.y
            if item.right:
                pdf.drawRightString(item.x, y, item.text)
            else:
                pdf.drawString(item.x, y, item.text)
        pdf.showPage()
    pdf.save()


def run(args, **kwargs):
    result = subprocess.run(args, capture_output=True, **kwargs)
    require(result.returncode == 0, "%s failed: %s" % (args[0], result.stderr.decode("utf-8", "replace").strip()))
    return result


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    require(fields[0] == b"P5" and fields[3] == b"255", "%s is not an 8-bit grayscale PGM" % path)
    width, height = int(fields[1]), int(fields[2])
    pixels = data[pos + 1:pos + 1 + width * height]
    require(len(pixels) == width * height, "%s is cut short" % path)
    return width, height, pixels


def write_image_pdf(path, width, height, pixels):
    """One Letter page whose only content is the grayscale image: no text operators, no fonts."""
    image = zlib.compress(pixels, 9)
    content = b"q 612 0 0 792 0 0 cm /Scan Do Q\n"
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Scan 4 0 R >> >> "
        b"/Contents 5 0 R >>",
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 8 "
        b"/Filter /FlateDecode /Length %d >>\nstream\n" % (width, height, len(image)) + image + b"\nendstream",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"endstream",
        b"<< /Producer (Quorvel sample generator) /Title (Scanned statement) >>",
    ]
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    file_id = b"5175617276656c5363616e53616d706c"
    out += (b"trailer\n<< /Size %d /Root 1 0 R /Info 6 0 R /ID [<%s> <%s>] >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objects) + 1, file_id, file_id, xref))
    with open(path, "wb") as f:
        f.write(out)


def write_scan_pdf(path, pages, work):
    """Draws the page as text, renders it at 300 dpi in gray, and keeps only the image."""
    drawn = os.path.join(work, "scan-drawn.pdf")
    write_text_pdf(drawn, pages, "Scanned statement", initial_font=HB)
    run(["pdftoppm", "-r", "300", "-gray", "-singlefile", drawn, os.path.join(work, "scan")])
    width, height, pixels = read_pgm(os.path.join(work, "scan.pgm"))
    require((width, height) == (2550, 3300), "the scan is not 2550 x 3300 pixels")
    write_image_pdf(path, width, height, pixels)


# ---------------------------------------------------------------------------------------------------------------
# The OCR read-back of the scan: the words Tesseract sees, grouped into lines the way the statement reader groups
# them, must give every row's date, description, amount and balance exactly.

def ocr_lines(pdf_path, work):
    run(["pdftoppm", "-png", "-r", "300", pdf_path, os.path.join(work, "ocr")])
    images = sorted(name for name in os.listdir(work) if name.startswith("ocr") and name.endswith(".png"))
    require(len(images) == 1, "the scan must render as one page")
    tsv = run(["tesseract", os.path.join(work, images[0]), "stdout", "--psm", "6", "-l", "eng", "tsv"]).stdout
    words = []
    for row in tsv.decode("utf-8", "replace").splitlines()[1:]:
        fields = row.split("\t")
        if len(fields) < 12 or fields[0].strip() != "5" or float(fields[10]) < 0 or not fields[11].strip():
            continue
        left, top, height = (float(fields[i]) for i in (6, 7, 9))
        words.append((top * 792 / 3300, left * 612 / 2550, max(height * 792 / 3300, 6), fields[11].strip()))
    heights = sorted(w[2] for w in words)
    tolerance = min(max(0.45 * heights[len(heights) // 2], 2.5), 6.5)
    lines = []
    for top, left, _, text in sorted(words):
        if lines and abs(top - lines[-1][0]) <= tolerance:
            lines[-1][1].append((left, text))
        else:
            lines.append((top, [(left, text)]))
    return [[text for _, text in sorted(line)] for _, line in lines]


def check_ocr(stmt, pages, pdf_path, work):
    """Tesseract must read back every printed line exactly, and nothing else."""
    found = [" ".join(line) for line in ocr_lines(pdf_path, work)]
    printed = {}
    for item in pages[0]:
        printed.setdefault(item.y, []).append(item)
    expected = [" ".join(i.text for i in sorted(printed[y], key=lambda i: i.left())) for y in sorted(printed)]
    wrong = [(want, got) for want, got in zip(expected, found) if want != got]
    require(not wrong and len(found) == len(expected),
            "OCR of %s differs from the printed lines (%d read, %d printed): %s"
            % (stmt.file, len(found), len(expected), wrong or found[len(expected):] or expected[len(found):]))


# ---------------------------------------------------------------------------------------------------------------
# Putting it together.

def write_truth(stmt, truth_dir, compact=False):
    path = os.path.join(truth_dir, os.path.splitext(stmt.file)[0] + ".truth.json")
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        if compact:
            json.dump(truth_record(stmt), f, separators=(",", ":"), ensure_ascii=False)
        else:
            json.dump(truth_record(stmt), f, indent=2, ensure_ascii=False)
        f.write("\n")


def emit(stmt, pages, pdf_dir, truth_dir, initial_font=H):
    check_row_text(stmt)
    check_pages(stmt.file, pages)
    write_text_pdf(os.path.join(pdf_dir, stmt.file), pages, stmt.file, initial_font)
    write_truth(stmt, truth_dir)


def generate_samples(seed, pdf_dir, truth_dir, ocr_check):
    register_fonts()
    os.makedirs(pdf_dir, exist_ok=True)
    os.makedirs(truth_dir, exist_ok=True)

    chase = chase_data(fork(seed, "chase"), fixed_totals=(seed == DEFAULT_SEED))
    emit(chase, chase_pages(chase), pdf_dir, truth_dir)
    require(chase.page_count == 3, "the Chase statement must have 3 pages, not %d" % chase.page_count)
    tampered = tamper(chase)
    emit(tampered, chase_pages(tampered, printed_totals=chase), pdf_dir, truth_dir)

    scan = scan_data(fork(seed, "scan"))
    for t in scan.txns:
        t.description = t.description.upper()
    pages = chase_pages(scan, scanned=True)
    check_row_text(scan)
    check_pages(scan.file, pages)
    require(scan.page_count == 1 and len(scan.txns) >= 8, "the scan must be one page with 8 or more rows")
    with tempfile.TemporaryDirectory(prefix="quorvel-samples-") as work:
        scan_path = os.path.join(pdf_dir, scan.file)
        write_scan_pdf(scan_path, pages, work)
        if ocr_check:
            check_ocr(scan, pages, scan_path, work)
    write_truth(scan, truth_dir)

    bofa = bofa_data(fork(seed, "bofa"))
    emit(bofa, bofa_pages(bofa), pdf_dir, truth_dir)
    wells = wells_data(fork(seed, "wells"))
    emit(wells, wells_pages(wells), pdf_dir, truth_dir)
    mercury = mercury_data(fork(seed, "mercury"))
    emit(mercury, mercury_pages(mercury), pdf_dir, truth_dir, initial_font=DV)
    require(mercury.page_count == 2, "the Mercury statement must have 2 pages, not %d" % mercury.page_count)
    january, february = month_data(fork(seed, "months"))
    emit(january, universal_pages(january), pdf_dir, truth_dir)
    emit(february, universal_pages(february), pdf_dir, truth_dir)


def generate_long(seed, pages, out_dir):
    require(pages >= 1, "--long-pages needs 1 or more pages")
    register_fonts()
    os.makedirs(out_dir, exist_ok=True)
    stmt = long_data(fork(seed, "long"), pages)
    # How many rows the first page and each later page hold, from a short trial layout.
    trial = dataclasses.replace(stmt, txns=[dataclasses.replace(t) for t in stmt.txns[:160]])
    universal_pages(trial)
    first, later = (sum(1 for t in trial.txns if t.page == n) for n in (1, 2))
    require(len(stmt.txns) >= first + later * (pages - 1), "too few rows for %d pages" % pages)
    stmt.txns = stmt.txns[:first + later * (pages - 1)]
    fill_running_balances(stmt)
    laid_out = universal_pages(stmt)
    check_row_text(stmt)
    require(stmt.page_count == pages, "the long statement came out with %d pages, not %d" % (stmt.page_count, pages))
    write_text_pdf(os.path.join(out_dir, stmt.file), laid_out, stmt.file)
    write_truth(stmt, out_dir, compact=True)


def main(argv):
    parser = argparse.ArgumentParser(description="Writes Quorvel's sample bank statements.")
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED)
    parser.add_argument("--out", help="directory for the PDFs and their ground truth")
    parser.add_argument("--long-pages", type=int, help="write only long-N.pdf with this many pages")
    parser.add_argument("--no-ocr-check", action="store_true", help="skip the Tesseract read-back of the scan")
    options = parser.parse_args(argv)
    try:
        if options.long_pages is not None:
            generate_long(options.seed, options.long_pages, options.out or os.getcwd())
        elif options.out:
            generate_samples(options.seed, options.out, options.out, not options.no_ocr_check)
        else:
            generate_samples(options.seed, DEFAULT_PDF_DIR, DEFAULT_TRUTH_DIR, not options.no_ocr_check)
    except GenerationError as error:
        print("generate.py: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
