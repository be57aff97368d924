import { describe, expect, it } from 'vitest';
import { formatCents, formatCentsInput, humanizeMessage, parseCentsInput } from '../../src/pageText.js';

describe('formatCents', () => {
  it.each([
    [-123456, false, '-$1,234.56'],
    [5, true, '+$0.05'],
    [0, true, '$0.00'],
    [0, false, '$0.00'],
    [-5, false, '-$0.05'],
    [-5, true, '-$0.05'],
    [100000000, false, '$1,000,000.00'],
    [99999, false, '$999.99'],
    [100000, false, '$1,000.00'],
    [9007199254740991, false, '$90,071,992,547,409.91'],
    [-9007199254740991, false, '-$90,071,992,547,409.91'],
  ])('%s (plus %s) reads %s', (cents, withPlus, text) => {
    expect(formatCents(cents, withPlus)).toBe(text);
  });

  it('refuses a fraction of a cent rather than rounding it away', () => {
    expect(() => formatCents(1.5)).toThrow(TypeError);
  });
});

describe('formatCentsInput', () => {
  it.each([
    [-16250, '-162.50'],
    [50000, '500.00'],
    [0, '0.00'],
    [-5, '-0.05'],
    [123456789, '1234567.89'],
    [9007199254740991, '90071992547409.91'],
  ])('%s is written %s', (cents, text) => {
    expect(formatCentsInput(cents)).toBe(text);
  });
});

describe('parseCentsInput', () => {
  it.each([
    ['  $1,234.5  ', 123450],
    ['(162.50)', -16250],
    ['-0', 0],
    ['1.234', null],
    ['1,5', 1500],
    ['-(5)', null],
    ['(-5)', null],
    ['+', null],
    ['$', null],
    ['', null],
    ['   ', null],
    ['+7.1', 710],
    ['-$ 12.05', -1205],
    ['12.', null],
    ['.5', null],
    ['1e3', null],
    ['\u0661\u0662', null],
    ['90071992547409.91', 9007199254740991],
    ['-90071992547409.91', -9007199254740991],
    ['90071992547409.92', null],
    ['99999999999999999999', null],
  ])('%j gives %s', (text, cents) => {
    expect(parseCentsInput(text)).toBe(cents);
  });

  it('never answers negative zero', () => {
    expect(Object.is(parseCentsInput('(0.00)'), 0)).toBe(true);
  });

  it('reads back every amount formatCentsInput writes', () => {
    for (const cents of [0, 1, -1, 99, -16250, 50000, 123456789, -9007199254740991]) {
      expect(parseCentsInput(formatCentsInput(cents))).toBe(cents);
      expect(parseCentsInput(formatCents(cents, true))).toBe(cents);
    }
  });
});

describe('humanizeMessage', () => {
  it.each([
    [null, ''],
    [undefined, ''],
    ['', ''],
    [
      'Statement beginning or ending balance missing \u2014 enter header balances to verify reconciliation.',
      'Statement beginning or ending balance missing. Enter header balances to verify reconciliation.',
    ],
    [
      'Page 2 line 14: expected balance $1,200.00 but statement shows $1,242.50 (delta +$42.50).',
      'Page 2 line 14: expected balance $1,200.00 but statement shows $1,242.50 (off by +$42.50).',
    ],
    [
      'Page 1 line 3: expected balance $10.00 but statement shows $9.00 (DELTA -$1.00).',
      'Page 1 line 3: expected balance $10.00 but statement shows $9.00 (off by -$1.00).',
    ],
    ['WASM serialization error: bad bytes', 'local engine serialization error: bad bytes'],
    ['The webassembly module failed', 'The local engine module failed'],
    ['WASMX stays', 'WASMX stays'],
    ['3 Row(s) flagged, see row(s) below; arrow(s) stay', '3 rows flagged, see rows below; arrow(s) stay'],
    ['a\u2014b', 'a\u2014b'],
    ['a \u2014b', 'a \u2014b'],
    ['line one\nline two', 'line one\nline two'],
    ['line one\n\nline two', 'line one line two'],
    ['  spaced   out  ', 'spaced out'],
    ['first \u2014 \u00e9t\u00e9 next', 'first. \u00c9t\u00e9 next'],
  ])('%j reads %j', (text, shown) => {
    expect(humanizeMessage(text)).toBe(shown);
  });
});
