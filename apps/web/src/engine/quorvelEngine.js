// The page's door to the in-page engine: loads the WebAssembly module once and wraps each entry point so that
// records go in and come out as page values (JSON text in between) and a failure is an Error with the engine's text.
import createModule from './generated/quorvel_engine.mjs';
import { decodeExactAnswer } from '../statement/exactFigures.js';

const defaultWasmUrl = new URL('./generated/quorvel_engine.wasm', import.meta.url);

// Compiles the module while it streams in; a server that does not answer with "application/wasm" makes
// streaming compilation refuse the response, and then the whole file is read first and compiled.
async function compileFromNetwork(url, fetchFile) {
  const response = await fetchFile(url);
  if (!response.ok) throw new Error(`Failed to fetch the engine module: HTTP ${response.status}`);
  if (typeof WebAssembly.compileStreaming === 'function') {
    try {
      return await WebAssembly.compileStreaming(response.clone());
    } catch (error) {
      if (!(error instanceof TypeError)) throw error;
    }
  }
  return WebAssembly.compile(await response.arrayBuffer());
}

function wrap(module) {
  const call = (entry, ...texts) => module[entry](...texts);
  return {
    version: call('engine_version'),
    // Statements and merges only come out when the page can hold every figure in them exactly.
    parseStatementSpans: (spans, fileName) =>
      decodeExactAnswer(call('parse_statement_spans', JSON.stringify(spans), fileName)),
    reconcileStatement: (statement) => decodeExactAnswer(call('reconcile_statement_json', JSON.stringify(statement))),
    mergeStatements: (statements) => decodeExactAnswer(call('merge_statements_json', JSON.stringify(statements))),
    exportStatementText: (statement, format) =>
      JSON.parse(call('export_statement_text', JSON.stringify(statement), format)),
    exportStatementXlsx: (statement) => {
      const result = call('export_statement_xlsx', JSON.stringify(statement));
      return Array.isArray(result.bytes) ? { ...result, bytes: Uint8Array.from(result.bytes) } : result;
    },
  };
}

// Starts one engine. `wasmBinary` (bytes) skips the network; otherwise the module is fetched from `wasmUrl`.
export async function instantiateQuorvelEngine({ wasmBinary, wasmUrl = defaultWasmUrl, fetch: fetchFile } = {}) {
  if (wasmBinary) return wrap(await createModule({ wasmBinary }));
  const compiled = await compileFromNetwork(wasmUrl, fetchFile ?? globalThis.fetch.bind(globalThis));
  // The module factory does not hear of a failure inside this hook, so it is raced against the factory.
  let failInstantiation;
  const failed = new Promise((resolve, reject) => {
    failInstantiation = reject;
  });
  const instantiateWasm = (imports, receiveInstance) => {
    WebAssembly.instantiate(compiled, imports)
      .then((instance) => receiveInstance(instance, compiled), failInstantiation);
    return {};
  };
  return wrap(await Promise.race([createModule({ instantiateWasm }), failed]));
}

let loading = null;

// The page's one engine: the first call starts the load, every later call waits on that same load, and a
// failed load stays failed until the page is reloaded.
export function loadQuorvelEngine(options) {
  if (loading === null) loading = instantiateQuorvelEngine(options);
  return loading;
}
