"""Reads export files with independent readers and prints one JSON object per file, keyed by path.

QBO through ofxparse, both CSV kinds and the IIF through Python's csv module, the workbook through openpyxl.
Run with Debian's /usr/bin/python3, which sees python3-ofxparse and python3-openpyxl.
"""
import csv
import json
import sys
from decimal import Decimal


def read_qbo(path):
    import ofxparse

    with open(path, 'rb') as handle:
        ofx = ofxparse.OfxParser.parse(handle)
    transactions = ofx.account.statement.transactions
    return {
        'transactions': len(transactions),
        'sumCents': int(sum(Decimal(t.amount) for t in transactions) * 100),
        'amountsCents': [int(Decimal(t.amount) * 100) for t in transactions],
        'ids': [t.id for t in transactions],
    }


def read_csv(path):
    with open(path, 'rb') as handle:
        raw = handle.read()
    with open(path, newline='', encoding='utf-8-sig') as handle:
        rows = list(csv.reader(handle))
    return {'bom': raw.startswith(b'\xef\xbb\xbf'), 'crlf': b'\r\n' in raw, 'header': rows[0], 'rows': len(rows) - 1}


def read_iif(path):
    with open(path, newline='', encoding='utf-8') as handle:
        rows = list(csv.reader(handle, delimiter='\t'))
    return {'transactions': sum(1 for row in rows if row and row[0] == 'TRNS')}


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    formulas = sum(
        1 for sheet in book.worksheets for row in sheet.iter_rows() for cell in row
        if isinstance(cell.value, str) and cell.value.startswith('=')
    )
    return {
        'sheets': book.sheetnames,
        'transactionRows': sum(
            1 for row in book.worksheets[0].iter_rows(min_row=2, values_only=True) if row[0] != 'TOTAL'
        ),
        'formulas': formulas,
    }


READERS = {'.qbo': read_qbo, '.csv': read_csv, '.iif': read_iif, '.xlsx': read_xlsx}


def main(paths):
    facts = {}
    for path in paths:
        suffix = path[path.rfind('.'):].lower()
        facts[path] = READERS[suffix](path)
    json.dump(facts, sys.stdout)


if __name__ == '__main__':
    main(sys.argv[1:])
