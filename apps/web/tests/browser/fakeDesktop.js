// The desktop program as the browser tests see it: the fake call bridge of the harness, answering the way the
// program's commands do. Spans are parsed by the statement engine itself (the in-page build, run in Node);
// OCR answers with the spans the program's OCR route read from the scanned sample
// (tests/fixtures/scanned-chase-image.ocr-spans.json, made by make-native-fixtures.sh).
import { readFileSync } from 'node:fs';
import { instantiateQuorvelEngine } from '../../src/engine/quorvelEngine.js';
import { DESKTOP_RUNTIME_INFO, installFakeBridge } from './harness.js';
import { FIXTURES_DIRECTORY, sampleBytes } from './statementPage.js';

let engineLoad = null;

// The statement engine in Node, loaded once per test file.
export function nodeEngine() {
  if (engineLoad === null) {
    const wasmBinary = readFileSync(new URL('../../src/engine/generated/quorvel_engine.wasm', import.meta.url));
    engineLoad = instantiateQuorvelEngine({ wasmBinary });
  }
  return engineLoad;
}

export const SCANNED_OCR_SPANS = JSON.parse(readFileSync(`${FIXTURES_DIRECTORY}scanned-chase-image.ocr-spans.json`));

// Installs the fake desktop program in `context`. `fake.beforeAnswer(command, args)` may be set to hold an
// answer (return a promise); `fake.pickPdfFile()` answers the open dialog (default: cancelled); a file path
// is read as the scanned sample through OCR. Returns the fake with its list of calls.
export async function installFakeDesktop(context) {
  const engine = await nodeEngine();
  const scannedBase64 = sampleBytes('scanned-chase-image.pdf').toString('base64');
  const fake = { beforeAnswer: null, pickPdfFile: () => null };
  const parse = (spans, fileName, extractionEngine, usedOcr) => ({
    statement: engine.parseStatementSpans(spans, fileName),
    extractionEngine,
    usedOcr,
    spanCount: spans.length,
    durationMs: 4,
  });
  fake.calls = await installFakeBridge(context, async (command, args) => {
    await fake.beforeAnswer?.(command, args);
    switch (command) {
      case 'desktop_runtime_info':
        return DESKTOP_RUNTIME_INFO;
      case 'native_ocr_pdf_spans':
        if (args.pdfBytesBase64 !== scannedBase64) throw 'OCR found no text in this PDF';
        return { spans: SCANNED_OCR_SPANS, pageCount: 1, engine: 'tesseract_api', usedOcr: true, vectorSpanCount: 0 };
      case 'native_parse_and_reconcile':
        if (Array.isArray(args.spans) && args.spans.length > 0 && !args.forceOcr) {
          return parse(args.spans, args.fileName, 'native_engine', false);
        }
        if (typeof args.filePath !== 'string') {
          throw 'native_parse_and_reconcile requires either non-empty spans or a local filePath';
        }
        return parse(SCANNED_OCR_SPANS, args.fileName, 'tesseract_api', true);
      case 'pick_pdf_file':
        return fake.pickPdfFile();
      default:
        throw `The fake desktop program does not answer ${command}`;
    }
  });
  return fake;
}
