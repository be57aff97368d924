// The open routes over fakes of the PDF reader, the desktop commands and the engine: what each leaves in the
// page, and that only the newest of overlapping opens changes what the page shows.
import { describe, expect, it } from 'vitest';
import { applyPagePatch, initialPageState } from '../../src/pageState.js';
import { createStatementOpener } from '../../src/statementOpener.js';

const DESKTOP = { os: 'linux', arch: 'x86_64', engineVersion: 'statement-core/0.1.0 (desktop build)' };
const statementOf = (fileName, spans = []) => ({
  metadata: { fileName },
  transactions: spans.map((span) => ({ description: span.text })),
  reconciliation: {},
});

// A promise with its settle functions, for answers that arrive when the test says.
function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

// A page around one opener. `spansOf[name]` gives a file's spans (or a deferred), `answers[command]` a function
// of the arguments; every call to the engine and the commands is recorded.
function openerPage({ desktop = false, engineReady = true, spansOf = {}, answers = {}, fetchFile } = {}) {
  const page = { state: { ...initialPageState({}), engineReady, runtimeInfo: desktop ? DESKTOP : null }, calls: [] };
  const engine = {
    parseStatementSpans: (spans, name) => {
      page.calls.push(['parse', name]);
      return statementOf(name, spans);
    },
    mergeStatements: (statements) => {
      page.calls.push(['merge', statements.map((statement) => statement.metadata.fileName)]);
      return { merged: statementOf('merged-2files.pdf'), continuityChecks: [{ continuous: true }], duplicateHints: [{ hash: 'h' }] };
    },
  };
  page.opener = createStatementOpener({
    pageState: () => page.state,
    update: (patch) => {
      page.state = applyPagePatch(page.state, patch);
    },
    engine: () => engine,
    extractSpans: async (bytes) => {
      const name = new TextDecoder().decode(bytes);
      const spans = spansOf[name] ?? [{ page: 1, x: 1, y: 1, width: 1, height: 1, text: name }];
      return spans.promise ? spans.promise : spans;
    },
    invoke: async (command, args) => {
      page.calls.push([command, args]);
      const answer = answers[command];
      if (!answer) throw `no answer for ${command}`;
      return answer(args);
    },
    fetchFile: fetchFile ?? (async () => ({ ok: false, status: 500 })),
    now: () => 1000,
  });
  return page;
}

