// Node tests of merge_statements_json in the browser build: order, hand-overs, rows, duplicate hints, errors.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { engine } from './load_engine.mjs';

function row(date, amountCents, description, extra = {}) {
  return {
    id: 'tx-0007', page: 1, lineIndex: 9, date, rawDate: date.slice(5), payee: description.slice(0, 8), description,
    section: 'Transactions', checkNumber: null, reference: null, amountCents,
    direction: amountCents < 0 ? 'debit' : 'credit', runningBalanceCents: null, fitid: 'QVSTALE', sourceFile: null,
    edited: false, ...extra,
  };
}

function statement(fileName, { periodStart = null, beginning = null, ending = null, rows = [] } = {}) {
  return {
    metadata: {
      fileName, bankProfile: 'universal_adaptive', bankName: 'Universal Adaptive', accountLabel: 'Checking Account',
      accountLast4: '0000', currency: 'USD', periodStart, periodEnd: null, beginningBalanceCents: beginning,
      endingBalanceCents: ending, pageCount: 1, filteredNoiseLines: 0,
    },
    transactions: rows,
    reconciliation: {
      beginningBalanceCents: 0, totalCreditsCents: 0, totalDebitsCents: 0, netChangeCents: 0,
      computedEndingBalanceCents: 0, statementEndingBalanceCents: 0, discrepancyCents: 0,
      hasStatementBalances: false, hasRunningBalance: false, reconciled: false, discrepancyRows: [],
      statusMessage: 'stale',
    },
    warnings: ['dropped by the merge'],
  };
}

const merge = (statements) => JSON.parse(engine.merge_statements_json(JSON.stringify(statements)));
const order = (result) => [...new Set(result.continuityChecks.flatMap((c) => [c.fromFile, c.toFile]))];
const gapWarning = 'Balance continuity gap detected between consecutive monthly statements.';
const missing = 'Statement beginning or ending balance missing \u2014 enter header balances to verify reconciliation.';

test('an empty list gives the fixed empty merge', () => {
  const result = merge([]);
  assert.deepEqual(Object.keys(result),
    ['merged', 'sourceCount', 'continuityChecks', 'duplicateHints', 'allContinuous']);
  assert.deepEqual(result.merged.metadata, {
    fileName: 'merged-empty.pdf', bankProfile: 'universal_adaptive', bankName: 'Merged Statements',
    accountLabel: 'Checking Account', accountLast4: '0000', currency: 'USD', periodStart: null, periodEnd: null,
    beginningBalanceCents: null, endingBalanceCents: null, pageCount: 0, filteredNoiseLines: 0,
  });
  assert.deepEqual(result.merged.transactions, []);
  assert.equal(result.merged.reconciliation.reconciled, false);
  assert.equal(result.merged.reconciliation.statusMessage, missing);
  assert.deepEqual(result.merged.warnings, ['No statements provided for merge.']);
  assert.equal(result.sourceCount, 0);
  assert.deepEqual(result.continuityChecks, []);
  assert.deepEqual(result.duplicateHints, []);
  assert.equal(result.allContinuous, true);
});

test('one statement: renumbered rows, recomputed FITIDs, filled source file, its warnings gone', () => {
  const result = merge([statement('jan.pdf', {
    periodStart: '2024-01-01', beginning: 1000, ending: 1500,
    rows: [row('2024-01-05', 500, 'Coffee #1'), row('2024-01-06', 0, 'Fee', { sourceFile: 'x.pdf', edited: true })],
  })]);
  assert.equal(result.sourceCount, 1);
  assert.deepEqual(result.continuityChecks, []);
  assert.equal(result.allContinuous, true);
  assert.equal(result.merged.metadata.fileName, 'merged-1files.pdf');
  assert.deepEqual(result.merged.warnings, []);
  const digest = createHash('sha256').update('2024-01-05|500|COFFEE 1|1').digest('hex');
  assert.deepEqual(result.merged.transactions.map((t) => [t.id, t.sourceFile, t.edited]), [
    ['tx-0001', 'jan.pdf', false],
    ['tx-0002', 'x.pdf', true],
  ]);
  assert.equal(result.merged.transactions[0].fitid, `QV${digest.slice(0, 20).toUpperCase()}`);
  assert.equal(result.merged.reconciliation.reconciled, true);
});

test('statements are ordered by period start, first row date, then file name; ties keep input order', () => {
  const cases = [
    [[statement('feb.pdf', { periodStart: '2024-02-01' }), statement('jan.pdf', { periodStart: '2024-01-01' })],
      ['jan.pdf', 'feb.pdf']],
    [[statement('feb.pdf', { periodStart: '2024-02-01' }),
      statement('dated-by-row.pdf', { rows: [row('2024-01-20', 1, 'a')] })],
      ['dated-by-row.pdf', 'feb.pdf']],
    [[statement('jan.pdf', { periodStart: '2024-01-01' }), statement('nothing.pdf')], ['nothing.pdf', 'jan.pdf']],
    [[statement('b.pdf', { periodStart: '2024-01-01' }), statement('a.pdf', { periodStart: '2024-01-01' })],
      ['a.pdf', 'b.pdf']],
    [[statement('\u00e9.pdf', { periodStart: '2024-01-01' }), statement('z.pdf', { periodStart: '2024-01-01' })],
      ['z.pdf', '\u00e9.pdf']],
  ];
  for (const [input, expected] of cases) assert.deepEqual(order(merge(input)), expected);

  const ties = merge([
    statement('same.pdf', { periodStart: '2024-01-01', rows: [row('2024-01-02', 1, 'first')] }),
    statement('same.pdf', { periodStart: '2024-01-01', rows: [row('2024-01-01', 2, 'second')] }),
  ]);
  assert.deepEqual(ties.merged.transactions.map((t) => t.description), ['first', 'second']);
});

