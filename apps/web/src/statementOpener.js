// Where statements enter the page: file items ({ name, bytes } with the PDF's bytes as an ArrayBuffer) from a
// drop, the picker, a sample or a hand-off, and the desktop program's own open route. Every route but the
// desktop's waits for the in-page engine.
//
// Opens may overlap (a slow statement, then a sample clicked while it is read). Each open takes a number when
// it starts, and only the newest may change what the page shows once it has awaited anything: an older open
// that finishes later would otherwise replace the newer statement, and the corrections made on it.
import { bytesToBase64 } from './base64.js';
import { rejectionText } from './desktop/commands.js';
import { NO_PDF_SELECTED, pdfFilesOf, readFileItems } from './fileSelection.js';
import { humanizeMessage } from './pageText.js';
import { exactAnswer } from './statement/exactFigures.js';
import { ENGINE_STILL_STARTING, isDesktopMode } from './pageState.js';

export const OCR_LABEL = 'On-device OCR';

export const openingTexts = {
  readingOne: (name) => `Reading ${name} on this device\u2026`,
  readingSeveral: (count) => `Reading and merging ${count} statements on this device\u2026`,
  scanned: (name) => `Scanned statement detected (${name}). Running on-device OCR\u2026`,
  imageOnly: (name) =>
    `${name} is an image-only scanned PDF with no selectable text. ` +
    'The Quorvel desktop app reads scans with on-device OCR.',
  unreadable: (message) => `This PDF could not be read. ${humanizeMessage(message)}`,
  openingSample: (title) => `Opening sample: ${title}\u2026`,
  sampleFileFailed: (status) => `the sample file did not load (${status})`,
  sampleFailed: (message) =>
    `The sample could not be opened: ${message}. If you are offline, drop one of your own PDF statements instead.`,
  nativeReading: (name, forceOcr) => (forceOcr ? `Running on-device OCR on ${name}\u2026` : `Reading ${name}\u2026`),
};

// The statement's name from a path chosen in the desktop dialog, split at either kind of slash.
export function fileNameOfPath(path) {
  const name = String(path).split(/[\\/]/).pop();
  return name === '' ? 'statement.pdf' : name;
}

// A sample file is named by the last segment of its path.
export function sampleFileName(path) {
  const name = String(path).split('/').pop();
  return name === '' ? 'sample.pdf' : name;
}

// Whole milliseconds, at least 1.
export const readTimeOf = (milliseconds) =>
  Math.max(1, Number.isFinite(milliseconds) ? Math.round(milliseconds) : 0);

// The statement of a parse answer from the desktop program; an answer without one is a failure, not a blank
// view, and so is one with a figure the page cannot hold exactly.
function answeredStatement(answer) {
  const statement = answer?.statement;
  if (typeof statement !== 'object' || statement === null || !Array.isArray(statement.transactions)) {
    throw new Error('The desktop program answered without a statement.');
  }
  return exactAnswer(statement);
}

// What an open leaves in the page when it succeeds. A new statement also starts a new statement view, so no
// row or balance edit begun on the one before can land on this one.
const openedPatch = ({ statement, continuityChecks, duplicateHints, readTimeMs, ocrLabel }) => (page) => ({
  activeStatement: statement,
  continuityChecks,
  duplicateHints,
  readTimeMs,
  ocrLabel,
  statementSerial: page.statementSerial + 1,
});

const startPatch = (loadingText) => ({
  loadingText,
  errorText: null,
  exportReceipt: null,
  highlightedRow: null,
  ledgerFilter: 'all',
});

