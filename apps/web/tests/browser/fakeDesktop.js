// The desktop program as the browser tests see it: the fake call bridge of the harness, answering the way the
// program's commands do. Spans are parsed by the statement engine itself (the in-page build, run in Node);
// OCR answers with the spans the program's OCR route read from the scanned sample
// (tests/fixtures/scanned-chase-image.ocr-spans.json, made by make-native-fixtures.sh). A file the open dialog
// picked, saves and the watch folder are answered by the program's own command driver.
import { readFileSync } from 'node:fs';
import { instantiateQuorvelEngine } from '../../src/engine/quorvelEngine.js';
import { DRIVER_COMMANDS, startCommandDriver } from './commandDriver.js';
import { DESKTOP_RUNTIME_INFO, afterContextClose, installFakeBridge } from './harness.js';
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

// The driver of the test that owns `context`, started on first use and closed after the context.
const drivers = new WeakMap();
export function driverOf(context) {
  let driver = drivers.get(context);
  if (driver === undefined) {
    driver = startCommandDriver();
    drivers.set(context, driver);
    afterContextClose(context, () => driver.close());
  }
  return driver;
}

export const SCANNED_OCR_SPANS = JSON.parse(readFileSync(`${FIXTURES_DIRECTORY}scanned-chase-image.ocr-spans.json`));

// Installs the fake desktop program in `context`. `fake.beforeAnswer(command, args)` may be set to hold an
// answer (return a promise) or refuse it (throw a text); `fake.pickPdfFile()` answers the open dialog (default:
// cancelled). The driver reads a picked file at its path, or at `fake.localFiles[path]` for a path of another
// system. `fake.program(command, args)` asks the driver directly. Returns the fake with its list of calls.
export async function installFakeDesktop(context) {
  const engine = await nodeEngine();
  const scannedBase64 = sampleBytes('scanned-chase-image.pdf').toString('base64');
  const fake = { beforeAnswer: null, pickPdfFile: () => null, localFiles: {} };
  const driver = () => driverOf(context);
  // A command of the program itself, beside the page's calls (not recorded with them).
  fake.program = (command, args) => driver().call(command, args);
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
        return driver().call(command, { ...args, filePath: fake.localFiles[args.filePath] ?? args.filePath });
      case 'pick_pdf_file':
        return fake.pickPdfFile();
      default:
        if (DRIVER_COMMANDS.includes(command)) return driver().call(command, args);
        throw `The fake desktop program does not answer ${command}`;
    }
  });
  return fake;
}
