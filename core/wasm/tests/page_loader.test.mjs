// Node tests of the page's engine loader (apps/web/src/engine/quorvelEngine.js): one load, network fallbacks,
// and wrappers that take and give page values.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { engine as rawEngine, root, wasmPath } from './load_engine.mjs';

const loaderUrl = new URL(`file://${root}apps/web/src/engine/quorvelEngine.js`);
const wasmBytes = readFileSync(wasmPath);
// A fresh copy of the loader module, with its own once-per-page state.
let copies = 0;
const freshLoader = () => import(`${loaderUrl.href}?copy=${(copies += 1)}`);

function fakeFetch(answer) {
  const calls = [];
  const fetch = async (url) => {
    calls.push(String(url));
    return answer();
  };
  return { fetch, calls };
}
const served = (contentType, bytes = wasmBytes, status = 200) => () =>
  new Response(bytes, { status, headers: { 'content-type': contentType } });

const statement = {
  metadata: {
    fileName: 'jan.pdf', bankProfile: 'mercury', bankName: 'Mercury', accountLabel: 'Checking Account',
    accountLast4: '4821', currency: 'USD', periodStart: '2024-01-01', periodEnd: '2024-01-31',
    beginningBalanceCents: 1000, endingBalanceCents: 400, pageCount: 1, filteredNoiseLines: 0,
  },
  transactions: [{
    id: 'tx-0001', page: 1, lineIndex: 7, date: '2024-01-04', rawDate: '01/04', payee: 'Rent', description: 'Rent',
    section: 'Transactions', checkNumber: null, reference: null, amountCents: -600, direction: 'credit',
    runningBalanceCents: null, fitid: 'QVSTALE', sourceFile: 'jan.pdf', edited: true,
  }],
  reconciliation: {
    beginningBalanceCents: 0, totalCreditsCents: 0, totalDebitsCents: 0, netChangeCents: 0,
    computedEndingBalanceCents: 0, statementEndingBalanceCents: 0, discrepancyCents: 0, hasStatementBalances: false,
    hasRunningBalance: false, reconciled: false, discrepancyRows: [], statusMessage: 'stale',
  },
  warnings: [],
};

test('the wrappers take page records and give decoded results', async () => {
  const { instantiateQuorvelEngine } = await freshLoader();
  const engine = await instantiateQuorvelEngine({ wasmBinary: wasmBytes });
  assert.equal(engine.version, 'statement-core/0.1.0 (in-page WebAssembly build)');

  const rechecked = engine.reconcileStatement(statement);
  assert.equal(rechecked.transactions[0].direction, 'debit');
  assert.equal(rechecked.reconciliation.reconciled, true);
  assert.deepEqual(rechecked, JSON.parse(rawEngine.reconcile_statement_json(JSON.stringify(statement))));

  const parsed = engine.parseStatementSpans([], 'empty.pdf');
  assert.equal(parsed.metadata.fileName, 'empty.pdf');

  const merged = engine.mergeStatements([statement, statement]);
  assert.equal(merged.sourceCount, 2);
  assert.equal(merged.merged.transactions.length, 2);

  const qbo = engine.exportStatementText(statement, 'QBO');
  assert.equal(qbo.filename, 'jan.qbo');
  assert.equal(qbo.content, JSON.parse(rawEngine.export_statement_text(JSON.stringify(statement), 'qbo')).content);

  const workbook = engine.exportStatementXlsx(statement);
  assert.ok(workbook.bytes instanceof Uint8Array);
  assert.deepEqual([...workbook.bytes], rawEngine.export_statement_xlsx(JSON.stringify(statement)).bytes);
  assert.equal(workbook.filename, 'jan-audit.xlsx');

  for (const call of [() => engine.mergeStatements([1]), () => engine.exportStatementText(statement, 'xlsx'),
    () => engine.reconcileStatement({ ...statement, warnings: undefined })]) {
    assert.throws(call, (error) =>
      error instanceof Error && /^(Invalid StatementResult|Unsupported)/.test(error.message));
  }
  assert.throws(() => engine.reconcileStatement({ ...statement, warnings: undefined }), {
    message: /^Invalid StatementResult JSON: missing field `warnings` at line 1 column \d+$/,
  });
});

test('the module is fetched and compiled from the network, with or without the wasm media type', async () => {
  const { instantiateQuorvelEngine } = await freshLoader();
  for (const contentType of ['application/wasm', 'application/octet-stream']) {
    const { fetch, calls } = fakeFetch(served(contentType));
    const engine = await instantiateQuorvelEngine({ fetch, wasmUrl: 'https://page.test/assets/engine.wasm' });
    assert.equal(engine.version, 'statement-core/0.1.0 (in-page WebAssembly build)', contentType);
    assert.equal(engine.reconcileStatement(statement).reconciliation.reconciled, true);
    assert.deepEqual(calls, ['https://page.test/assets/engine.wasm'], 'one fetch, also for the fallback');
  }
});

test('a failed fetch or a broken module rejects the load instead of leaving it pending', async () => {
  const { instantiateQuorvelEngine } = await freshLoader();
  await assert.rejects(instantiateQuorvelEngine({ fetch: fakeFetch(served('application/wasm', 'gone', 404)).fetch }), {
    message: 'Failed to fetch the engine module: HTTP 404',
  });
  await assert.rejects(instantiateQuorvelEngine({ fetch: fakeFetch(served('application/wasm', 'not wasm')).fetch }),
    WebAssembly.CompileError);
  await assert.rejects(instantiateQuorvelEngine({ fetch: fakeFetch(served('text/html', 'not wasm')).fetch }),
    WebAssembly.CompileError);
});

test('the page loads the engine once; a failed load is not tried again', async () => {
  const ok = await freshLoader();
  const good = fakeFetch(served('application/wasm'));
  const first = ok.loadQuorvelEngine({ fetch: good.fetch });
  assert.equal(ok.loadQuorvelEngine({ fetch: good.fetch }), first);
  assert.equal(await first, await ok.loadQuorvelEngine());
  assert.equal(good.calls.length, 1);

  const failing = await freshLoader();
  const bad = fakeFetch(served('application/wasm', 'gone', 503));
  await assert.rejects(failing.loadQuorvelEngine({ fetch: bad.fetch }));
  await assert.rejects(failing.loadQuorvelEngine({ fetch: good.fetch }));
  assert.equal(bad.calls.length, 1);
});
