import { describe, expect, it } from 'vitest';
import {
  EXPORT_FORMATS,
  kilobytesText,
  previewLine,
  saveDialogName,
  savedPreviewLine,
} from '../../src/export/exportText.js';

describe('save dialog default name', () => {
  it.each([
    ['JUNE.PDF', 'qbo', 'JUNE.qbo'],
    ['a.pdf.pdf', 'qbo', 'a.pdf.qbo'],
    ['.pdf', 'qbo', 'statement.qbo'],
    ['', 'qbo', 'statement.qbo'],
    ['report.Pdf', 'iif', 'report.iif'],
    ['März 2024 (1).pdf', 'xero', 'März 2024 (1)_xero.csv'],
    ['tampered-discrepancy.pdf', 'xero', 'tampered-discrepancy_xero.csv'],
    ['chase.pdf', 'xlsx', 'chase_audit.xlsx'],
    ['chase.pdf', 'csv', 'chase.csv'],
    ['notes.txt', 'csv', 'notes.txt.csv'],
    ['a.pdf ', 'qbo', 'a.pdf .qbo'],
  ])('%j as %s proposes %j', (fileName, format, expected) => {
    expect(saveDialogName(fileName, format)).toBe(expected);
  });

  it('lists the five formats in the bar order with their dialog extensions', () => {
    expect(EXPORT_FORMATS.map(({ format, label, extension }) => [format, label, extension])).toEqual([
      ['qbo', 'QuickBooks (.qbo)', 'qbo'],
      ['iif', 'QB Desktop (.iif)', 'iif'],
      ['xero', 'Xero (.csv)', 'csv'],
      ['xlsx', 'Excel With Formulas (.xlsx)', 'xlsx'],
      ['csv', 'Standard (.csv)', 'csv'],
    ]);
  });
});

describe('receipt preview line', () => {
  const long = 'x'.repeat(80);
  it.each([
    ['byte-order mark removed, CR LF', '\uFEFFDate,Description,Amount\r\n2024-01-02,A,1.00\r\n', 'Date,Description,Amount'],
    ['LF only', 'OFXHEADER:100\nDATA:OFXSGML\n', 'OFXHEADER:100'],
    ['no line break', 'one line', 'one line'],
    ['empty content', '', ''],
    ['only a mark', '\uFEFF', ''],
    ['a lone CR is no line break', 'a\rb\nc', 'a\rb'],
    ['cut to 72 UTF-16 units', `\uFEFF${long}\r\n`, 'x'.repeat(72)],
    ['an astral character counts two units', `${'\u{1F600}'.repeat(40)}\n`, '\u{1F600}'.repeat(36)],
    ['a second mark is kept', '\uFEFF\uFEFFa\n', '\uFEFFa'],
  ])('%s', (_, content, expected) => {
    expect(previewLine(content)).toBe(expected);
  });
});

describe('receipt numbers', () => {
  it.each([
    [2048, '2.0'],
    [0, '0.0'],
    [1023, '1.0'],
    [1536, '1.5'],
    [10342, '10.1'],
  ])('%i bytes read %s KB', (bytes, expected) => {
    expect(kilobytesText(bytes)).toBe(expected);
  });

  it('names the saved path and the first twelve digits of its checksum', () => {
    expect(savedPreviewLine('/home/ada/out/june.qbo', 'ab12cd34ef5678901234567890abcdef')).toBe(
      'Saved to /home/ada/out/june.qbo \u00b7 file checksum ab12cd34ef56\u2026',
    );
  });
});
