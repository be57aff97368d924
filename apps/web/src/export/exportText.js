// The export bar's five formats and the texts built around an export: the save dialog's default name, the
// receipt's preview line and its size in kilobytes. Pure functions.

// In the order the bar shows them. `suffix` completes the save dialog's default name, `extension` is the
// dialog's filter; the workbook has an in-page entry point of its own.
export const EXPORT_FORMATS = Object.freeze([
  { format: 'qbo', label: 'QuickBooks (.qbo)', suffix: '.qbo', extension: 'qbo', primary: true },
  { format: 'iif', label: 'QB Desktop (.iif)', suffix: '.iif', extension: 'iif' },
  { format: 'xero', label: 'Xero (.csv)', suffix: '_xero.csv', extension: 'csv' },
  { format: 'xlsx', label: 'Excel With Formulas (.xlsx)', suffix: '_audit.xlsx', extension: 'xlsx' },
  { format: 'csv', label: 'Standard (.csv)', suffix: '.csv', extension: 'csv' },
]);

export function exportFormat(format) {
  return EXPORT_FORMATS.find((entry) => entry.format === format) ?? null;
}

export const WORKBOOK_PREVIEW = '2 worksheets: Transactions and a live-formula Reconciliation';
export const RECEIPT_CLOSING = 'Every row was exported to this device.';
const PREVIEW_UNITS = 72;

// The name the save dialog proposes: the statement's file name without one trailing ".pdf" in any letter case
// ("statement" when nothing is left) and the format's suffix. Nothing else of the name is changed: the user
// sees their own file name, not the exporter's safe stem.
export function saveDialogName(fileName, format) {
  const name = String(fileName ?? '');
  const base = name.toLowerCase().endsWith('.pdf') ? name.slice(0, -4) : name;
  return (base === '' ? 'statement' : base) + exportFormat(format).suffix;
}

// The first line of a text export as the receipt shows it: without a leading byte-order mark, up to the first
// CR LF or LF, cut to 72 UTF-16 code units.
export function previewLine(content) {
  const text = String(content ?? '').replace(/^\uFEFF/, '');
  const end = text.indexOf('\n');
  const line = end === -1 ? text : text.slice(0, end > 0 && text[end - 1] === '\r' ? end - 1 : end);
  return line.slice(0, PREVIEW_UNITS);
}

// The receipt's size: kilobytes of 1024 bytes with one decimal (2048 bytes read "2.0").
export function kilobytesText(byteSize) {
  return (Number(byteSize) / 1024).toFixed(1);
}

// The receipt's second line after a save: where the file went and the start of its SHA-256.
export function savedPreviewLine(outputPath, sha256) {
  return `Saved to ${outputPath} \u00b7 file checksum ${String(sha256 ?? '').slice(0, 12)}\u2026`;
}

export const saveFailureText = (message) => `The export could not be saved. ${message}`;
export const exportFailureText = (message) => `The export failed. ${message}`;