// A file item whose bytes are its own name, so the fake reader knows which file it reads.
const file = (name) => ({ name, bytes: new TextEncoder().encode(name).buffer });
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('opening in web mode', () => {
  it('shows one statement with a read time of at least 1 ms and clears what the last one left', async () => {
    const page = openerPage();
    page.state = { ...page.state, errorText: 'old', exportReceipt: {}, highlightedRow: 4, ledgerFilter: 'debits', continuityChecks: [{}] };
    await page.opener.openStatementFiles([file('june.pdf')]);
    expect(page.state).toMatchObject({
      activeStatement: statementOf('june.pdf', [{ text: 'june.pdf' }]),
      continuityChecks: [],
      duplicateHints: [],
      readTimeMs: 1,
      ocrLabel: null,
      loadingText: null,
      errorText: null,
      exportReceipt: null,
      highlightedRow: null,
      ledgerFilter: 'all',
      statementSerial: 1,
    });
  });

  it('merges several files in the order given', async () => {
    const page = openerPage();
    await page.opener.openStatementFiles([file('feb.pdf'), file('jan.pdf')]);
    expect(page.calls).toEqual([['parse', 'feb.pdf'], ['parse', 'jan.pdf'], ['merge', ['feb.pdf', 'jan.pdf']]]);
    expect(page.state.activeStatement.metadata.fileName).toBe('merged-2files.pdf');
    expect([page.state.continuityChecks, page.state.duplicateHints]).toEqual([[{ continuous: true }], [{ hash: 'h' }]]);
  });

  it('refuses a scan without the desktop program and keeps the statement shown', async () => {
    const page = openerPage({ spansOf: { 'scan.pdf': [] } });
    await page.opener.openStatementFiles([file('june.pdf')]);
    const shown = page.state.activeStatement;
    await page.opener.openStatementFiles([file('july.pdf'), file('scan.pdf')]);
    expect(page.state.errorText).toBe(
      'This PDF could not be read. scan.pdf is an image-only scanned PDF with no selectable text. ' +
        'The Quorvel desktop app reads scans with on-device OCR.',
    );
    expect([page.state.activeStatement, page.state.loadingText, page.state.statementSerial]).toEqual([shown, null, 1]);
  });

  it('answers every route with the starting engine text until the engine runs', async () => {
    const page = openerPage({ engineReady: false });
    await page.opener.openStatementFiles([file('june.pdf')]);
    expect(page.state.errorText).toBe('The local engine is still starting. Try again in a moment.');
    page.state.errorText = null;
    await page.opener.openSample({ title: 'Chase', files: ['./samples/chase.pdf'] });
    expect(page.state.errorText).toBe('The local engine is still starting. Try again in a moment.');
    expect(page.calls).toEqual([]);
  });

  it('refuses a selection without a PDF, whatever the engine does', async () => {
    const page = openerPage({ engineReady: false });
    await page.opener.acceptSelectedFiles([{ name: 'notes.txt', type: 'text/plain' }]);
    expect(page.state.errorText).toBe('Select one or more PDF bank statements.');
  });

  it('names sample files by their last path segment and explains a file that did not load', async () => {
    const fetched = [];
    const page = openerPage({
      fetchFile: async (path) => {
        fetched.push(path);
        return path.endsWith('missing.pdf')
          ? { ok: false, status: 404 }
          : { ok: true, arrayBuffer: async () => new TextEncoder().encode(path.split('/').pop()).buffer };
      },
    });
    await page.opener.openSample({ title: 'Two months', files: ['./samples/month-01.pdf', './samples/month-02.pdf'] });
    expect(page.calls.slice(0, 2)).toEqual([['parse', 'month-01.pdf'], ['parse', 'month-02.pdf']]);
    await page.opener.openSample({ title: 'Gone', files: ['./samples/missing.pdf'] });
    expect(page.state.errorText).toBe(
      'The sample could not be opened: the sample file did not load (404). ' +
        'If you are offline, drop one of your own PDF statements instead.',
    );
    expect([page.state.loadingText, page.state.activeStatement.metadata.fileName]).toEqual([null, 'merged-2files.pdf']);
  });
});

describe('opening in desktop mode', () => {
  it('sends a text-less file to OCR as Base64 and parses its spans through the desktop program', async () => {
    const ocrSpans = [{ page: 1, x: 5, y: 5, width: 9, height: 9, text: 'OCR' }];
    const reading = deferred();
    const page = openerPage({
      desktop: true,
      spansOf: { 'scan.pdf': [] },
      answers: {
        native_ocr_pdf_spans: () => reading.promise,
        native_parse_and_reconcile: ({ spans, fileName }) => ({ statement: statementOf(fileName, spans), usedOcr: false }),
      },
    });
    const opening = page.opener.openStatementFiles([file('scan.pdf')]);
    await settle();
    expect(page.state.loadingText).toBe('Scanned statement detected (scan.pdf). Running on-device OCR\u2026');
    reading.resolve({ spans: ocrSpans, pageCount: 1, engine: 'tesseract_api', usedOcr: true, vectorSpanCount: 0 });
    await opening;
    expect(page.calls).toEqual([
      ['native_ocr_pdf_spans', { pdfBytesBase64: Buffer.from('scan.pdf').toString('base64') }],
      ['native_parse_and_reconcile', { spans: ocrSpans, fileName: 'scan.pdf' }],
    ]);
    expect([page.state.activeStatement.transactions, page.state.ocrLabel]).toEqual([[{ description: 'OCR' }], 'On-device OCR']);
  });

  it('fails an answer without a statement instead of showing a blank one', async () => {
    const page = openerPage({ desktop: true, answers: { native_parse_and_reconcile: () => ({ usedOcr: false }) } });
    await page.opener.openStatementFiles([file('june.pdf')]);
    expect(page.state.errorText).toBe('This PDF could not be read. The desktop program answered without a statement.');
    expect(page.state.activeStatement).toBe(null);
  });

  const nativePage = (pick, parse) =>
    openerPage({
      desktop: true,
      answers: {
        pick_pdf_file: pick,
        native_parse_and_reconcile: parse ?? (({ fileName }) => ({ statement: statementOf(fileName), usedOcr: true, durationMs: 0 })),
      },
    });

  it('changes nothing when the dialog is cancelled', async () => {
    const page = nativePage(() => null);
    page.state = { ...page.state, exportReceipt: { path: '/out/june.qbo' } };
    const before = page.state;
    await page.opener.openNativePdf(false, null);
    expect(page.state).toBe(before);
  });

  it('names the statement by the last segment of a Windows or POSIX path', async () => {
    const page = nativePage(() => 'C:\\s\\june.pdf');
    const opening = page.opener.openNativePdf(true, '/opt/tesseract');
    expect(page.state.loadingText).toBe(null);
    await opening;
    expect(page.calls[1]).toEqual([
      'native_parse_and_reconcile',
      { filePath: 'C:\\s\\june.pdf', fileName: 'june.pdf', forceOcr: true, tesseractPath: '/opt/tesseract' },
    ]);
    expect(page.state).toMatchObject({ readTimeMs: 1, ocrLabel: 'On-device OCR', loadingText: null, statementSerial: 1 });
    expect(page.state.activeStatement.metadata.fileName).toBe('june.pdf');
  });

  it('says so when the desktop program cannot read the file', async () => {
    const page = nativePage(
      () => '/home/u/june.pdf',
      () => {
        throw 'boom';
      },
    );
    await page.opener.openNativePdf(false, null);
    expect([page.state.errorText, page.state.loadingText]).toEqual(['This PDF could not be read. boom', null]);
  });

  it('does nothing in web mode', async () => {
    const page = openerPage({ answers: { pick_pdf_file: () => '/x.pdf' } });
    await page.opener.openNativePdf(false, null);
    expect(page.calls).toEqual([]);
  });
});

