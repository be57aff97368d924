// One export click against the real in-page engine, with the desktop commands and the download as doubles.
import { beforeAll, describe, expect, it } from 'vitest';
import { exportStatement } from '../../src/export/exportStatement.js';
import { row, startEngine, statement } from './statementFixture.js';

let engine;
let june;

beforeAll(async () => {
  engine = await startEngine();
  june = engine.reconcileStatement(
    statement(100000, 95750, [row(1, 5000, 105000), row(2, -9250, 95750)], 'JUNE.PDF'),
  );
});

// Records every command, download and published record; `answers` maps a command to its answer or failure.
function services(answers = {}) {
  const seen = { calls: [], downloads: [], published: [] };
  return {
    seen,
    invoke: async (command, args) => {
      seen.calls.push([command, args]);
      const answer = answers[command];
      if (answer instanceof Error) throw answer.message;
      return typeof answer === 'function' ? answer(args) : answer;
    },
    engine,
    offerDownload: (bytes, filename, mimeType) => seen.downloads.push({ bytes, filename, mimeType }),
    publishLastExport: (record) => seen.published.push(record),
  };
}

const NOTHING = { receipt: null, errorText: null };

describe('nothing happens', () => {
  it.each([
    ['without a statement', { statement: null, engineReady: true }],
    ['before the engine is ready', { engineReady: false }],
    ['for a format the bar does not offer', { engineReady: true, format: 'pdf' }],
  ])('%s, in either mode', async (_, given) => {
    for (const saveToFolder of [false, true]) {
      const run = services({ pick_save_path: '/out/x.qbo' });
      const outcome = await exportStatement(given.format ?? 'qbo', {
        statement: 'statement' in given ? given.statement : june,
        engineReady: given.engineReady,
        saveToFolder,
        ...run,
      });
      expect(outcome).toEqual(NOTHING);
      expect(run.seen).toEqual({ calls: [], downloads: [], published: [] });
    }
  });
});

describe('in the page', () => {
  it('downloads the text exactly as written and describes it', async () => {
    const run = services();
    const outcome = await exportStatement('csv', { statement: june, engineReady: true, saveToFolder: false, ...run });
    const written = engine.exportStatementText(june, 'csv');
    const bytes = new TextEncoder().encode(written.content);
    expect(written.content.startsWith('\uFEFF')).toBe(true);
    expect(run.seen.downloads).toEqual([{ bytes, filename: 'JUNE.csv', mimeType: 'text/csv;charset=utf-8' }]);
    expect(run.seen.published).toEqual([
      { format: 'csv', filename: 'JUNE.csv', exportedCount: 2, totalCount: 2, textContent: written.content,
        byteLength: bytes.length },
    ]);
    expect(outcome.receipt).toEqual({
      format: 'csv',
      filename: 'JUNE.csv',
      exportedCount: 2,
      totalCount: 2,
      // The header line without its mark, cut at 72 characters.
      previewLine: 'Date,Payee,Description,Section,Type,Debit,Credit,Amount,Running Balance,',
      byteSize: bytes.length,
    });
    expect(run.seen.calls).toEqual([]);
  });

  it('downloads the workbook bytes and names its two sheets', async () => {
    const run = services();
    const outcome = await exportStatement('xlsx', { statement: june, engineReady: true, saveToFolder: false, ...run });
    const [download] = run.seen.downloads;
    expect(download.filename).toBe('JUNE-audit.xlsx');
    expect([...download.bytes.slice(0, 4)]).toEqual([0x50, 0x4b, 0x03, 0x04]);
    expect(run.seen.published).toEqual([
      { format: 'xlsx', filename: 'JUNE-audit.xlsx', exportedCount: 2, totalCount: 2,
        byteLength: download.bytes.length },
    ]);
    expect(outcome.receipt.previewLine).toBe('2 worksheets: Transactions and a live-formula Reconciliation');
    expect(outcome.receipt.byteSize).toBe(download.bytes.length);
  });

  it('reports an engine failure in the page wording and keeps nothing of it', async () => {
    const run = services();
    const failing = {
      exportStatementText: () => {
        throw new Error('WASM serialization error:   bad  \u2014 value');
      },
    };
    const outcome = await exportStatement('qbo', {
      statement: june, engineReady: true, saveToFolder: false, ...run, engine: failing,
    });
    expect(outcome).toEqual({
      receipt: null,
      errorText: 'The export failed. local engine serialization error: bad. Value',
    });
    expect(run.seen.downloads).toEqual([]);
    expect(run.seen.published).toEqual([]);
  });
});

describe('saved by the desktop program', () => {
  const savedAnswer = (args) => ({
    format: args.format,
    outputPath: args.outputPath.trim(),
    filename: 'JUNE-xero.csv',
    byteSize: 2048,
    sha256: '0123456789abcdef'.repeat(4),
    exportedCount: 2,
    totalCount: 2,
  });

  it('asks for a path, sends the statement as it was at the click, and shows the receipt', async () => {
    const clicked = structuredClone(june);
    const run = services({ pick_save_path: '/home/ada/June_xero.csv', native_save_export: savedAnswer });
    const pending = exportStatement('xero', { statement: clicked, engineReady: true, saveToFolder: true, ...run });
    clicked.metadata.fileName = 'changed.pdf';
    const outcome = await pending;
    expect(run.seen.calls).toEqual([
      ['pick_save_path', { defaultFilename: 'JUNE_xero.csv', extension: 'csv' }],
      ['native_save_export', { statementJson: JSON.stringify(june), format: 'xero', outputPath: '/home/ada/June_xero.csv' }],
    ]);
    expect(outcome.receipt).toEqual({
      format: 'xero',
      filename: 'JUNE-xero.csv',
      exportedCount: 2,
      totalCount: 2,
      previewLine: 'Saved to /home/ada/June_xero.csv \u00b7 file checksum 0123456789ab\u2026',
      byteSize: 2048,
    });
    expect(run.seen.downloads).toEqual([]);
    expect(run.seen.published).toEqual([]);
  });

  it('changes nothing when the dialog is cancelled', async () => {
    const run = services({ pick_save_path: null });
    const outcome = await exportStatement('qbo', { statement: june, engineReady: true, saveToFolder: true, ...run });
    expect(outcome).toEqual(NOTHING);
    expect(run.seen.calls.map(([command]) => command)).toEqual(['pick_save_path']);
  });

  it.each([
    ['the dialog fails', { pick_save_path: new Error('no display') }, 'The export could not be saved. no display'],
    ['the save fails', { pick_save_path: '/full/x.qbo', native_save_export: new Error('disk full') },
      'The export could not be saved. disk full'],
    ['the save fails in engine words',
      { pick_save_path: '/x.qbo', native_save_export: new Error('Failed to save export to \'/x.qbo\':  Permission denied') },
      "The export could not be saved. Failed to save export to '/x.qbo': Permission denied"],
  ])('%s', async (_, answers, errorText) => {
    const run = services(answers);
    expect(await exportStatement('qbo', { statement: june, engineReady: true, saveToFolder: true, ...run })).toEqual({
      receipt: null,
      errorText,
    });
  });
});
