// The re-check after a correction, sent as the changed rows only, against the same statement sent whole: after
// every one of many random corrections both give the same statement, and the same error where one fails.
import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, test } from 'vitest';
import createModule from '../../src/engine/generated/quorvel_engine.mjs';
import { wrapEngineModule } from '../../src/engine/quorvelEngine.js';
import { applyRowCorrection, flipRowDirection, setHeaderBalance } from '../../src/statement/corrections.js';
import { FigureBeyondPageError } from '../../src/statement/exactFigures.js';
import { row, statement } from './statementFixture.js';

let engine;
let reference;
// How often the engine was asked for the whole statement and for the changed rows only.
const calls = { recheck_session_open: 0, recheck_session_parse: 0, recheck_session_update: 0 };

beforeAll(async () => {
  const wasmBinary = readFileSync(new URL('../../src/engine/generated/quorvel_engine.wasm', import.meta.url));
  const counted = new Proxy(await createModule({ wasmBinary }), {
    get(module, key) {
      if (key in calls) calls[key] += 1;
      return module[key];
    },
  });
  engine = wrapEngineModule(counted);
  // Handed a fresh copy each time, this one never knows the statement and always sends it whole.
  reference = wrapEngineModule(await createModule({ wasmBinary }));
});

// A small fixed-seed generator, so a failure repeats.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const below = (count) => Math.floor(next() * count);
  return { below, pick: (list) => list[below(list.length)] };
}

// Few dates, amounts and descriptions, several of which clean to the same text: most rows have twins, so a
// correction moves the occurrence numbers, and with them the FITIDs, of rows it does not touch.
const DATES = ['2024-01-05', '2024-01-06', '2024-01-07'];
const AMOUNTS = [-450, 450, 0, -12345, 99999];
const DESCRIPTIONS = ['Coffee #1', 'COFFEE 1', 'coffee 1', ' Rent ', 'Café', 'AMZN*MKTP  US', '!!!'];

function randomCorrection(random) {
  return { date: random.pick(DATES), description: random.pick(DESCRIPTIONS), amountCents: random.pick(AMOUNTS) };
}

function longStatement(random, count) {
  const rows = [];
  for (let index = 1; index <= count; index += 1) {
    const { date, description, amountCents } = randomCorrection(random);
    const balance = random.below(3) === 0 ? 100000 + random.below(5000) : null;
    rows.push({ ...row(index, amountCents, balance), id: `tx-${String(index).padStart(4, '0')}`, date, description });
  }
  return statement(100000, 101000, rows);
}

const withRows = (state, change) => ({ ...state, transactions: change(state.transactions.slice()) });

// Each step turns the page's statement into the next one, as the page would or as only a stranger could.
const STEPS = [
  ['a row corrected', (state, random) => applyRowCorrection(state, random.below(state.transactions.length), randomCorrection(random))],
  ['a direction switched', (state, random) => flipRowDirection(state, random.below(state.transactions.length))],
  ['a header balance set', (state, random) => setHeaderBalance(state, random.pick(['beginning', 'ending']), random.pick([null, 0, 100000, 101000 + random.below(900)]))],
  ['two rows corrected at once', (state, random) => {
    const once = applyRowCorrection(state, random.below(state.transactions.length), randomCorrection(random));
    return applyRowCorrection(once, random.below(state.transactions.length), randomCorrection(random));
  }],
  ['two rows exchanged', (state, random) => withRows(state, (rows) => {
    const [a, b] = [random.below(rows.length), random.below(rows.length)];
    [rows[a], rows[b]] = [rows[b], rows[a]];
    return rows;
  })],
  ['the same statement again', (state) => state],
  ['the metadata copied', (state) => ({ ...state, metadata: { ...state.metadata } })],
  ['a row added', (state, random) => withRows(state, (rows) => [...rows, { ...rows[0], id: 'tx-9999', description: random.pick(DESCRIPTIONS) }])],
  ['the last row removed', (state) => withRows(state, (rows) => rows.slice(0, -1))],
  ['a copy of the statement', (state) => structuredClone(state)],
];

// The answer, or the error, of a re-check.
function outcome(recheck, statementToCheck) {
  try {
    return { statement: recheck(statementToCheck) };
  } catch (error) {
    return { error: { name: error.name, message: error.message } };
  }
}

function expectSameOutcome(changed) {
  const partial = outcome(engine.reconcileStatement, changed);
  const whole = outcome(reference.reconcileStatement, structuredClone(changed));
  // The same text, key order included, and the same values.
  expect(JSON.stringify(partial)).toBe(JSON.stringify(whole));
  expect(partial).toEqual(whole);
  return partial;
}

