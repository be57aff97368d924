// The in-page engine in Node next to the native engine: parse_statement_spans on the same spans of one statement.
//
//   node bench/wasm_bench.mjs ENGINE_BENCH PDF [ROUNDS]
//
// ENGINE_BENCH (bench/engine_bench.cpp) writes the PDF's spans and its own answer and times the native call;
// this script then times the in-page build (build/wasm/quorvel_engine.*) on the same spans text, checks that
// both answers are the same text, and prints the ratio as one summary line. Figures are medians.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { performance } from 'node:perf_hooks';

const kTargetRatio = 2;
const root = fileURLToPath(new URL('../', import.meta.url));

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const [engineBench, pdf, roundsText] = process.argv.slice(2);
if (!engineBench || !pdf) {
  console.error('usage: node bench/wasm_bench.mjs ENGINE_BENCH PDF [ROUNDS]');
  process.exit(2);
}
const rounds = Math.max(1, Number.parseInt(roundsText ?? '9', 10) || 9);
const fileName = pdf.split('/').pop();

const { default: createModule } = await import(`${root}build/wasm/quorvel_engine.mjs`);
const engine = await createModule({ wasmBinary: readFileSync(`${root}build/wasm/quorvel_engine.wasm`) });
if (typeof engine.parse_statement_spans !== 'function') {
  console.log('SUMMARY wasm-vs-native: the in-page build has no parse_statement_spans entry point yet; not measured');
  process.exit(0);
}

const scratch = mkdtempSync(join(tmpdir(), 'quorvel-wasm-bench-'));
try {
  const spansPath = join(scratch, 'spans.json');
  const nativePath = join(scratch, 'native.json');
  const native = JSON.parse(execFileSync(engineBench, [pdf, spansPath, nativePath, String(rounds)], { encoding: 'utf8' }));
  const spansJson = readFileSync(spansPath, 'utf8');
  const nativeAnswer = readFileSync(nativePath, 'utf8');

  let answer = '';
  const timings = [];
  for (let round = 0; round < rounds; ++round) {
    const start = performance.now();
    answer = engine.parse_statement_spans(spansJson, fileName);
    timings.push(performance.now() - start);
  }
  // The same statement, byte for byte: a faster engine that answers differently measures nothing.
  if (answer !== nativeAnswer) {
    console.error('wasm_bench: the in-page answer differs from the native one');
    process.exit(1);
  }
  const statement = JSON.parse(answer);
  const wasmMs = median(timings);
  const ratio = wasmMs / native.medianMs;
  console.log(`spans ${spansJson.length} bytes, ${statement.transactions.length} transactions, ` +
    `reconciled ${statement.reconciliation.reconciled}; native engine alone ${native.engineOnlyMs.toFixed(1)} ms`);
  console.log(`SUMMARY wasm-vs-native: in-page engine in Node ${wasmMs.toFixed(1)} ms, native ` +
    `${native.medianMs.toFixed(1)} ms (spans JSON in, statement JSON out), in-page ${ratio.toFixed(2)}x slower ` +
    `(target <= ${kTargetRatio}x) ${ratio <= kTargetRatio ? 'MET' : 'MISSED'}`);
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
