// Checks that the page and the program read the same statement from a PDF: the page's spans (PDF.js text items
// through apps/web/src/pdf/spanGeometry.js, as the page makes them) parsed by native_parse_and_reconcile, against
// the program's own route (the same command with the file's path). A PDF without text for the page is skipped. Prints one line per PDF and the fields that
// differ; exits 1 when any statement differs.
//
//   node tools/page-parity.mjs QUORVEL_COMMANDS PDFJS_DIST_DIR PDF...
// PDFJS_DIST_DIR: a pdfjs-dist 4.10 package folder (apps/web/node_modules/pdfjs-dist after npm ci).
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { basename, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';
import { spanFromTextItem } from '../apps/web/src/pdf/spanGeometry.js';

const [commands, pdfjsDir, ...pdfs] = process.argv.slice(2);
if (!commands || !pdfjsDir || pdfs.length === 0) {
  console.error('usage: node tools/page-parity.mjs QUORVEL_COMMANDS PDFJS_DIST_DIR PDF...');
  process.exit(2);
}
const pdfjs = await import(pathToFileURL(resolve(pdfjsDir, 'legacy/build/pdf.mjs')).href);

async function pageSpans(path) {
  const document = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(path)), isEvalSupported: false, verbosity: 0 }).promise;
  const spans = [];
  for (let number = 1; number <= document.numPages; number += 1) {
    const page = await document.getPage(number);
    const { transform } = page.getViewport({ scale: 1 });
    for (const item of (await page.getTextContent()).items) {
      const span = spanFromTextItem(item, transform, number);
      if (span !== null) spans.push(span);
    }
  }
  await document.destroy();
  return spans;
}

function parse(args) {
  const answer = JSON.parse(execFileSync(commands, ['native_parse_and_reconcile', JSON.stringify(args)], {
    maxBuffer: 1 << 28,
  }));
  return answer.statement;
}

// What a bookkeeper sees: the header's facts, every row and the check.
function facts(statement) {
  const { metadata, transactions, reconciliation } = statement;
  return {
    bank: metadata.bankProfile,
    account: metadata.accountLast4,
    period: [metadata.periodStart, metadata.periodEnd],
    balances: [metadata.beginningBalanceCents, metadata.endingBalanceCents],
    rows: transactions.map((row) => [row.date, row.amountCents, row.runningBalanceCents, row.description]),
    reconciled: reconciliation.reconciled,
    discrepancy: reconciliation.discrepancyCents,
  };
}

let differing = 0;
for (const path of pdfs) {
  const name = basename(path);
  const spans = await pageSpans(path);
  if (spans.length === 0) {
    console.log(`skipped ${name}: no text for the page (it would ask for OCR)`);
    continue;
  }
  const page = facts(parse({ fileName: name, spans }));
  const program = facts(parse({ fileName: name, filePath: resolve(path) }));
  const fields = Object.keys(page).filter((key) => JSON.stringify(page[key]) !== JSON.stringify(program[key]));
  if (fields.length === 0) {
    console.log(`same    ${name}: ${program.rows.length} rows, reconciled ${program.reconciled}`);
    continue;
  }
  differing += 1;
  console.log(`DIFFERS ${name}: ${fields.join(', ')}`);
  for (const key of fields) {
    if (key !== 'rows') {
      console.log(`  ${key}: page ${JSON.stringify(page[key])} program ${JSON.stringify(program[key])}`);
      continue;
    }
    const count = Math.max(page.rows.length, program.rows.length);
    for (let i = 0; i < count; i += 1) {
      const a = JSON.stringify(page.rows[i]);
      const b = JSON.stringify(program.rows[i]);
      if (a !== b) console.log(`  row ${i + 1}: page ${a}\n         program ${b}`);
    }
  }
}
process.exit(differing === 0 ? 0 : 1);
