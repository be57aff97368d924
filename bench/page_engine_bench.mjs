// The in-page engine's browser build under Node: re-check, merge and both export kinds on statements of a few
// thousand rows, best of five runs each. Run after scripts/build-wasm.sh: node bench/page_engine_bench.mjs
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../', import.meta.url));
const { default: createModule } = await import(`${root}build/wasm/quorvel_engine.mjs`);
const engine = await createModule({ wasmBinary: readFileSync(`${root}build/wasm/quorvel_engine.wasm`) });

const two = (n) => String(n).padStart(2, '0');

function month(index, rows) {
  const transactions = [];
  let balance = 100000 * index;
  for (let row = 0; row < rows; row += 1) {
    const amountCents = (row % 5 === 0 ? 1 : -1) * (100 + ((row * 7919 + index * 13) % 50000));
    balance += amountCents;
    transactions.push({
      id: `tx-${two(row + 1)}`, page: 1 + Math.floor(row / 45), lineIndex: 1 + (row % 45),
      date: `2024-${two(index)}-${two(1 + (row % 28))}`, rawDate: `${two(index)}/${two(1 + (row % 28))}`,
      payee: 'VENDOR', description: `CARD PURCHASE VENDOR #${(row * 37) % 211}`, section: 'Transactions',
      checkNumber: null, reference: null, amountCents, direction: amountCents < 0 ? 'debit' : 'credit',
      runningBalanceCents: balance, fitid: '', sourceFile: null, edited: false,
    });
  }
  return {
    metadata: {
      fileName: `month-${two(index)}.pdf`, bankProfile: 'chase', bankName: 'Chase Business / Banking',
      accountLabel: 'Business Checking', accountLast4: '4321', currency: 'USD', periodStart: `2024-${two(index)}-01`,
      periodEnd: `2024-${two(index)}-28`, beginningBalanceCents: 100000 * index, endingBalanceCents: balance,
      pageCount: Math.ceil(rows / 45), filteredNoiseLines: 0,
    },
    transactions,
    reconciliation: {
      beginningBalanceCents: 0, totalCreditsCents: 0, totalDebitsCents: 0, netChangeCents: 0,
      computedEndingBalanceCents: 0, statementEndingBalanceCents: 0, discrepancyCents: 0,
      hasStatementBalances: false, hasRunningBalance: false, reconciled: false, discrepancyRows: [], statusMessage: '',
    },
    warnings: [],
  };
}

function best(name, run) {
  let fastest = Infinity;
  for (let i = 0; i < 5; i += 1) {
    const start = performance.now();
    run();
    fastest = Math.min(fastest, performance.now() - start);
  }
  console.log(`${name}: best of 5 runs ${fastest.toFixed(1)} ms`);
}

const statement = JSON.stringify(month(1, 5000));
const year = JSON.stringify(Array.from({ length: 12 }, (_, i) => month(i + 1, 2000)));
best('reconcile_statement_json (5,000 rows)', () => engine.reconcile_statement_json(statement));
best('export_statement_text qbo (5,000 rows)', () => engine.export_statement_text(statement, 'qbo'));
best('export_statement_xlsx (5,000 rows)', () => engine.export_statement_xlsx(statement));
best('merge_statements_json (12 x 2,000 rows)', () => engine.merge_statements_json(year));
