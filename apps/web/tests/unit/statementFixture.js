// Small statements in their JSON form, and the in-page engine as scripts/build-wasm.sh built it, for tests that
// run engine entry points under Node.
import { readFileSync } from 'node:fs';
import { instantiateQuorvelEngine } from '../../src/engine/quorvelEngine.js';

export function startEngine() {
  const wasmBinary = readFileSync(new URL('../../src/engine/generated/quorvel_engine.wasm', import.meta.url));
  return instantiateQuorvelEngine({ wasmBinary });
}

export function row(index, amountCents, runningBalanceCents) {
  return {
    id: `tx-000${index}`, page: 1, lineIndex: 6 + index, date: `2024-01-0${index}`, rawDate: `01/0${index}`,
    payee: 'ACME', description: `ACME ${index}`, section: 'Transactions', checkNumber: null, reference: null,
    amountCents, direction: amountCents < 0 ? 'debit' : 'credit', runningBalanceCents, fitid: '', sourceFile: null,
    edited: false,
  };
}

export function statement(beginningBalanceCents, endingBalanceCents, transactions, fileName = 'jan.pdf') {
  return {
    metadata: {
      fileName, bankProfile: 'chase', bankName: 'Chase', accountLabel: 'Checking Account',
      accountLast4: '4821', currency: 'USD', periodStart: '2024-01-01', periodEnd: '2024-01-31',
      beginningBalanceCents, endingBalanceCents, pageCount: 1, filteredNoiseLines: 0,
    },
    transactions,
    // Replaced by the check; only its shape matters here.
    reconciliation: {
      beginningBalanceCents: 0, totalCreditsCents: 0, totalDebitsCents: 0, netChangeCents: 0,
      computedEndingBalanceCents: 0, statementEndingBalanceCents: 0, discrepancyCents: 0,
      hasStatementBalances: false, hasRunningBalance: false, reconciled: false, discrepancyRows: [],
      statusMessage: '',
    },
    warnings: [],
  };
}
