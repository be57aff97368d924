import { describe, expect, it } from 'vitest';
import {
  DEFAULT_WATCH_FORMATS,
  entryDetail,
  entryStatusLabel,
  entryStatusSet,
  foldersChosen,
  reportHeadLine,
  reportOrder,
  runningNote,
  tesseractPlaceholder,
  asksForTesseract,
  toggleWatchFormat,
  watchFolderConfig,
} from '../../src/watch/watchFolder.js';

describe('format choice', () => {
  it.each([
    ['adds xero after the defaults', DEFAULT_WATCH_FORMATS, 'xero', ['qbo', 'xlsx', 'xero']],
    ['removes a chosen one', ['qbo', 'xlsx', 'xero'], 'xlsx', ['qbo', 'xero']],
    ['keeps the last one', ['xlsx'], 'xlsx', ['xlsx']],
    ['appends in the order chosen', ['xlsx'], 'qbo', ['xlsx', 'qbo']],
  ])('%s', (_, chosen, clicked, expected) => {
    expect(toggleWatchFormat(chosen, clicked)).toEqual(expected);
  });

  it('never empties the list, whatever is clicked', () => {
    let chosen = [...DEFAULT_WATCH_FORMATS];
    for (const format of ['qbo', 'xlsx', 'xlsx', 'csv', 'csv', 'iif', 'csv']) {
      chosen = toggleWatchFormat(chosen, format);
      expect(chosen.length).toBeGreaterThan(0);
    }
    expect(chosen).toEqual(['xlsx', 'iif', 'csv']);
    expect(DEFAULT_WATCH_FORMATS).toEqual(['qbo', 'xlsx']);
  });
});

describe('configuration', () => {
  it('trims both folders and the Tesseract location, and polls every 2500 ms', () => {
    expect(
      watchFolderConfig({
        inboxFolder: '  /srv/inbox \t',
        outputFolder: '\n/srv/out ',
        tesseractLocation: ' /opt/tesseract/bin/tesseract ',
        exportFormats: ['xlsx', 'qbo'],
      }),
    ).toEqual({
      inboxDir: '/srv/inbox',
      outputDir: '/srv/out',
      exportFormats: ['xlsx', 'qbo'],
      tesseractPath: '/opt/tesseract/bin/tesseract',
      pollIntervalMs: 2500,
    });
  });

  it('sends a blank Tesseract location as null', () => {
    const config = watchFolderConfig({ inboxFolder: 'a', outputFolder: 'b', tesseractLocation: '   ', exportFormats: ['qbo'] });
    expect(config.tesseractPath).toBeNull();
  });

  it.each([
    ['/a', '/b', true],
    ['  ', '/b', false],
    ['/a', '\t', false],
    ['', '', false],
  ])('folders %j and %j are chosen: %s', (inboxFolder, outputFolder, expected) => {
    expect(foldersChosen({ inboxFolder, outputFolder })).toBe(expected);
  });

  it('asks for Tesseract on every system but macOS, with a path of that system as the hint', () => {
    expect(['linux', 'windows', 'macos'].map((os) => [asksForTesseract({ os }), tesseractPlaceholder(os)])).toEqual([
      [true, '/usr/bin/tesseract'],
      [true, 'C:\\Program Files\\Tesseract-OCR\\tesseract.exe'],
      [false, '/usr/bin/tesseract'],
    ]);
  });
});

describe('status and report texts', () => {
  it.each([
    ['needs_review', 'Needs review', 'set-red'],
    ['reconciled', 'Reconciled', 'set-green'],
    ['error', 'Error', 'set-red'],
    ['Reconciled', 'Error', 'set-red'],
    ['', 'Error', 'set-red'],
    [undefined, 'Error', 'set-red'],
  ])('status %j reads %j in %s', (status, label, set) => {
    expect([entryStatusLabel(status), entryStatusSet(status)]).toEqual([label, set]);
  });

  it.each([
    [0, 'Watching \u00b7 0 runs completed'],
    [1, 'Watching \u00b7 1 run completed'],
    [2, 'Watching \u00b7 2 runs completed'],
  ])('%i runs', (runs, expected) => {
    expect(runningNote(runs)).toBe(expected);
  });

  it('heads the report with its audit log and counts', () => {
    const report = {
      manifestPath: '/srv/out/reconciliation-manifest.json',
      manifest: { totalFiles: 3, reconciledCount: 1, needsReviewCount: 1, errorCount: 1, entries: [] },
    };
    expect(reportHeadLine(report)).toBe(
      'Audit log: /srv/out/reconciliation-manifest.json \u00b7 3 files \u00b7 1 reconciled \u00b7 Needs review: 1',
    );
  });

  it.each([
    [{ status: 'reconciled', transactionCount: 44, usedOcr: false }, '(Reconciled \u00b7 44 transactions)'],
    [{ status: 'needs_review', transactionCount: 44, usedOcr: true }, '(Needs review \u00b7 44 transactions \u00b7 OCR)'],
    [{ status: 'error', transactionCount: 0, usedOcr: false }, '(Error \u00b7 0 transactions)'],
  ])('entry %j', (entry, expected) => {
    expect(entryDetail(entry)).toBe(expected);
  });
});

describe('report order', () => {
  it('keeps a run\u2019s report from the status polls asked while the program held the run', () => {
    const order = reportOrder();
    const before = order.pollAsked();
    expect(order.pollMayReplaceReport(before)).toBe(true);
    // "Process Inbox Now" holds the program; two polls wait behind it and are answered right after it.
    const queued = [order.pollAsked(), order.pollAsked()];
    order.runAnswered();
    expect(queued.map(order.pollMayReplaceReport)).toEqual([false, false]);
    // A poll asked once the run has answered shows what the watch status holds, as before.
    const after = order.pollAsked();
    expect(order.pollMayReplaceReport(after)).toBe(true);
    // A later run or start keeps its report from the polls asked before it answered in the same way.
    const queuedAgain = order.pollAsked();
    order.runAnswered();
    expect([after, queuedAgain].map(order.pollMayReplaceReport)).toEqual([false, false]);
  });
});
