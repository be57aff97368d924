// Files chosen by a drop or the picker: only PDFs are kept, and each becomes a file item { name, bytes }.

export const NO_PDF_SELECTED = 'Select one or more PDF bank statements.';

// A file counts as a PDF by its media type or by a name ending in ".pdf" in any letter case.
export function isPdfFile(file) {
  return file?.type === 'application/pdf' || String(file?.name ?? '').toLowerCase().endsWith('.pdf');
}

export function pdfFilesOf(files) {
  return Array.from(files ?? []).filter(isPdfFile);
}

// Reads every file's bytes (the reads may overlap) and keeps the files' order.
export function readFileItems(files) {
  return Promise.all(files.map(async (file) => ({ name: file.name, bytes: await file.arrayBuffer() })));
}
