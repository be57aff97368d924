// What the statement view derives from a statement: the card's verdict texts, the ledger's visible rows and
// tab counts, and the checks and changes of a correction.
import { describe, expect, it } from 'vitest';
import { badgeText, cardState, cardStatusText, continuityLine, duplicateHintsLine } from '../../src/statement/reconciliationText.js';
import { filterCounts, prepareSearchTexts, visibleRows } from '../../src/statement/ledgerRows.js';
import {
  applyRowCorrection,
  checkRowEdit,
  flipRowDirection,
  isStatementDate,
  recheckedPatch,
  setHeaderBalance,
} from '../../src/statement/corrections.js';
import { isPdfFile, pdfFilesOf } from '../../src/fileSelection.js';

describe('card status text', () => {
  it.each([
    [
      'RECONCILED \u00b7 $1,000.00 + $500.00 \u2212 $250.00 = $1,250.00 ($0.00 variance)',
      '$1,000.00 + $500.00 \u2212 $250.00 = $1,250.00 ($0.00 variance)',
    ],
    [
      'DISCREPANCY $42.50 \u00b7 1 mismatched running-balance row(s) pinpointed for review.',
      '1 mismatched running-balance rows pinpointed for review.',
    ],
    [
      'DISCREPANCY -$1,042.50 \u00b7 Computed ending $1,250.00 differs from statement ending $1,207.50.',
      'Computed ending $1,250.00 differs from statement ending $1,207.50.',
    ],
    [
      'Statement beginning or ending balance missing \u2014 enter header balances to verify reconciliation.',
      'Statement beginning or ending balance missing. Enter header balances to verify reconciliation.',
    ],
    ['discrepancy +$0.00\u00b7  3 rows', '3 rows'],
    ['RECONCILED without a dot', 'RECONCILED without a dot'],
  ])('%s', (message, shown) => {
    expect(cardStatusText(message)).toBe(shown);
  });
});

describe('card verdict', () => {
  const summary = (fields) => ({ reconciled: false, hasStatementBalances: true, discrepancyCents: 4250, ...fields });
  it.each([
    [summary({ reconciled: true, discrepancyCents: 0 }), 'reconciled', 'RECONCILED \u00b7 $0.00'],
    [summary({}), 'discrepancy', 'DISCREPANCY \u00b7 +$42.50'],
    [summary({ discrepancyCents: -120000 }), 'discrepancy', 'DISCREPANCY \u00b7 -$1,200.00'],
    [summary({ hasStatementBalances: false, discrepancyCents: 0 }), 'missing', 'BALANCES NEEDED'],
  ])('%o', (given, state, badge) => {
    expect([cardState(given), badgeText(given)]).toEqual([state, badge]);
  });

  it('words the continuity strip', () => {
    const check = { fromFile: 'jan.pdf', toFile: 'feb.pdf', prevEndingCents: 500000, nextBeginningCents: 501000, gapCents: 1000, continuous: false };
    expect(continuityLine(check)).toEqual({ mark: '\u26a0', route: 'jan.pdf ($5,000.00) \u2192 feb.pdf ($5,010.00):', verdict: 'Gap +$10.00' });
    expect(continuityLine({ ...check, nextBeginningCents: 500000, gapCents: 0, continuous: true }).verdict).toBe('Continuous ($0.00 gap)');
    expect([duplicateHintsLine(1), duplicateHintsLine(2)]).toEqual([
      '\u26a0 1 possible duplicate transaction across the merged files',
      '\u26a0 2 possible duplicate transactions across the merged files',
    ]);
  });
});

const row = (fields) => ({ date: '2024-01-05', payee: '', description: '', section: 'DEPOSITS', page: 1, fitid: 'QV00', amountCents: 100, ...fields });
const LEDGER = [
  row({ description: 'ZELLE PAYMENT FROM ANA', fitid: 'QVAAAA1111', amountCents: 50000 }),
  row({ description: 'CHECK 1042', section: 'CHECKS PAID', fitid: 'QVBBBB2222', amountCents: -16250 }),
  row({ description: 'CHECK PAID', checkNumber: '1081', reference: 'R-77', fitid: 'QVEEEE5555', amountCents: -4000, edited: true }),
  row({ description: 'ACCOUNT VERIFICATION', fitid: 'QVCCCC3333', amountCents: 0 }),
  row({ date: '2024-01-09', payee: 'Cascade Power', description: 'ONLINE PAYMENT', fitid: 'QVDDDD4444', amountCents: -8800 }),
];
const FLAGS = [{ rowIndex: 1, deltaCents: -4250 }, { rowIndex: 4, deltaCents: 100 }];
const indexesOf = (rows) => rows.map((entry) => entry.index);

