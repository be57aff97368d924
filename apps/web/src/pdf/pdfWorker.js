// The PDF library's one background worker, shared by every document the page reads. The page creates the
// module worker itself and hands it to the library as its port: under the desktop window's own scheme the
// page's origin may be opaque, and the library would then re-wrap the script and quietly fall back to parsing
// on the page's thread.
import { GlobalWorkerOptions, PDFWorker, getDocument } from 'pdfjs-dist';
import workerScriptUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

// The worker script as an object URL of its own text, or the script's address when it cannot be fetched.
async function workerSource(fetchFile) {
  try {
    const response = await fetchFile(workerScriptUrl);
    if (!response.ok) return workerScriptUrl;
    const script = await response.text();
    return URL.createObjectURL(new Blob([script], { type: 'text/javascript' }));
  } catch {
    return workerScriptUrl;
  }
}

// Resolves once the worker has loaded and announced itself; rejects when its script cannot run.
function workerLoaded(worker) {
  return new Promise((resolve, reject) => {
    const stop = () => {
      worker.removeEventListener('message', onMessage);
      worker.removeEventListener('error', onError);
    };
    const onMessage = (event) => {
      if (event.data?.action !== 'ready') return;
      stop();
      resolve();
    };
    const onError = (event) => {
      stop();
      event.preventDefault?.();
      reject(new Error(`The PDF reader could not start${event.message ? `: ${event.message}` : ''}`));
    };
    worker.addEventListener('message', onMessage);
    worker.addEventListener('error', onError);
  });
}

async function startPdfWorker(fetchFile) {
  const source = await workerSource(fetchFile);
  const worker = new Worker(source, { type: 'module' });
  // The listeners and the library's own handler are attached in this same task, before any message arrives.
  const loaded = workerLoaded(worker);
  GlobalWorkerOptions.workerPort = worker;
  const pdfWorker = PDFWorker.fromPort({ port: worker });
  try {
    await loaded;
  } finally {
    // A module worker has read its script once it runs or fails; the object URL is no longer needed.
    if (source !== workerScriptUrl) URL.revokeObjectURL(source);
  }
  await pdfWorker.promise;
  return pdfWorker;
}

let preparing = null;

// The shared worker: the first call prepares it, later calls wait on the same preparation.
export function preparePdfWorker(fetchFile = globalThis.fetch.bind(globalThis)) {
  if (preparing === null) preparing = startPdfWorker(fetchFile);
  return preparing;
}

// Starts reading one PDF from its bytes on the shared worker and answers the library's loading task, whose
// `destroy` ends the document however far it got. Generated code is never evaluated (the page's policy forbids
// it) and fonts the system has are used for glyph metrics.
export async function startPdfLoading(bytes) {
  const worker = await preparePdfWorker();
  return getDocument({ data: bytes, worker, isEvalSupported: false, useSystemFonts: true });
}
