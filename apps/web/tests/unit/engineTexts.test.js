// The page's wording of texts the in-page engine really writes (the build that scripts/build-wasm.sh made).
import { beforeAll, describe, expect, it } from 'vitest';
import { humanizeMessage } from '../../src/pageText.js';
import { row, startEngine, statement } from './statementFixture.js';

let engine;

beforeAll(async () => {
  engine = await startEngine();
});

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
