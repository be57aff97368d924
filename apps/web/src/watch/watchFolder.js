// The watch-folder panel's settings and texts: format choices, the configuration sent with a run or a start,
// the status and report lines. Pure functions; the desktop program keeps the watch status itself.

export const STATUS_POLL_INTERVAL_MS = 3000;
// How often the desktop program's watch worker looks at the inbox.
export const WATCH_POLL_INTERVAL_MS = 2500;

export const WATCH_FORMAT_CHOICES = Object.freeze([
  { format: 'qbo', label: 'QuickBooks (.qbo)' },
  { format: 'xlsx', label: 'Audit Excel (.xlsx)' },
  { format: 'xero', label: 'Xero (.csv)' },
  { format: 'iif', label: 'QB Desktop (.iif)' },
  { format: 'csv', label: 'Standard (.csv)' },
]);

export const DEFAULT_WATCH_FORMATS = Object.freeze(['qbo', 'xlsx']);

export const FOLDERS_MISSING = 'Select both an Inbox PDF folder and an Output folder first.';
export const INBOX_DIALOG_TITLE = 'Choose the inbox folder for bank statements';
export const OUTPUT_DIALOG_TITLE = 'Choose the output folder';

// A click on a format: a chosen one leaves the list unless it is the last one; another is appended, so the list
// keeps the order in which the formats were chosen.
export function toggleWatchFormat(chosen, format) {
  if (!chosen.includes(format)) return [...chosen, format];
  return chosen.length === 1 ? chosen : chosen.filter((entry) => entry !== format);
}

// The Tesseract location as the desktop program takes it: trimmed, or null when blank.
export function optionalLocation(text) {
  const trimmed = String(text ?? '').trim();
  return trimmed === '' ? null : trimmed;
}

export function foldersChosen({ inboxFolder, outputFolder }) {
  return String(inboxFolder ?? '').trim() !== '' && String(outputFolder ?? '').trim() !== '';
}

export function watchFolderConfig({ inboxFolder, outputFolder, tesseractLocation, exportFormats }) {
  return {
    inboxDir: String(inboxFolder ?? '').trim(),
    outputDir: String(outputFolder ?? '').trim(),
    exportFormats: [...exportFormats],
    tesseractPath: optionalLocation(tesseractLocation),
    pollIntervalMs: WATCH_POLL_INTERVAL_MS,
  };
}

// Which status answers may replace the shown report. The desktop program answers one command at a time, so
// status polls asked while a run or a start held it are answered right after that command, each carrying the
// watch status's own, older report: such an answer must not replace the report of the run that answered first.
// Every poll is numbered when it is asked; a run's answer marks every poll asked so far as older than its report.
export function reportOrder() {
  let asked = 0;
  let olderThanShown = 0;
  return {
    pollAsked: () => {
      asked += 1;
      return asked;
    },
    runAnswered: () => {
      olderThanShown = asked;
    },
    pollMayReplaceReport: (poll) => poll > olderThanShown,
  };
}

// Only a system other than macOS asks where Tesseract is; the hint names the usual place on that system.
export const asksForTesseract = (runtimeInfo) => runtimeInfo?.os !== 'macos';

export function tesseractPlaceholder(os) {
  return os === 'windows' ? 'C:\\Program Files\\Tesseract-OCR\\tesseract.exe' : '/usr/bin/tesseract';
}

export function entryStatusLabel(status) {
  if (status === 'needs_review') return 'Needs review';
  if (status === 'reconciled') return 'Reconciled';
  return 'Error';
}

// Reconciled entries are green; held and failed ones red.
export const entryStatusSet = (status) => (status === 'reconciled' ? 'set-green' : 'set-red');

export function runningNote(totalRuns) {
  return `Watching \u00b7 ${totalRuns} ${totalRuns === 1 ? 'run' : 'runs'} completed`;
}

export function reportHeadLine(report) {
  const manifest = report.manifest ?? {};
  return (
    `Audit log: ${report.manifestPath} \u00b7 ${manifest.totalFiles} files \u00b7 ` +
    `${manifest.reconciledCount} reconciled \u00b7 Needs review: ${manifest.needsReviewCount}`
  );
}

// One report entry's parenthesis: "(Reconciled · 44 transactions · OCR)".
export function entryDetail(entry) {
  const ocr = entry.usedOcr === true ? ' \u00b7 OCR' : '';
  return `(${entryStatusLabel(entry.status)} \u00b7 ${entry.transactionCount} transactions${ocr})`;
}