test('continuity checks: equal hand-over, missing balances and gaps', () => {
  const cases = [
    [500000, 500000, { prevEndingCents: 500000, nextBeginningCents: 500000, gapCents: 0, continuous: true }],
    [500000, null, { prevEndingCents: 500000, nextBeginningCents: 0, gapCents: -500000, continuous: false }],
    [null, 0, { prevEndingCents: 0, nextBeginningCents: 0, gapCents: 0, continuous: false }],
    [500000, 504250, { prevEndingCents: 500000, nextBeginningCents: 504250, gapCents: 4250, continuous: false }],
  ];
  for (const [janEnding, febBeginning, check] of cases) {
    const result = merge([
      statement('feb.pdf', { periodStart: '2024-02-01', beginning: febBeginning, ending: 1 }),
      statement('jan.pdf', { periodStart: '2024-01-01', beginning: 2, ending: janEnding }),
    ]);
    assert.deepEqual(result.continuityChecks, [{ fromFile: 'jan.pdf', toFile: 'feb.pdf', ...check }]);
    assert.equal(result.allContinuous, check.continuous);
    assert.deepEqual(result.merged.warnings, check.continuous ? [] : [gapWarning]);
  }
});

test('merged metadata, rows in statement order and the reconciliation over all rows', () => {
  const result = merge([
    statement('feb.pdf', { periodStart: '2024-02-01', beginning: 150000, ending: 120000,
      rows: [row('2024-02-03', -30000, 'Rent')] }),
    statement('jan.pdf', { periodStart: '2024-01-01', beginning: 100000, ending: 150000,
      rows: [row('2024-01-09', 20000, 'B'), row('2024-01-02', 30000, 'A')] }),
  ]);
  assert.equal(result.merged.metadata.fileName, 'merged-2files.pdf');
  assert.equal(result.merged.metadata.periodStart, '2024-01-01');
  assert.equal(result.merged.metadata.beginningBalanceCents, 100000);
  assert.equal(result.merged.metadata.endingBalanceCents, 120000);
  assert.equal(result.merged.metadata.pageCount, 2);
  assert.deepEqual(result.merged.transactions.map((t) => [t.id, t.description, t.sourceFile]), [
    ['tx-0001', 'B', 'jan.pdf'], ['tx-0002', 'A', 'jan.pdf'], ['tx-0003', 'Rent', 'feb.pdf'],
  ]);
  assert.equal(result.merged.reconciliation.reconciled, true);
  assert.equal(result.allContinuous, true);
  assert.deepEqual(result.merged.warnings, []);
});

test('duplicate hints name rows from different files only', () => {
  const key = (date, amount, letters) =>
    createHash('sha256').update(`${date}|${amount}|${letters}`).digest('hex').slice(0, 16);
  const twoFiles = merge([
    statement('jan.pdf', { periodStart: '2024-01-01', ending: 5, rows: [row('2024-01-31', -1999, 'Netflix.com #42')] }),
    statement('feb.pdf', {
      periodStart: '2024-02-01', beginning: 5, rows: [row('2024-01-31', -1999, 'NETFLIX COM 42')],
    }),
  ]);
  assert.deepEqual(twoFiles.duplicateHints, [{
    hash: key('2024-01-31', -1999, 'NETFLIXCOM42'), transactionIds: ['tx-0001', 'tx-0002'], date: '2024-01-31',
    amountCents: -1999, description: 'Netflix.com #42',
  }]);
  assert.deepEqual(twoFiles.merged.warnings,
    ['1 potential overlapping duplicate transaction group(s) detected across files.']);

  const oneFile = merge([statement('jan.pdf', { rows: [row('2024-01-31', 1, 'x'), row('2024-01-31', 1, 'x')] })]);
  assert.deepEqual(oneFile.duplicateHints, []);

  const threeFiles = merge(['a.pdf', 'b.pdf', 'c.pdf'].map((name, i) =>
    statement(name, { periodStart: `2024-0${i + 1}-01`, rows: [row('2024-01-31', 700, 'Interest')] })));
  assert.deepEqual(threeFiles.duplicateHints.map((h) => h.transactionIds), [['tx-0001', 'tx-0002', 'tx-0003']]);
  assert.deepEqual(threeFiles.merged.warnings,
    [gapWarning, '1 potential overlapping duplicate transaction group(s) detected across files.']);

  const lateThenEarly = () => [row('2024-01-20', 1, 'Late'), row('2024-01-10', 2, 'Early')];
  const byDate = merge([
    statement('a.pdf', { periodStart: '2024-01-01', rows: lateThenEarly() }),
    statement('b.pdf', { periodStart: '2024-02-01', rows: lateThenEarly() }),
  ]);
  assert.deepEqual(byDate.duplicateHints.map((h) => [h.date, h.transactionIds]), [
    ['2024-01-10', ['tx-0002', 'tx-0004']], ['2024-01-20', ['tx-0001', 'tx-0003']],
  ]);
});

test('merge_statements_json reports what it cannot read', () => {
  const one = JSON.stringify(statement('jan.pdf'));
  const cases = [
    [one, 'Invalid StatementResult[] JSON: invalid type: map, expected a sequence at line 1 column 1'],
    ['[1]', 'Invalid StatementResult[] JSON: invalid type: integer `1`, expected struct StatementResult with '
      + '4 elements at line 1 column 2'],
    ['', 'Invalid StatementResult[] JSON: EOF while parsing a value at line 1 column 1'],
    [`[${one},]`, `Invalid StatementResult[] JSON: trailing comma at line 1 column ${one.length + 3}`],
  ];
  for (const [text, message] of cases) assert.throws(() => engine.merge_statements_json(text), { message });
});
