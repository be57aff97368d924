// Node tests of the in-page engine build: loads build/wasm/quorvel_engine.* and calls its entry points.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { engine } from './load_engine.mjs';

function transaction(index, amountCents, direction, extra = {}) {
  return {
    id: `tx-000${index}`, page: 1, lineIndex: 6 + index, date: `2024-01-0${index}`, rawDate: `01/0${index}`,
    payee: 'ACME', description: `ACME PAYMENT ${index} \u00b7 caf\u00e9 \ud83d\ude00`, section: 'Transactions',
    checkNumber: null, reference: null, amountCents, direction, runningBalanceCents: null,
    fitid: `QV0000000000000000000${index}`, sourceFile: null, edited: false, ...extra,
  };
}

// A statement as the page sends it after an edit: the second row was made a debit but still says credit,
// and the reconciliation still describes the statement before the edit.
function editedStatement() {
  return {
    metadata: {
      fileName: 'jan.pdf', bankProfile: 'chase', bankName: 'Chase Business / Banking',
      accountLabel: 'Checking Account', accountLast4: '4821', currency: 'USD', periodStart: '2024-01-01',
      periodEnd: '2024-01-31', beginningBalanceCents: 100000, endingBalanceCents: 125000, pageCount: 1,
      filteredNoiseLines: 0,
    },
    transactions: [transaction(1, 50000, 'debit'), transaction(2, -25000, 'credit', { edited: true, sourceFile: 'jan.pdf' })],
    reconciliation: {
      beginningBalanceCents: 1, totalCreditsCents: 2, totalDebitsCents: 3, netChangeCents: 4,
      computedEndingBalanceCents: 5, statementEndingBalanceCents: 6, discrepancyCents: 7, hasStatementBalances: false,
      hasRunningBalance: true, reconciled: false, discrepancyRows: [], statusMessage: 'stale',
    },
    warnings: ['kept as it is'],
  };
}

test('engine_version names the in-page build', () => {
  assert.equal(engine.engine_version(), 'statement-core/0.1.0 (in-page WebAssembly build)');
});

test('reconcile_statement_json fixes directions and recomputes the reconciliation', () => {
  const input = editedStatement();
  const output = JSON.parse(engine.reconcile_statement_json(JSON.stringify(input)));
  assert.deepEqual(output.transactions.map((t) => t.direction), ['credit', 'debit']);
  assert.deepEqual(output.reconciliation, {
    beginningBalanceCents: 100000, totalCreditsCents: 50000, totalDebitsCents: 25000, netChangeCents: 25000,
    computedEndingBalanceCents: 125000, statementEndingBalanceCents: 125000, discrepancyCents: 0,
    hasStatementBalances: true, hasRunningBalance: false, reconciled: true, discrepancyRows: [],
    statusMessage: 'RECONCILED \u00b7 $1,000.00 + $500.00 \u2212 $250.00 = $1,250.00 ($0.00 variance)',
  });
  // Everything else comes back as it was sent (FITIDs are computed afresh, so they are left out here).
  const strip = (statement) => ({
    ...statement,
    reconciliation: null,
    transactions: statement.transactions.map(({ direction, fitid, ...rest }) => rest),
  });
  assert.deepEqual(strip(output), strip(input));
  assert.equal(Object.keys(output.transactions[0]).join(), Object.keys(input.transactions[0]).join());
});

test('reconcile_statement_json reports unreadable statements with the reader position', () => {
  const statement = editedStatement();
  delete statement.warnings;
  const text = JSON.stringify(statement);
  assert.throws(() => engine.reconcile_statement_json(text), {
    // Columns count UTF-8 bytes, not UTF-16 code units.
    message: `Invalid StatementResult JSON: missing field \`warnings\` at line 1 column ${Buffer.byteLength(text)}`,
  });
  assert.throws(() => engine.reconcile_statement_json(''), {
    message: 'Invalid StatementResult JSON: EOF while parsing a value at line 1 column 1',
  });
  const badDirection = JSON.stringify(editedStatement()).replace('"direction":"debit"', '"direction":"Debit"');
  assert.throws(() => engine.reconcile_statement_json(badDirection), {
    message: /^Invalid StatementResult JSON: unknown variant `Debit`, expected `credit` or `debit` at line 1 column \d+$/,
  });
});

test('reconcile_statement_json keeps a large statement intact across memory growth', () => {
  const statement = editedStatement();
  statement.metadata.endingBalanceCents = 100000;
  statement.transactions = [];
  for (let i = 0; i < 20000; i += 1) statement.transactions.push(transaction(1, i % 2 === 0 ? 123 : -123, 'credit'));
  const output = JSON.parse(engine.reconcile_statement_json(JSON.stringify(statement)));
  assert.equal(output.transactions.length, 20000);
  assert.equal(output.reconciliation.totalCreditsCents, 10000 * 123);
  assert.equal(output.reconciliation.reconciled, true);
});