describe('visible rows', () => {
  it.each([
    ['all', '', [0, 1, 2, 3, 4]],
    ['discrepancies', '', [1, 4]],
    ['credits', '', [0, 3]],
    ['debits', '', [1, 2, 4]],
    ['all', '  check ', [1, 2]],
    ['discrepancies', 'cascade', [4]],
    ['credits', 'cascade', []],
    ['all', 'checks paid', [1]],
    ['all', '2024-01-09', [4]],
    ['all', 'cccc33', [3]],
    ['debits', 'zzz', []],
    // The tags as the row prints them: check number, reference, the edited mark, the mismatch and the page.
    ['all', 'Check #1081', [2]],
    ['all', 'check #10', [2]],
    ['all', 'ref r-77', [2]],
    ['all', 'edited', [2]],
    ['all', 'balance mismatch (+$1.00)', [4]],
    ['all', 'mismatch (-$42', [1]],
    ['all', 'p.1', [0, 1, 2, 3, 4]],
    // Tags are matched one by one, never across two of them.
    ['all', '#1081 ref', []],
  ])('filter %s, search %j', (filter, search, expected) => {
    expect(indexesOf(visibleRows(LEDGER, FLAGS, filter, search))).toEqual(expected);
  });

  it('finds the same rows whether the search texts were made ahead, in part or not at all', () => {
    const long = Array.from({ length: 1234 }, (_, index) => ({ ...LEDGER[index % LEDGER.length], fitid: `QV${index}` }));
    const searches = ['check #1081', 'qv12', 'mismatch', ''];
    const expected = searches.map((search) => indexesOf(visibleRows(long.map((entry) => ({ ...entry })), FLAGS, 'all', search)));
    // Made one slice at a time, as idle moments would, stopped after the first slice.
    expect(prepareSearchTexts(long, () => false)).toBe(false);
    expect(searches.map((search) => indexesOf(visibleRows(long, FLAGS, 'all', search)))).toEqual(expected);
    expect(prepareSearchTexts(long, () => false)).toBe(true);
    // A re-checked list with one row replaced keeps the others' texts and finds the replaced one by its own.
    const rechecked = long.map((entry, index) => (index === 7 ? { ...entry, description: 'Tuition' } : entry));
    expect(indexesOf(visibleRows(rechecked, FLAGS, 'all', 'tuition'))).toEqual([7]);
  });

  it('counts every tab without the search; a zero amount is a credit', () => {
    expect(filterCounts(LEDGER, FLAGS)).toEqual({ all: 5, discrepancies: 2, credits: 2, debits: 3 });
  });
});

describe('row edit checks', () => {
  const good = { date: ' 2024-02-29 ', description: ' Rent ', amount: '$1,234.5' };
  it.each([
    ['both amount and date bad: the amount first', { amount: '12.345', date: '2024-13-01' }, 'Enter an amount such as -162.50 or 500.00.'],
    ['1.2.3', { amount: '1.2.3' }, 'Enter an amount such as -162.50 or 500.00.'],
    ['2024-02-30', { date: '2024-02-30' }, 'Enter the date as YYYY-MM-DD.'],
    ['2023-02-29', { date: '2023-02-29' }, 'Enter the date as YYYY-MM-DD.'],
    ['1899-12-31', { date: '1899-12-31' }, 'Enter the date as YYYY-MM-DD.'],
    ['2024-1-05', { date: '2024-1-05' }, 'Enter the date as YYYY-MM-DD.'],
    ['blank description', { description: '   ' }, 'Enter a description.'],
  ])('%s', (_, change, message) => {
    expect(checkRowEdit({ ...good, ...change })).toEqual({ error: message });
  });

  it('trims and converts a good edit', () => {
    expect(checkRowEdit(good)).toEqual({ correction: { date: '2024-02-29', description: 'Rent', amountCents: 123450 } });
  });

  it.each([
    ['2000-02-29', true],
    ['1900-02-29', false],
    ['2100-12-31', true],
    ['2101-01-01', false],
    ['2024-04-31', false],
    ['2024-00-10', false],
  ])('calendar date %s: %s', (text, valid) => {
    expect(isStatementDate(text)).toBe(valid);
  });
});

