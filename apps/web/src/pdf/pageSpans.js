// Positioned text of a PDF as the statement engine reads it: one span per text item of the PDF library.
import { startPdfLoading } from './pdfWorker.js';
import { spanFromTextItem } from './spanGeometry.js';

// Every span of the PDF in `bytes` (an ArrayBuffer or a typed array), pages in order and, within a page, in
// the order of the library's text items. Fails with the library's error. The library may take over the buffer
// it is given, so it reads a copy and the caller's bytes stay whole.
export async function extractPageSpans(bytes) {
  const loading = await startPdfLoading(new Uint8Array(bytes).slice());
  try {
    const document = await loading.promise;
    const spans = [];
    for (let pageNumber = 1; pageNumber <= document.numPages; pageNumber += 1) {
      const page = await document.getPage(pageNumber);
      try {
        const content = await page.getTextContent();
        for (const item of content.items) {
          const span = spanFromTextItem(item, page.view, pageNumber);
          if (span !== null) spans.push(span);
        }
      } finally {
        page.cleanup();
      }
    }
    return spans;
  } finally {
    await loading.destroy();
  }
}
