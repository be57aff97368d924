// One export of the statement on screen: saved by the desktop program at a path from its save dialog, or built
// by the in-page engine and offered as a download. The caller takes the statement once, at the click, so an open
// or a correction that lands while a dialog is up does not change what is saved.
import { rejectionText } from '../desktop/commands.js';
import { humanizeMessage } from '../pageText.js';
import {
  WORKBOOK_PREVIEW,
  exportFailureText,
  exportFormat,
  previewLine,
  saveDialogName,
  saveFailureText,
  savedPreviewLine,
} from './exportText.js';

export const LAST_EXPORT_GLOBAL = '__QUORVEL_LAST_EXPORT__';

// What became of one click: a new receipt, an error text, or nothing at all (no statement, engine not ready, a
// cancelled dialog).
const nothing = () => ({ receipt: null, errorText: null });
const receiptOutcome = (receipt) => ({ receipt, errorText: null });
const errorOutcome = (errorText) => ({ receipt: null, errorText });

async function saveThroughDesktop(format, statement, invoke) {
  const { extension } = exportFormat(format);
  const statementJson = JSON.stringify(statement);
  try {
    const outputPath = await invoke('pick_save_path', {
      defaultFilename: saveDialogName(statement.metadata?.fileName, format),
      extension,
    });
    if (outputPath === null || outputPath === undefined) return nothing();
    const saved = await invoke('native_save_export', { statementJson, format, outputPath });
    return receiptOutcome({
      format,
      filename: saved.filename,
      exportedCount: saved.exportedCount,
      totalCount: saved.totalCount,
      previewLine: savedPreviewLine(typeof saved.outputPath === 'string' ? saved.outputPath : outputPath, saved.sha256),
      byteSize: saved.byteSize,
    });
  } catch (failure) {
    return errorOutcome(saveFailureText(humanizeMessage(rejectionText(failure))));
  }
}

function buildInPage(format, statement, { engine, offerDownload, publishLastExport }) {
  try {
    if (format === 'xlsx') {
      const workbook = engine.exportStatementXlsx(statement);
      const bytes = workbook.bytes instanceof Uint8Array ? workbook.bytes : Uint8Array.from(workbook.bytes);
      offerDownload(bytes, workbook.filename, workbook.mimeType);
      const counts = { exportedCount: workbook.exportedCount, totalCount: workbook.totalCount };
      publishLastExport({ format, filename: workbook.filename, ...counts, byteLength: bytes.length });
      return receiptOutcome({
        format,
        filename: workbook.filename,
        ...counts,
        previewLine: WORKBOOK_PREVIEW,
        byteSize: bytes.length,
      });
    }
    const file = engine.exportStatementText(statement, format);
    // Written as UTF-8 exactly as the writer made it; a leading byte-order mark stays in the file.
    const bytes = new TextEncoder().encode(file.content);
    offerDownload(bytes, file.filename, file.mimeType);
    const counts = { exportedCount: file.exportedCount, totalCount: file.totalCount };
    publishLastExport({
      format,
      filename: file.filename,
      ...counts,
      textContent: file.content,
      byteLength: bytes.length,
    });
    return receiptOutcome({
      format,
      filename: file.filename,
      ...counts,
      previewLine: previewLine(file.content),
      byteSize: bytes.length,
    });
  } catch (failure) {
    return errorOutcome(exportFailureText(humanizeMessage(rejectionText(failure))));
  }
}

// `statement`: the active statement at the click (or null); `saveToFolder`: desktop mode with its switch on.
// `invoke` calls a desktop command; `engine` is the started in-page engine; `offerDownload(bytes, name, type)`
// hands a file to the browser; `publishLastExport(record)` describes an in-page export for other scripts.
export async function exportStatement(format, { statement, engineReady, saveToFolder, ...services }) {
  if (!statement || !engineReady || exportFormat(format) === null) return nothing();
  if (saveToFolder) return saveThroughDesktop(format, statement, services.invoke);
  return buildInPage(format, statement, services);
}