// The page's open routes over what they need: `pageState()` the latest page state, `update(patch)` the page's
// update, `engine()` the started in-page engine, `extractSpans(bytes)`, `invoke(command, args)`,
// `fetchFile(path)` and the monotonic clock `now()`.
export function createStatementOpener({ pageState, update, engine, extractSpans, invoke, fetchFile, now }) {
  let latestOpen = 0;
  const takeNumber = () => {
    latestOpen += 1;
    return latestOpen;
  };
  const isLatest = (number) => number === latestOpen;

  async function readStatement(item, desktop, number) {
    let spans = await extractSpans(item.bytes);
    let usedOcr = false;
    if (spans.length === 0) {
      if (!desktop) throw new Error(openingTexts.imageOnly(item.name));
      if (isLatest(number)) update({ loadingText: openingTexts.scanned(item.name) });
      const answer = await invoke('native_ocr_pdf_spans', { pdfBytesBase64: bytesToBase64(item.bytes) });
      spans = Array.isArray(answer?.spans) ? answer.spans : [];
      usedOcr = true;
    }
    const statement = desktop
      ? answeredStatement(await invoke('native_parse_and_reconcile', { spans, fileName: item.name }))
      : engine().parseStatementSpans(spans, item.name);
    return { statement, usedOcr };
  }

  // Reads, parses and (for several files) merges the items, one after another, as open number `number`.
  async function runOpen(number, items) {
    const desktop = isDesktopMode(pageState());
    const loading = items.length === 1 ? openingTexts.readingOne(items[0].name) : openingTexts.readingSeveral(items.length);
    update(startPatch(loading));
    const started = now();
    try {
      const statements = [];
      let ocrLabel = null;
      for (const item of items) {
        const { statement, usedOcr } = await readStatement(item, desktop, number);
        statements.push(statement);
        if (usedOcr) ocrLabel = OCR_LABEL;
      }
      let opened = { statement: statements[0], continuityChecks: [], duplicateHints: [] };
      if (statements.length > 1) {
        const merge = engine().mergeStatements(statements);
        opened = {
          statement: merge.merged,
          continuityChecks: merge.continuityChecks ?? [],
          duplicateHints: merge.duplicateHints ?? [],
        };
      }
      if (isLatest(number)) update(openedPatch({ ...opened, readTimeMs: readTimeOf(now() - started), ocrLabel }));
    } catch (error) {
      if (isLatest(number)) update({ errorText: openingTexts.unreadable(rejectionText(error)) });
    } finally {
      if (isLatest(number)) update({ loadingText: null });
    }
  }

  async function openStatementFiles(items) {
    if (!pageState().engineReady) {
      update({ errorText: ENGINE_STILL_STARTING });
      return;
    }
    if (!Array.isArray(items) || items.length === 0) return;
    await runOpen(takeNumber(), items);
  }

  // A drop or the picker's selection (a FileList or an array of File).
  async function acceptSelectedFiles(files) {
    if (!files || files.length === 0) return;
    const pdfs = pdfFilesOf(files);
    if (pdfs.length === 0) {
      update({ errorText: NO_PDF_SELECTED });
      return;
    }
    let items;
    try {
      items = await readFileItems(pdfs);
    } catch (error) {
      update({ errorText: openingTexts.unreadable(rejectionText(error)) });
      return;
    }
    await openStatementFiles(items);
  }

  async function openSample(entry) {
    if (!pageState().engineReady) {
      update({ errorText: ENGINE_STILL_STARTING });
      return;
    }
    if (!entry) return;
    const number = takeNumber();
    update({ errorText: null, loadingText: openingTexts.openingSample(entry.title) });
    let items;
    try {
      items = await Promise.all(
        entry.files.map(async (path) => {
          const response = await fetchFile(path);
          if (!response.ok) throw new Error(openingTexts.sampleFileFailed(response.status));
          return { name: sampleFileName(path), bytes: await response.arrayBuffer() };
        }),
      );
    } catch (error) {
      if (isLatest(number)) update({ loadingText: null, errorText: openingTexts.sampleFailed(rejectionText(error)) });
      return;
    }
    if (isLatest(number)) await runOpen(number, items);
  }

  // The desktop program reads the chosen file itself; this route does not wait for the in-page engine. A
  // cancelled dialog is not an open: it changes nothing, and an open already under way goes on.
  async function openNativePdf(forceOcr, tesseractPath) {
    if (!isDesktopMode(pageState())) return;
    let path;
    try {
      path = await invoke('pick_pdf_file');
    } catch (error) {
      update({ errorText: openingTexts.unreadable(rejectionText(error)) });
      return;
    }
    if (typeof path !== 'string') return;
    const number = takeNumber();
    const name = fileNameOfPath(path);
    update(startPatch(openingTexts.nativeReading(name, forceOcr)));
    try {
      const answer = await invoke('native_parse_and_reconcile', {
        filePath: path,
        fileName: name,
        forceOcr: Boolean(forceOcr),
        tesseractPath: tesseractPath ?? null,
      });
      const statement = answeredStatement(answer);
      if (!isLatest(number)) return;
      update(
        openedPatch({
          statement,
          continuityChecks: [],
          duplicateHints: [],
          readTimeMs: readTimeOf(Number(answer.durationMs)),
          ocrLabel: answer.usedOcr === true ? OCR_LABEL : null,
        }),
      );
    } catch (error) {
      if (isLatest(number)) update({ errorText: openingTexts.unreadable(rejectionText(error)) });
    } finally {
      if (isLatest(number)) update({ loadingText: null });
    }
  }

  return { acceptSelectedFiles, openStatementFiles, openSample, openNativePdf };
}
