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

// Statements read from spans, and their re-checks after a correction. The whole statement through JSON both ways takes seconds on a
// statement of tens of thousands of rows, so the module keeps the statement it last answered with, and when the
// next one is that same statement with a few rows or the metadata replaced (the page never changes a record in
// place: a correction makes new row and statement records and keeps the others), only those go to the module,
// and the answer is built from the statement kept here. Anything else, or any failure on that way, goes the
// whole way, which gives the same statement and the same errors.
function statementRecheck(call) {
  // The statement the module keeps, as the page got it, or null while the module keeps none the page may
  // hold. It is held weakly, so that a statement the page has closed is not held on to here.
  let keptRef = null;

  // The corrections that turn `kept` into `statement` ({ metadata: null when unchanged, rows }), or null.
  function changesSince(kept, statement) {
    if (kept === undefined || kept === null || statement === null || typeof statement !== 'object') return null;
    const { transactions } = statement;
    if (!Array.isArray(transactions) || transactions.length !== kept.transactions.length) return null;
    if (statement.reconciliation !== kept.reconciliation || statement.warnings !== kept.warnings) return null;
    let metadata = null;
    if (statement.metadata !== kept.metadata) {
      // null means "unchanged" to the module; the whole way reports a missing metadata.
      if (statement.metadata === null || statement.metadata === undefined) return null;
      metadata = statement.metadata;
    }
    const rows = [];
    for (let index = 0; index < transactions.length; index += 1) {
      if (transactions[index] !== kept.transactions[index]) rows.push({ index, transaction: transactions[index] });
    }
    return { metadata, rows };
  }

  function recheckChanges(statement, changes) {
    const answer = decodeExactAnswer(call('recheck_session_update', JSON.stringify(changes)));
    const transactions = statement.transactions.slice();
    for (const { index, transaction } of answer.rows) transactions[index] = transaction;
    return { metadata: answer.metadata, transactions, reconciliation: answer.reconciliation, warnings: statement.warnings };
  }

  // A statement read from spans is kept by the module as it answers, so that the first correction after
  // opening is already one of the changed rows only.
  const parse = (spans, fileName) => {
    keptRef = null;
    const answer = decodeExactAnswer(call('recheck_session_parse', JSON.stringify(spans), fileName));
    keptRef = new WeakRef(answer);
    return answer;
  };

  const recheck = (statement) => {
    const changes = changesSince(keptRef?.deref(), statement);
    keptRef = null;
    let answer = null;
    if (changes !== null) {
      try {
        answer = recheckChanges(statement, changes);
      } catch {
        // The whole way below answers this statement, or fails with its own error.
      }
    }
    answer ??= decodeExactAnswer(call('recheck_session_open', JSON.stringify(statement)));
    keptRef = new WeakRef(answer);
    return answer;
  };
  return { parse, recheck };
}

// The page's engine over a started module.
export function wrapEngineModule(module) {
  const call = (entry, ...texts) => module[entry](...texts);
  const statements = statementRecheck(call);
  return {
    version: call('engine_version'),
    // Statements and merges only come out when the page can hold every figure in them exactly.
    parseStatementSpans: statements.parse,
    reconcileStatement: statements.recheck,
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
  if (wasmBinary) return wrapEngineModule(await createModule({ wasmBinary }));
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
  return wrapEngineModule(await Promise.race([createModule({ instantiateWasm }), failed]));
}

let loading = null;

// The page's one engine: the first call starts the load, every later call waits on that same load, and a
// failed load stays failed until the page is reloaded.
export function loadQuorvelEngine(options) {
  if (loading === null) loading = instantiateQuorvelEngine(options);
  return loading;
}
