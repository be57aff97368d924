// The desktop program as the browser tests see it through the fake bridge: fixed runtime facts, a watch status
// that the test sets, answers per command (a value, a function of the arguments, or a thrown text), and answers
// that can be held until the test releases them.
import { createHash } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { nodeEngine } from './fakeDesktop.js';
import { DESKTOP_RUNTIME_INFO, installFakeBridge } from './harness.js';

// `native_parse_and_reconcile` for spans the page sends, parsed by the same core sources as the program's.
export async function parseLikeDesktop() {
  const engine = await nodeEngine();
  return ({ spans, fileName }) => ({
    statement: engine.parseStatementSpans(spans, fileName),
    engine: 'native_engine',
    usedOcr: false,
    spanCount: spans.length,
    durationMs: 12,
  });
}

// `native_save_export`: reads the statement back from its JSON text, writes the format's file at the trimmed path
// and answers the receipt with the SHA-256 of the bytes written.
export async function saveLikeDesktop() {
  const engine = await nodeEngine();
  return ({ statementJson, format, outputPath }) => {
    const statement = JSON.parse(statementJson);
    const file = format === 'xlsx' ? engine.exportStatementXlsx(statement) : engine.exportStatementText(statement, format);
    const bytes = format === 'xlsx' ? Buffer.from(file.bytes) : Buffer.from(file.content, 'utf8');
    const path = outputPath.trim();
    writeFileSync(path, bytes);
    return {
      format,
      outputPath: path,
      filename: file.filename,
      byteSize: bytes.length,
      sha256: createHash('sha256').update(bytes).digest('hex'),
      exportedCount: file.exportedCount,
      totalCount: file.totalCount,
    };
  };
}

export const IDLE_STATUS = Object.freeze({
  running: false,
  inboxDir: null,
  outputDir: null,
  exportFormats: ['qbo', 'xlsx'],
  lastRunUnix: null,
  totalRuns: 0,
  lastReport: null,
  lastError: null,
});

export function entry(fileName, status, transactionCount, message, extra = {}) {
  return {
    fileName,
    sourcePath: `/srv/statements/inbox/${fileName}`,
    sourceSha256: status === 'error' ? '' : 'c'.repeat(64),
    processedAtUnix: 1767225600,
    extractionEngine: status === 'error' ? 'none' : 'pdf_vector',
    usedOcr: false,
    bankProfile: status === 'error' ? 'Unknown' : 'Chase',
    transactionCount,
    beginningBalanceCents: 0,
    computedEndingBalanceCents: 0,
    statementEndingBalanceCents: 0,
    discrepancyCents: 0,
    status,
    exportedFiles: [],
    message,
    ...extra,
  };
}

export const RECONCILED_CHASE = entry(
  'chase-business-3p.pdf',
  'reconciled',
  44,
  'RECONCILED ($0.00 diff) \u00b7 44 transactions exported automatically.',
);
export const TAMPERED_HELD = entry(
  'tampered-discrepancy.pdf',
  'needs_review',
  44,
  'NEEDS REVIEW: DISCREPANCY $42.50 \u00b7 1 mismatched running-balance row(s) pinpointed for review. ' +
    '(export withheld to prevent unbalanced accounting entry)',
  { discrepancyCents: 4250 },
);

export function runReport(entries, outputDir = '/srv/statements/out') {
  const count = (status) => entries.filter((one) => one.status === status).length;
  return {
    manifestPath: `${outputDir}/reconciliation-manifest.json`,
    manifest: {
      schemaVersion: 1,
      generatedAtUnix: 1767225600,
      inboxDir: '/srv/statements/inbox',
      outputDir,
      totalFiles: entries.length,
      reconciledCount: count('reconciled'),
      needsReviewCount: count('needs_review'),
      errorCount: count('error'),
      entries,
    },
  };
}

// `answers[command]` (also `desk.answers`, which a test may change): a value, a function (args) => value, or a function that throws a text to refuse. The
// watch status starts idle and is answered to every poll; `hold(command)` keeps that command's next answer
// back until the returned release is called.
export async function installDesktopDouble(context, answers = {}, options) {
  const desk = {
    answers,
    status: { ...IDLE_STATUS },
    held: new Map(),
    hold(command) {
      let release;
      const released = new Promise((resolve) => {
        release = resolve;
      });
      desk.held.set(command, released);
      return release;
    },
    callsOf: (command) => desk.calls.filter((call) => call.command === command),
  };
  desk.calls = await installFakeBridge(
    context,
    async (command, args) => {
      const waiting = desk.held.get(command);
      if (waiting) {
        desk.held.delete(command);
        await waiting;
      }
      if (command === 'desktop_runtime_info') return DESKTOP_RUNTIME_INFO;
      const answer = desk.answers[command];
      if (typeof answer === 'function') return answer(args, desk);
      if (answer !== undefined) return answer;
      if (command === 'get_watch_folder_status') return desk.status;
      return null;
    },
    options,
  );
  return desk;
}
