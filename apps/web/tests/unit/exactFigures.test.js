// Figures the page cannot hold to the cent (beyond ±(2^53 − 1) cents): refused where an engine answers them,
// so that neither a correction nor an open shows a rounded amount.
import { readFileSync } from 'node:fs';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { beforeAll, describe, expect, it } from 'vitest';
import { spanFromTextItem } from '../../src/pdf/spanGeometry.js';
import { FigureBeyondPageError, decodeExactAnswer, holdsInexactFigure } from '../../src/statement/exactFigures.js';
import { recheckedPatch, setHeaderBalance } from '../../src/statement/corrections.js';
import { formatCents, parseCentsInput } from '../../src/pageText.js';
import { applyPagePatch, initialPageState } from '../../src/pageState.js';
import { createStatementOpener } from '../../src/statementOpener.js';
import { row, startEngine, statement } from './statementFixture.js';

const LARGEST = Number.MAX_SAFE_INTEGER; // 9,007,199,254,740,991 cents
const CHANGE_REFUSED =
  'This change was not made: it would take an amount of the statement beyond \u00b1$90,071,992,547,409.91, ' +
  'the largest this page can show to the cent.';
const READ_REFUSED =
  'This PDF could not be read. It holds an amount beyond \u00b1$90,071,992,547,409.91, the largest this page can ' +
  'show to the cent.';

describe('holdsInexactFigure', () => {
  it.each([
    ['the largest exact count', { cents: LARGEST }, false],
    ['its negative', [{ cents: -LARGEST }], false],
    ['a figure decoded from 2^53 + 1', { a: { b: [1, JSON.parse('9007199254740993')] } }, true],
    ['a negative one deep in a list', { rows: [{ runningBalanceCents: null }, { runningBalanceCents: -(2 ** 53) }] }, true],
    ['texts of any length', { fitid: '90071992547409930000', amount: '1e400' }, false],
    ['small fractions', { durationMs: 0.5 }, false],
  ])('%s: %s', (_, value, inexact) => {
    expect(holdsInexactFigure(value)).toBe(inexact);
  });
});

// The spans of every page of a sample statement, as the page reads them.
async function sampleSpans(name) {
  const data = new Uint8Array(readFileSync(new URL(`../../public/samples/${name}`, import.meta.url)));
  const loading = getDocument({ data, isEvalSupported: false, useSystemFonts: true, verbosity: 0 });
  try {
    const document = await loading.promise;
    const spans = [];
    for (let number = 1; number <= document.numPages; number += 1) {
      const page = await document.getPage(number);
      for (const item of (await page.getTextContent()).items) {
        const span = spanFromTextItem(item, page.view, number);
        if (span !== null) spans.push(span);
      }
    }
    return spans;
  } finally {
    await loading.destroy();
  }
}

// Reading a PDF and starting the engine may take minutes on a busy machine.
const ENGINE_LIMIT_MS = 5 * 60_000;

describe('a statement the in-page engine reads with such a figure', () => {
  it('is refused as a whole, where the printed beginning balance takes the computed ending past it', async () => {
    const engine = await startEngine();
    const spans = await sampleSpans('chase-business-3p.pdf');
    expect(engine.parseStatementSpans(spans, 'chase.pdf').transactions).toHaveLength(44);
    const huge = spans.map((span) => (span.text === '$42,500.00' ? { ...span, text: '$90,071,992,547,409.91' } : span));
    expect(huge).not.toEqual(spans);
    expect(() => engine.parseStatementSpans(huge, 'chase.pdf')).toThrow(FigureBeyondPageError);
  }, ENGINE_LIMIT_MS);
});

describe('decodeExactAnswer', () => {
  it.each([
    ['a figure of 16 digits within reach', '{"cents":9007199254740991}', { cents: LARGEST }],
    ['16 digits in a text only', '{"memo":"card 4111111111111111","cents":5}', { memo: 'card 4111111111111111', cents: 5 }],
    ['a number-like text', '{"memo":"ref:12345678901234567","cents":5}', { memo: 'ref:12345678901234567', cents: 5 }],
    ['short figures', '[1,-2,3.5]', [1, -2, 3.5]],
  ])('decodes %s', (_, text, value) => {
    expect(decodeExactAnswer(text)).toEqual(value);
  });

  it.each(['{"cents":9007199254740992}', '{"rows":[{"cents":-90071992547409910}]}', '[12345678901234567]', '[1,-12345678901234567]'])(
    'refuses %s',
    (text) => {
      expect(() => decodeExactAnswer(text)).toThrow(FigureBeyondPageError);
    },
  );
});

describe('a header balance the page cannot hold with the credits added', () => {
  let engine;
  beforeAll(async () => {
    engine = await startEngine();
  }, ENGINE_LIMIT_MS);
  const page = (opened) => ({ ...initialPageState({}), engineReady: true, activeStatement: opened });

  it('is refused with its reason and the statement stays as it was', () => {
    const opened = engine.reconcileStatement(statement(100000, 150000, [row(1, 50000, 150000)]));
    const typed = parseCentsInput('90071992547409.91');
    expect(typed).toBe(LARGEST);
    const change = (current) => setHeaderBalance(current, 'beginning', typed);
    expect(() => engine.reconcileStatement(change(opened))).toThrow(FigureBeyondPageError);
    expect(recheckedPatch(page(opened), engine, change)).toEqual({ errorText: CHANGE_REFUSED });
  });

  it('is kept, to the cent, when the computed ending stays within reach', () => {
    const opened = engine.reconcileStatement(statement(100000, 150000, [row(1, 50000, 150000)]));
    const patch = recheckedPatch(page(opened), engine, (current) => setHeaderBalance(current, 'beginning', LARGEST - 50000));
    expect(formatCents(patch.activeStatement.reconciliation.computedEndingBalanceCents)).toBe('$90,071,992,547,409.91');
  });
});

describe('a parse answer of the desktop program with such a figure', () => {
  it('is shown as a failure to read, and the open statement stays', async () => {
    const earlier = { metadata: { fileName: 'earlier.pdf' }, transactions: [], reconciliation: {} };
    let state = { ...initialPageState({}), engineReady: true, runtimeInfo: { os: 'linux' }, activeStatement: earlier };
    const huge = { metadata: { fileName: 'huge.pdf' }, transactions: [{ amountCents: 2 ** 53 }], reconciliation: {} };
    const opener = createStatementOpener({
      pageState: () => state,
      update: (patch) => {
        state = applyPagePatch(state, patch);
      },
      engine: () => null,
      extractSpans: async () => [{ page: 1, x: 1, y: 1, width: 1, height: 1, text: 'x' }],
      invoke: async () => ({ statement: huge, usedOcr: false, durationMs: 3 }),
      fetchFile: async () => ({ ok: false, status: 500 }),
      now: () => 0,
    });
    await opener.openStatementFiles([{ name: 'huge.pdf', bytes: new ArrayBuffer(4) }]);
    expect([state.errorText, state.activeStatement]).toEqual([READ_REFUSED, earlier]);
  });
});
