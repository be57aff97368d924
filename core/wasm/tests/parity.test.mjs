// The in-page engine against the native build: the same statement gives the same bytes in all five formats, and
// the same spans give the same statement JSON. The native side writes its files into $QUORVEL_PARITY_DIR
// (scripts/test.d/wasm.sh runs the native writers first).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { engine } from './load_engine.mjs';

const directory = process.env.QUORVEL_PARITY_DIR;
const skip = directory ? false : 'QUORVEL_PARITY_DIR is not set';
const files = directory ? readdirSync(directory) : [];
const read = (name) => readFileSync(`${directory}/${name}`);
const stems = (suffix) => files.filter((f) => f.endsWith(suffix)).map((f) => f.slice(0, -suffix.length));
const textFormats = { qbo: 'qbo', iif: 'iif', csv: 'csv', xero: 'xero' };

test('the native writers and the in-page engine write the same bytes', { skip }, () => {
  const statements = stems('.statement.json');
  assert.ok(statements.length > 0, 'the native side wrote no statements');
  for (const stem of statements) {
    const json = read(`${stem}.statement.json`).toString('utf8');
    for (const [suffix, format] of Object.entries(textFormats)) {
      const { content } = JSON.parse(engine.export_statement_text(json, format));
      assert.ok(Buffer.from(content, 'utf8').equals(read(`${stem}.${suffix}`)), `${stem}: ${format} differs`);
    }
    const { bytes } = engine.export_statement_xlsx(json);
    assert.ok(Buffer.from(bytes).equals(read(`${stem}.xlsx`)), `${stem}: xlsx differs`);
  }
});

test('the native engine and the in-page engine re-check a statement, whole and by its changed rows, alike', { skip }, () => {
  const statements = stems('.rechecked.json');
  assert.ok(statements.length > 0, 'the native side wrote no re-checked statements');
  for (const stem of statements) {
    const json = read(`${stem}.statement.json`).toString('utf8');
    const rechecked = read(`${stem}.rechecked.json`).toString('utf8');
    assert.equal(engine.reconcile_statement_json(json), rechecked, `${stem}: whole re-check differs`);
    assert.equal(engine.recheck_session_open(json), rechecked, `${stem}: re-check that keeps the statement differs`);
    const corrected = engine.recheck_session_update(read(`${stem}.changes.json`).toString('utf8'));
    assert.equal(corrected, read(`${stem}.corrected.json`).toString('utf8'), `${stem}: re-check of changed rows differs`);
  }
});

test('the native pipeline and the in-page engine parse spans into the same statement', { skip }, () => {
  const spanLists = stems('.spans.json');
  assert.ok(spanLists.length > 0, 'the native side wrote no span lists');
  for (const stem of spanLists) {
    const parsed = engine.parse_statement_spans(read(`${stem}.spans.json`).toString('utf8'), `${stem}.pdf`);
    assert.equal(parsed, read(`${stem}.parsed.json`).toString('utf8'), stem);
    // Read for the page, the statement is also kept for its corrections: an empty correction answers from it.
    const kept = engine.recheck_session_parse(read(`${stem}.spans.json`).toString('utf8'), `${stem}.pdf`);
    assert.equal(kept, parsed, stem);
    const unchanged = JSON.parse(engine.recheck_session_update('{"metadata":null,"rows":[]}'));
    assert.deepEqual(unchanged, { metadata: JSON.parse(parsed).metadata, rows: [], reconciliation: JSON.parse(parsed).reconciliation }, stem);
  }
});

test('the two monthly samples merge with a continuous balance', { skip }, () => {
  const months = ['sample-month-01', 'sample-month-02'];
  if (!months.every((stem) => files.includes(`${stem}.parsed.json`))) return;
  const statements = months.reverse().map((stem) => read(`${stem}.parsed.json`).toString('utf8'));
  const result = JSON.parse(engine.merge_statements_json(`[${statements.join(',')}]`));
  assert.deepEqual(result.continuityChecks.map((c) => [c.fromFile, c.toFile, c.gapCents, c.continuous]), [
    ['sample-month-01.pdf', 'sample-month-02.pdf', 0, true],
  ]);
  assert.equal(result.allContinuous, true);
  assert.equal(result.merged.metadata.fileName, 'merged-2files.pdf');
  const rows = statements.reduce((count, text) => count + JSON.parse(text).transactions.length, 0);
  assert.equal(result.merged.transactions.length, rows);
  assert.equal(result.merged.reconciliation.reconciled, true);
});