describe('a re-check of the changed rows only', () => {
  test('gives the statement a re-check of the whole statement gives, after every one of many random corrections', () => {
    const random = generator(20240105);
    let state = engine.reconcileStatement(longStatement(random, 400));
    const updatesBefore = calls.recheck_session_update;
    let shiftedFitids = 0;
    const taken = new Map();
    for (let step = 0; step < 600; step += 1) {
      // Mostly what the page does; now and then something only a stranger would hand over.
      const [name, change] = step % 5 === 4 ? random.pick(STEPS) : random.pick(STEPS.slice(0, 3));
      taken.set(name, (taken.get(name) ?? 0) + 1);
      const changed = change(state, random);
      const { statement: checked } = expectSameOutcome(changed);
      checked.transactions.forEach((transaction, index) => {
        const before = changed.transactions[index];
        if (transaction !== before && before === state.transactions[index] && transaction.fitid !== before.fitid) {
          shiftedFitids += 1;
        }
      });
      state = checked;
    }
    expect([...taken.keys()].sort()).toEqual(STEPS.map(([name]) => name).sort());
    // Most corrections went the short way, and some of them moved the FITIDs of rows they did not touch.
    expect(calls.recheck_session_update - updatesBefore).toBeGreaterThan(500);
    expect(shiftedFitids).toBeGreaterThan(0);
  });

  test('three twins: correcting the first gives the other two the FITIDs of the first two occurrences', () => {
    const twins = [1, 2, 3].map((index) => ({ ...row(index, -450, null), date: '2024-01-05', description: 'Coffee #1' }));
    const opened = engine.reconcileStatement(statement(100000, 98650, twins));
    const corrected = expectSameOutcome(applyRowCorrection(opened, 0, { date: '2024-01-05', description: 'Tea', amountCents: -450 })).statement;
    expect(corrected.transactions.slice(1).map((t) => t.fitid)).toEqual(opened.transactions.slice(0, 2).map((t) => t.fitid));
    expect(corrected.transactions[0].fitid).not.toBe(opened.transactions[0].fitid);
    // Untouched rows stay the very records the page held; the new ones are the engine's.
    const flipped = expectSameOutcome(flipRowDirection(corrected, 0)).statement;
    expect(flipped.transactions[1]).toBe(corrected.transactions[1]);
    expect(flipped.transactions[0].direction).toBe('credit');
  });

  test('the first correction after a statement is read from spans already goes the short way', () => {
    const spans = JSON.parse(readFileSync(new URL('../fixtures/scanned-chase-image.ocr-spans.json', import.meta.url)));
    const opened = engine.parseStatementSpans(spans, 'scanned-chase-image.pdf');
    expect(opened).toEqual(reference.parseStatementSpans(spans, 'scanned-chase-image.pdf'));
    expect(opened.transactions.length).toBe(10);
    const [wholeBefore, updatesBefore] = [calls.recheck_session_open, calls.recheck_session_update];
    const flipped = expectSameOutcome(flipRowDirection(opened, 3)).statement;
    expectSameOutcome(applyRowCorrection(flipped, 7, { date: '2024-01-05', description: 'Tea', amountCents: -450 }));
    expect([calls.recheck_session_open - wholeBefore, calls.recheck_session_update - updatesBefore]).toEqual([0, 2]);
  });

  // Two credits of the largest amount the page holds make a credit total beyond it.
  const huge = { date: '2024-01-05', description: 'Huge', amountCents: Number.MAX_SAFE_INTEGER };
  test.each([
    ['a figure beyond what the page holds', (state) => applyRowCorrection(applyRowCorrection(state, 0, huge), 1, huge), FigureBeyondPageError.name],
    ['an amount that is not whole cents', (state) => withRows(state, (rows) => {
      rows[1] = { ...rows[1], amountCents: 1.5 };
      return rows;
    }), 'Error'],
    ['a row that is not a record', (state) => withRows(state, (rows) => {
      rows[2] = 'tx-0003';
      return rows;
    }), 'Error'],
    ['metadata taken away', (state) => ({ ...state, metadata: null }), 'Error'],
  ])('fails with the same error as the whole statement on %s, and the next correction still checks', (name, spoil, errorName) => {
    const random = generator(7);
    const opened = engine.reconcileStatement(longStatement(random, 30));
    const { error } = expectSameOutcome(spoil(opened));
    expect(error.name).toBe(errorName);
    // The page keeps the statement it had and goes on correcting it.
    expectSameOutcome(applyRowCorrection(opened, 4, randomCorrection(random)));
    expectSameOutcome(flipRowDirection(opened, 5));
  });
});
