// Node tests of the in-page engine build: loads build/wasm/quorvel_engine.* and calls its entry points.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { callEngineText } from '../engine_call.mjs';

const root = fileURLToPath(new URL('../../../', import.meta.url));
const { default: createModule } = await import(`${root}build/wasm/quorvel_engine.mjs`);
const engine = await createModule({ wasmBinary: readFileSync(`${root}build/wasm/quorvel_engine.wasm`) });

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
  assert.match(callEngineText(engine, 'engine_version'), /^statement-core\/0\.1\.0 \(.+\)$/);
});

test('reconcile_statement_json fixes directions and recomputes the reconciliation', () => {
  const input = editedStatement();
  const output = JSON.parse(callEngineText(engine, 'reconcile_statement_json', JSON.stringify(input)));
  assert.deepEqual(output.transactions.map((t) => t.direction), ['credit', 'debit']);
  assert.deepEqual(output.reconciliation, {
    beginningBalanceCents: 100000, totalCreditsCents: 50000, totalDebitsCents: 25000, netChangeCents: 25000,
    computedEndingBalanceCents: 125000, statementEndingBalanceCents: 125000, discrepancyCents: 0,
    hasStatementBalances: true, hasRunningBalance: false, reconciled: true, discrepancyRows: [],
    statusMessage: 'RECONCILED \u00b7 $1,000.00 + $500.00 \u2212 $250.00 = $1,250.00 ($0.00 variance)',
  });
  // Everything else comes back as it was sent (the row ids' FITIDs may be recomputed, so they are left out).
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
  assert.throws(() => callEngineText(engine, 'reconcile_statement_json', text), {
    // Columns count UTF-8 bytes, not UTF-16 code units.
    message: `Invalid StatementResult JSON: missing field \`warnings\` at line 1 column ${Buffer.byteLength(text)}`,
  });
  assert.throws(() => callEngineText(engine, 'reconcile_statement_json', ''), {
    message: 'Invalid StatementResult JSON: EOF while parsing a value at line 1 column 1',
  });
  const badDirection = JSON.stringify(editedStatement()).replace('"direction":"debit"', '"direction":"Debit"');
  assert.throws(() => callEngineText(engine, 'reconcile_statement_json', badDirection), {
    message: /^Invalid StatementResult JSON: unknown variant `Debit`, expected `credit` or `debit` at line 1 column \d+$/,
  });
});

test('reconcile_statement_json keeps a large statement intact across memory growth', () => {
  const statement = editedStatement();
  statement.metadata.endingBalanceCents = 100000;
  statement.transactions = [];
  for (let i = 0; i < 20000; i += 1) statement.transactions.push(transaction(1, i % 2 === 0 ? 123 : -123, 'credit'));
  const output = JSON.parse(callEngineText(engine, 'reconcile_statement_json', JSON.stringify(statement)));
  assert.equal(output.transactions.length, 20000);
  assert.equal(output.reconciliation.totalCreditsCents, 10000 * 123);
  assert.equal(output.reconciliation.reconciled, true);
});
