// Spans from the PDF library's text items: where each item stands, its size, and which items are skipped.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, describe, expect, it } from 'vitest';
import { getDocument } from 'pdfjs-dist/legacy/build/pdf.mjs';
import { roundHundredths, spanFromTextItem } from '../../src/pdf/spanGeometry.js';

const LETTER_BOX = [0, 0, 612, 792]; // a Letter page box at (0, 0)

const item = (fields) => ({ str: 'ABCD', dir: 'ltr', width: 40, height: 9, transform: [9, 0, 0, 9, 72, 700], ...fields });

describe('spanFromTextItem', () => {
  it.each([
    ['origin from the top-left: y = page height − f', item({}), { x: 72, y: 92, width: 40, height: 9 }],
    ['height 0 takes d, made positive', item({ height: 0, transform: [12, 0, 0, -12, 10, 20] }), { x: 10, y: 772, width: 40, height: 12 }],
    ['no width: UTF-16 length × height × 0.5', item({ width: 0, height: 12 }), { x: 72, y: 92, width: 24, height: 12 }],
    ['neither height nor d: 10', item({ height: 0, width: undefined, transform: [0, 0, 0, 0, 5, 5] }), { x: 5, y: 787, width: 20, height: 10 }],
    ['a negative width becomes 0', item({ width: -3.5 }), { x: 72, y: 92, width: 0, height: 9 }],
    ['a negative height is made positive', item({ height: -7 }), { x: 72, y: 92, width: 40, height: 7 }],
    ['positions that are not numbers count as 0', item({ transform: [9, 0, 0, 9, 'x', null] }), { x: 0, y: 792, width: 40, height: 9 }],
    ['hundredths, halves upward', item({ width: 10.125, height: 8.994999, transform: [1, 0, 0, 1, 0.005, 691.875] }), { x: 0.01, y: 100.13, width: 10.13, height: 8.99 }],
  ])('%s', (_, given, expected) => {
    expect(spanFromTextItem(given, LETTER_BOX, 3)).toEqual({ page: 3, text: given.str, ...expected });
  });

  it('keeps the text exactly as given, blanks included', () => {
    expect(spanFromTextItem(item({ str: '  $1,234.50 ' }), LETTER_BOX, 1).text).toBe('  $1,234.50 ');
  });

  it.each([
    ['a marked-content marker', { type: 'beginMarkedContent', id: 'mc0' }],
    ['an empty text', item({ str: '' })],
    ['white space only', item({ str: ' \t\u00a0 ' })],
  ])('skips %s', (_, given) => {
    expect(spanFromTextItem(given, LETTER_BOX, 1)).toBe(null);
  });

  it('measures from the top-left corner of a page box that does not start at (0, 0)', () => {
    const shifted = spanFromTextItem(item({ transform: [9, 0, 0, 9, 72, 800] }), [0, 100, 612, 892], 1);
    expect([shifted.x, shifted.y]).toEqual([72, 92]);
    const leftEdge = spanFromTextItem(item({ transform: [9, 0, 0, 9, 90, 700] }), [18, 0, 630, 792], 1);
    expect([leftEdge.x, leftEdge.y]).toEqual([72, 92]);
  });

  it.each([
    [10.125, 10.13],
    [0.005, 0.01],
    [-1.005, -1],
    [2.675, 2.68],
    [1e-7, 0],
  ])('rounds %d to %d', (value, rounded) => {
    expect(roundHundredths(value)).toBe(rounded);
  });
});

const FIXTURES = fileURLToPath(new URL('../fixtures/', import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), 'quorvel-spans-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

// `name` saved by qpdf with every page turned by `degrees` (only the page's /Rotate changes).
function rotatedCopy(name, degrees) {
  const out = join(scratch, `${degrees}-${name}`);
  try {
    execFileSync('qpdf', [`--rotate=+${degrees}:1-z`, join(FIXTURES, name), out], { stdio: 'pipe' });
  } catch (error) {
    throw new Error(`qpdf could not rotate ${name} (scripts/setup.sh installs qpdf): ${error.message}`);
  }
  return out;
}

// The library's own items of page 1, placed as the page places them.
async function spansOfFile(path) {
  const data = new Uint8Array(readFileSync(path));
  const loading = getDocument({ data, isEvalSupported: false, useSystemFonts: true, verbosity: 0 });
  try {
    const document = await loading.promise;
    const page = await document.getPage(1);
    const content = await page.getTextContent();
    return content.items.map((entry) => spanFromTextItem(entry, page.view, 1)).filter((span) => span !== null);
  } finally {
    await loading.destroy();
  }
}

// The PDF library starts in each test file of its own; on a busy machine that takes a while.
const READING_LIMIT_MS = 5 * 60_000;

describe('spans of a real page', () => {
  it('are the same whether the page box starts at (0, 0) or at (0, 100)', async () => {
    const upright = await spansOfFile(join(FIXTURES, 'quirks-no-balances.pdf'));
    expect(upright.length).toBeGreaterThan(20);
    expect(upright[0]).toEqual({ page: 1, x: 54, y: 48, width: expect.any(Number), height: 13, text: 'Larkspur Mutual Savings' });
    expect(await spansOfFile(join(FIXTURES, 'quirks-offset-box.pdf'))).toEqual(upright);
  }, READING_LIMIT_MS);

  it.each([90, 180, 270])('are the same when the page is saved turned by %d degrees', async (degrees) => {
    const upright = await spansOfFile(join(FIXTURES, 'quirks-no-balances.pdf'));
    expect(await spansOfFile(rotatedCopy('quirks-no-balances.pdf', degrees))).toEqual(upright);
    expect(await spansOfFile(rotatedCopy('quirks-offset-box.pdf', degrees))).toEqual(upright);
  }, READING_LIMIT_MS);
});