// The FITID of a row from its identity text, computed here with Node's own SHA-256.
function fitid(date, amountCents, cleanDescription, occurrence) {
  const digest = createHash('sha256').update(`${date}|${amountCents}|${cleanDescription}|${occurrence}`).digest('hex');
  return `QV${digest.slice(0, 20).toUpperCase()}`;
}

test('reconcile_statement_json recomputes FITIDs over the whole list and keeps ids and edited flags', () => {
  const input = editedStatement();
  // The second row becomes a twin of the first: the FITID counts it as the second occurrence.
  Object.assign(input.transactions[1], { amountCents: 50000, date: '2024-01-01', description: 'acme payment 1 x' });
  input.transactions[0].description = 'ACME PAYMENT 1 X';
  const output = JSON.parse(engine.reconcile_statement_json(JSON.stringify(input)));
  assert.deepEqual(output.transactions.map((t) => t.fitid), [
    fitid('2024-01-01', 50000, 'ACME PAYMENT 1 X', 1),
    fitid('2024-01-01', 50000, 'ACME PAYMENT 1 X', 2),
  ]);
  assert.deepEqual(output.transactions.map((t) => [t.id, t.edited, t.direction]), [
    ['tx-0001', false, 'credit'],
    ['tx-0002', true, 'credit'],
  ]);
});

test('parse_statement_spans parses spans under the given file name', () => {
  const line = (y, ...cells) => cells.map(([x, text]) => ({ page: 1, x, y, width: 8 * text.length, height: 10, text }));
  const spans = [
    ...line(40, [40, 'January 1, 2024 - January 31, 2024']),
    ...line(80, [40, 'Beginning Balance'], [400, '$1,000.00']),
    ...line(100, [40, 'Ending Balance'], [400, '$1,250.00']),
    ...line(140, [40, 'Date'], [110, 'Description'], [400, 'Amount']),
    ...line(160, [40, '01/05'], [110, 'Payroll deposit'], [400, '250.00']),
  ];
  spans[0].font = 'an unknown key is skipped';
  const statement = JSON.parse(engine.parse_statement_spans(JSON.stringify(spans), 'M\u00e4rz 2024.pdf'));
  assert.equal(statement.metadata.fileName, 'M\u00e4rz 2024.pdf');
  assert.equal(statement.metadata.pageCount, 1);
  assert.deepEqual(statement.transactions.map((t) => [t.date, t.amountCents, t.sourceFile]), [
    ['2024-01-05', 25000, 'M\u00e4rz 2024.pdf'],
  ]);
  assert.equal(statement.reconciliation.reconciled, true);

  const empty = JSON.parse(engine.parse_statement_spans('[]', ''));
  assert.equal(empty.metadata.fileName, '');
  assert.equal(empty.metadata.pageCount, 0);
  assert.deepEqual(empty.transactions, []);
  assert.equal(empty.warnings.length, 2);
});

test('parse_statement_spans reports unreadable spans with the reader position', () => {
  const cases = [
    ['{}', 'Invalid PageSpan JSON: invalid type: map, expected a sequence at line 1 column 1'],
    ['[{"page":-1,"x":0,"y":0,"width":1,"height":1,"text":"a"}]',
      'Invalid PageSpan JSON: invalid value: integer `-1`, expected u32 at line 1 column 11'],
    // Columns count UTF-8 bytes: the "\u00e9" before the error takes two (UTF-16 units would give 44).
    ['[{"text":"\u00e9","page":1,"x":0,"y":0,"width":1}]',
      'Invalid PageSpan JSON: missing field `height` at line 1 column 45'],
  ];
  for (const [text, message] of cases) {
    assert.throws(() => engine.parse_statement_spans(text, 'a.pdf'), (error) => {
      assert.ok(error instanceof Error);
      assert.equal(error.message, message);
      return true;
    });
  }
});