describe('corrections', () => {
  const statement = {
    metadata: { beginningBalanceCents: null, endingBalanceCents: 1000 },
    transactions: [
      { id: 'tx-0001', payee: 'ANA', rawDate: '01/05', date: '2024-01-05', description: 'ZELLE', amountCents: -500, direction: 'debit', edited: false },
      { id: 'tx-0002', payee: 'X', rawDate: '01/06', date: '2024-01-06', description: 'FEE', amountCents: 0, direction: 'credit', edited: false },
    ],
  };

  it('changes only the corrected row, keeping its payee and printed date', () => {
    const corrected = applyRowCorrection(statement, 0, { date: '2024-01-07', description: 'ZELLE TO ANA', amountCents: 700 });
    expect(corrected.transactions[0]).toEqual({
      id: 'tx-0001', payee: 'ANA', rawDate: '01/05', date: '2024-01-07', description: 'ZELLE TO ANA', amountCents: 700, direction: 'credit', edited: true,
    });
    expect(corrected.transactions[1]).toBe(statement.transactions[1]);
    expect(statement.transactions[0].amountCents).toBe(-500);
  });

  it('flips a row, a zero row staying a credit', () => {
    expect(flipRowDirection(statement, 0).transactions[0]).toMatchObject({ amountCents: 500, direction: 'credit', edited: true });
    expect(flipRowDirection(statement, 1).transactions[1]).toMatchObject({ amountCents: 0, direction: 'credit', edited: true });
    expect(Object.is(flipRowDirection(statement, 1).transactions[1].amountCents, 0)).toBe(true);
  });

  it('sets one header balance', () => {
    expect(setHeaderBalance(statement, 'beginning', -123456).metadata).toEqual({ beginningBalanceCents: -123456, endingBalanceCents: 1000 });
    expect(setHeaderBalance(statement, 'ending', 0).metadata).toEqual({ beginningBalanceCents: null, endingBalanceCents: 0 });
  });
});

describe('file selection', () => {
  it.each([
    [{ name: 'JUNE.PDF', type: '' }, true],
    [{ name: 'statement', type: 'application/pdf' }, true],
    [{ name: 'notes.txt', type: 'text/plain' }, false],
    [{ name: 'scan.pdf.txt', type: 'text/plain' }, false],
  ])('%o is a PDF: %s', (file, expected) => {
    expect(isPdfFile(file)).toBe(expected);
  });

  it('keeps the PDFs in the order given', () => {
    const files = [{ name: 'a.txt', type: 'text/plain' }, { name: 'b.PDF', type: '' }, { name: 'c', type: 'application/pdf' }];
    expect(pdfFilesOf(files).map((file) => file.name)).toEqual(['b.PDF', 'c']);
  });
});

describe('re-checking a correction', () => {
  const statement = { metadata: {}, transactions: [{ amountCents: -500 }], reconciliation: { reconciled: false } };
  const page = { activeStatement: statement, engineReady: true, exportReceipt: { path: '/out/a.qbo' } };
  const flip = (current) => ({ ...current, transactions: [{ amountCents: 500 }] });

  it('keeps the engine\u2019s answer and clears the receipt', () => {
    const engine = { reconcileStatement: (changed) => ({ ...changed, reconciliation: { reconciled: true } }) };
    expect(recheckedPatch(page, engine, flip)).toEqual({
      activeStatement: { metadata: {}, transactions: [{ amountCents: 500 }], reconciliation: { reconciled: true } },
      exportReceipt: null,
    });
  });

  it.each([
    ['the engine is still starting', { ...page, engineReady: false }, null, 'This change could not be checked. The local engine is still starting. Try again in a moment.'],
    ['the engine refuses the statement', page, { reconcileStatement: () => { throw new Error('Invalid StatementResult JSON: missing field `id`  at line 1 column 80'); } },
      'This change could not be checked. Invalid StatementResult JSON: missing field `id` at line 1 column 80'],
    ['the engine fails in its own words', page, { reconcileStatement: () => { throw new Error('WASM serialization error: x'); } },
      'This change could not be checked. local engine serialization error: x'],
  ])('leaves the statement as it was when %s', (_, state, engine, message) => {
    expect(recheckedPatch(state, engine, flip)).toEqual({ errorText: message });
  });

  it('does nothing without a statement or a change', () => {
    const engine = { reconcileStatement: () => { throw new Error('not called'); } };
    expect(recheckedPatch({ ...page, activeStatement: null }, engine, flip)).toBe(null);
    expect(recheckedPatch(page, engine, () => null)).toBe(null);
  });
});