describe('overlapping opens', () => {
  it('keep the newest statement when an older open finishes later, successfully or not', async () => {
    const slow = deferred();
    const failing = deferred();
    const page = openerPage({ spansOf: { 'slow.pdf': slow, 'failing.pdf': failing } });
    const first = page.opener.openStatementFiles([file('slow.pdf')]);
    const second = page.opener.openStatementFiles([file('failing.pdf')]);
    await page.opener.openStatementFiles([file('fast.pdf')]);
    expect(page.state.activeStatement.metadata.fileName).toBe('fast.pdf');
    const corrected = { ...page.state.activeStatement, corrected: true };
    page.state = { ...page.state, activeStatement: corrected };
    slow.resolve([{ text: 'slow' }]);
    failing.reject(new Error('broken'));
    await Promise.all([first, second]);
    expect([page.state.activeStatement, page.state.errorText, page.state.loadingText]).toEqual([corrected, null, null]);
  });

  it('leave the loading text to the newest open', async () => {
    const slow = deferred();
    const page = openerPage({ spansOf: { 'slow.pdf': slow } });
    const older = page.opener.openStatementFiles([file('fast.pdf')]);
    const newer = page.opener.openStatementFiles([file('slow.pdf')]);
    await older;
    expect(page.state.loadingText).toBe('Reading slow.pdf on this device\u2026');
    slow.resolve([{ text: 'slow' }]);
    await newer;
    expect([page.state.loadingText, page.state.activeStatement.metadata.fileName]).toEqual([null, 'slow.pdf']);
  });

  it('let a file dropped while a sample downloads win over the sample', async () => {
    const download = deferred();
    const page = openerPage({ fetchFile: () => download.promise });
    const sample = page.opener.openSample({ title: 'Chase', files: ['./samples/chase.pdf'] });
    await page.opener.openStatementFiles([file('mine.pdf')]);
    download.resolve({ ok: true, arrayBuffer: async () => new TextEncoder().encode('chase.pdf').buffer });
    await sample;
    expect(page.state.activeStatement.metadata.fileName).toBe('mine.pdf');
    expect(page.calls).toEqual([['parse', 'mine.pdf']]);
  });

  it('are not disturbed by a cancelled desktop dialog', async () => {
    const slow = deferred();
    const page = openerPage({ desktop: true, spansOf: { 'slow.pdf': slow }, answers: {
      pick_pdf_file: () => null,
      native_parse_and_reconcile: ({ fileName }) => ({ statement: statementOf(fileName) }),
    } });
    const dropped = page.opener.openStatementFiles([file('slow.pdf')]);
    await page.opener.openNativePdf(false, null);
    slow.resolve([{ text: 'slow' }]);
    await dropped;
    expect([page.state.activeStatement.metadata.fileName, page.state.loadingText]).toEqual(['slow.pdf', null]);
  });
});