test('export_statement_text picks the writer by the identifier in any case, without trimming', () => {
  const statement = JSON.stringify(editedStatement());
  const cases = [
    ['qbo', 'jan.qbo', 'application/vnd.intu.qbo'],
    ['QBO', 'jan.qbo', 'application/vnd.intu.qbo'],
    ['iif', 'jan.iif', 'text/plain;charset=utf-8'],
    ['csv', 'jan.csv', 'text/csv;charset=utf-8'],
    ['Standard_CSV', 'jan.csv', 'text/csv;charset=utf-8'],
    ['xero', 'jan-xero.csv', 'text/csv;charset=utf-8'],
    ['xero_csv', 'jan-xero.csv', 'text/csv;charset=utf-8'],
  ];
  for (const [format, filename, mimeType] of cases) {
    const result = JSON.parse(engine.export_statement_text(statement, format));
    assert.deepEqual(Object.keys(result), ['content', 'filename', 'mimeType', 'exportedCount', 'totalCount']);
    assert.equal(result.filename, filename, format);
    assert.equal(result.mimeType, mimeType, format);
    assert.equal(result.exportedCount, 2);
    assert.equal(result.totalCount, 2);
  }
  assert.equal(engine.export_statement_text(statement, 'QBO'), engine.export_statement_text(statement, 'qbo'));

  const failures = [
    [statement, ' qbo', "Unsupported text export format ' qbo'"],
    [statement, 'XLSX', "Unsupported text export format 'xlsx'"],
    [statement, 'Qbo\u00c9', "Unsupported text export format 'qbo\u00c9'"],
    // The statement is read before the identifier is looked at.
    ['{', 'xlsx', 'Invalid StatementResult JSON: EOF while parsing an object at line 1 column 2'],
  ];
  for (const [text, format, message] of failures) {
    assert.throws(() => engine.export_statement_text(text, format), { message });
  }
});

test('export_statement_xlsx answers an object whose bytes are a list of byte values', () => {
  const result = engine.export_statement_xlsx(JSON.stringify(editedStatement()));
  assert.deepEqual(Object.keys(result), ['bytes', 'filename', 'mimeType', 'exportedCount', 'totalCount']);
  assert.ok(Array.isArray(result.bytes));
  assert.ok(result.bytes.every((b) => Number.isInteger(b) && b >= 0 && b <= 255));
  assert.deepEqual(result.bytes.slice(0, 4), [0x50, 0x4b, 0x03, 0x04]);
  assert.equal(result.filename, 'jan-audit.xlsx');
  assert.equal(result.mimeType, 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet');
  assert.equal(result.exportedCount, 2);
  assert.equal(result.totalCount, 2);
  assert.throws(() => engine.export_statement_xlsx('[]'), {
    message: 'Invalid StatementResult JSON: invalid length 0, expected struct StatementResult with 4 elements '
      + 'at line 1 column 2',
  });
});

test('entry points keep nothing between calls', () => {
  const statement = JSON.stringify(editedStatement());
  const first = engine.reconcile_statement_json(statement);
  assert.throws(() => engine.reconcile_statement_json('{'));
  engine.merge_statements_json(`[${statement},${statement}]`);
  assert.equal(engine.reconcile_statement_json(statement), first);
});

test('the re-check session answers the changed rows of a kept statement as a whole re-check would', () => {
  const statement = editedStatement();
  const opened = engine.recheck_session_open(JSON.stringify(statement));
  assert.equal(opened, engine.reconcile_statement_json(JSON.stringify(statement)));
  const kept = JSON.parse(opened);
  const second = { ...kept.transactions[1], amountCents: 25000, edited: true };
  const metadata = { ...kept.metadata, endingBalanceCents: 175000 };
  const answer = JSON.parse(engine.recheck_session_update(JSON.stringify({ metadata, rows: [{ index: 1, transaction: second }] })));
  assert.deepEqual(answer.rows.map((row) => row.index), [1]);
  const built = { ...kept, metadata: answer.metadata, reconciliation: answer.reconciliation, transactions: [kept.transactions[0], answer.rows[0].transaction] };
  const whole = JSON.parse(engine.reconcile_statement_json(JSON.stringify({ ...kept, metadata, transactions: [kept.transactions[0], second] })));
  assert.deepEqual(built, whole);
  assert.equal(whole.transactions[1].direction, 'credit');
  assert.equal(whole.reconciliation.reconciled, true);

  // Unreadable changes leave the kept statement as it was; an unreadable statement closes the session.
  assert.throws(() => engine.recheck_session_update('{"rows":[{"index":2,"transaction":{}}]}'), /missing field `id`/);
  assert.throws(() => engine.recheck_session_update('{"rows":[{"index":9,"transaction":' + JSON.stringify(second) + '}]}'), {
    message: 'Invalid statement changes: row 9 is beyond the 2 rows kept',
  });
  assert.deepEqual(JSON.parse(engine.recheck_session_update('{"rows":[]}')).reconciliation, answer.reconciliation);
  assert.throws(() => engine.recheck_session_open('{'), /Invalid StatementResult JSON/);
  assert.throws(() => engine.recheck_session_update('{"rows":[]}'), { message: 'No statement is kept for corrections' });
});
