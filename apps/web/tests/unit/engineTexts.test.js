// The page's wording of texts the in-page engine really writes (the build that scripts/build-wasm.sh made).
import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, it } from 'vitest';
import { instantiateQuorvelEngine } from '../../src/engine/quorvelEngine.js';
import { humanizeMessage } from '../../src/pageText.js';

let engine;

beforeAll(async () => {
  const wasmBinary = readFileSync(new URL('../../src/engine/generated/quorvel_engine.wasm', import.meta.url));
  engine = await instantiateQuorvelEngine({ wasmBinary });
});

function row(index, amountCents, runningBalanceCents) {
  return {
    id: `tx-000${index}`, page: 1, lineIndex: 6 + index, date: `2024-01-0${index}`, rawDate: `01/0${index}`,
    payee: 'ACME', description: `ACME ${index}`, section: 'Transactions', checkNumber: null, reference: null,
    amountCents, direction: amountCents < 0 ? 'debit' : 'credit', runningBalanceCents, fitid: '', sourceFile: null,
    edited: false,
  };
}

function statement(beginningBalanceCents, endingBalanceCents, transactions) {
  return {
    metadata: {
      fileName: 'jan.pdf', bankProfile: 'chase', bankName: 'Chase', accountLabel: 'Checking Account',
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

describe('engine texts as the page shows them', () => {
  it('splits the missing-balance status into two sentences', () => {
    const checked = engine.reconcileStatement(statement(100000, null, [row(1, 500, null)]));
    expect(checked.reconciliation.statusMessage).toContain(' \u2014 enter');
    expect(humanizeMessage(checked.reconciliation.statusMessage)).toBe(
      'Statement beginning or ending balance missing. Enter header balances to verify reconciliation.',
    );
  });

  it('says how far a row is off, with the same amount', () => {
    const checked = engine.reconcileStatement(
      statement(100000, 95750, [row(1, 5000, 105000), row(2, -9250, 100000)]),
    );
    const [flagged] = checked.reconciliation.discrepancyRows;
    expect(flagged.message).toBe(
      'Page 1 line 8: expected balance $957.50 but statement shows $1,000.00 (delta $42.50).',
    );
    expect(humanizeMessage(flagged.message)).toBe(flagged.message.replace('(delta ', '(off by '));
  });

  it('leaves a reader error as it is written', () => {
    let message = '';
    try {
      engine.reconcileStatement({ metadata: {} });
    } catch (error) {
      message = error.message;
    }
    expect(message).toMatch(/^Invalid StatementResult JSON: /);
    expect(humanizeMessage(message)).toBe(message);
  });
});
