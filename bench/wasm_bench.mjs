// The in-page engine in Node next to the native engine: parse_statement_spans on the same spans of one statement.
//
//   node bench/wasm_bench.mjs ENGINE_BENCH PDF [ROUNDS]
//
// ENGINE_BENCH (bench/engine_bench.cpp) writes the PDF's spans and its own answer and times the native call;
// this script times the in-page build (build/wasm/quorvel_engine.*) on the same spans text right after, checks
// that both answers are the same text, and prints the ratio as one summary line. Figures are medians.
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
  // Rounds alternate between the two engines, so that a change in the machine's load hits both alike; the
  // headline is the median of the per-round ratios.
  const native = [];
  const nativeEngineOnly = [];
  const inPage = [];
  const ratios = [];
  let spansJson = '';
  for (let round = 0; round < rounds; ++round) {
    if (round === 0) {
      execFileSync(engineBench, [pdf, spansPath, nativePath, '1']);
      spansJson = readFileSync(spansPath, 'utf8');
      // Warm-up: the first calls run while the engine's code is still being optimised and its heap grows.
      for (let call = 0; call < 2; ++call) engine.parse_statement_spans(spansJson, fileName);
    }
    const figures = JSON.parse(execFileSync(engineBench, [pdf, spansPath, nativePath, '3'], { encoding: 'utf8' }));
    const nativeAnswer = readFileSync(nativePath, 'utf8');
    const timings = [];
    let answer = '';
    for (let call = 0; call < 3; ++call) {
      const start = performance.now();
      answer = engine.parse_statement_spans(spansJson, fileName);
      timings.push(performance.now() - start);
    }
    // The same statement, byte for byte: a faster engine that answers differently measures nothing.
    if (answer !== nativeAnswer) {
      console.error('wasm_bench: the in-page answer differs from the native one');
      process.exit(1);
    }
    native.push(figures.medianMs);
    nativeEngineOnly.push(figures.engineOnlyMs);
    inPage.push(median(timings));
    ratios.push(median(timings) / figures.medianMs);
  }
  const statement = JSON.parse(readFileSync(nativePath, 'utf8'));
  const ratio = median(ratios);
  console.log(`spans ${spansJson.length} bytes, ${statement.transactions.length} transactions, ` +
    `reconciled ${statement.reconciliation.reconciled}; native engine alone ${median(nativeEngineOnly).toFixed(1)} ms`);
  console.log(`SUMMARY wasm-vs-native: in-page engine in Node ${median(inPage).toFixed(1)} ms, native ` +
    `${median(native).toFixed(1)} ms (spans JSON in, statement JSON out), in-page ${ratio.toFixed(2)}x slower ` +
    `(median of ${rounds} paired rounds; target <= ${kTargetRatio}x) ${ratio <= kTargetRatio ? 'MET' : 'MISSED'}`);
} finally {
  rmSync(scratch, { recursive: true, force: true });
}
