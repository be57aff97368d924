// The statement view's blocks drawn from records: what each shows, and that texts from a PDF stay text.
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import LedgerTable from '../../src/ui/LedgerTable.jsx';
import ReconciliationCard from '../../src/ui/ReconciliationCard.jsx';
import StatementFileBar, { readingSummary } from '../../src/ui/StatementFileBar.jsx';

const HOSTILE = '<img src=x onerror="alert(1)">';
const textOf = (markup) => markup.replace(/<[^>]+>/g, '|').replace(/\|+/g, '|');

const summary = (fields) => ({
  beginningBalanceCents: 100000,
  totalCreditsCents: 2500,
  totalDebitsCents: 0,
  computedEndingBalanceCents: 102500,
  statementEndingBalanceCents: 102500,
  discrepancyCents: 0,
  hasStatementBalances: true,
  reconciled: true,
  hasRunningBalance: false,
  discrepancyRows: [],
  statusMessage: 'RECONCILED \u00b7 $1,000.00 + $25.00 \u2212 $0.00 = $1,025.00 ($0.00 variance)',
  ...fields,
});
const card = (fields, extra = {}) =>
  renderToStaticMarkup(
    <ReconciliationCard
      statement={{ reconciliation: summary(fields) }}
      continuityChecks={[]}
      duplicateHints={[]}
      onUpdateHeaderBalance={() => {}}
      onJumpToDiscrepancy={() => {}}
      onFilterDiscrepancies={() => {}}
      {...extra}
    />,
  );

describe('reconciliation card', () => {
  it('shows the six cells, debits without debits as a minus and $0.00, and no actions when reconciled', () => {
    const markup = card({});
    expect(textOf(markup)).toContain(
      '|Beginning Balance |Edit|$1,000.00|+ Total Credits|+$25.00|\u2212 Total Debits|-$0.00|= Computed Ending|$1,025.00|' +
        'Statement Ending |Edit|$1,025.00|Variance|$0.00|',
    );
    expect(markup).toContain('title="Click to edit Beginning Balance"');
    expect(markup).toContain('title="Click to edit Statement Ending Balance"');
    expect(markup).toContain('class="equation-cell equation-cell-correct"');
    expect(markup).not.toContain('Go to Row');
    expect(markup).toContain('class="reconciliation-card card set-green"');
  });

  it('offers the first flagged row and the flagged filter, with the variance in the error style', () => {
    const flagged = [{ rowIndex: 9, page: 2 }, { rowIndex: 14, page: 3 }];
    const markup = card({ reconciled: false, discrepancyRows: flagged, statusMessage: 'DISCREPANCY $0.00 \u00b7 2 mismatched' });
    expect(textOf(markup)).toContain('|Go to Row 10 (Page 2)|Show Only Flagged Rows (2)|');
    expect(markup).toContain('equation-cell-error');
    expect(markup).toContain('set-red');
  });

  it('lists balance hand-overs and duplicates after a merge, file names as text', () => {
    const checks = [
      { fromFile: HOSTILE, toFile: 'feb.pdf', prevEndingCents: 500000, nextBeginningCents: 501000, gapCents: 1000, continuous: false },
    ];
    const markup = card({}, { continuityChecks: checks, duplicateHints: [{}, {}] });
    expect(markup).not.toContain('<img');
    expect(textOf(markup)).toContain('\u26a0 &lt;img src=x onerror=&quot;alert(1)&quot;&gt; ($5,000.00) \u2192 feb.pdf ($5,010.00): |Gap +$10.00|');
    expect(textOf(markup)).toContain('|\u26a0 2 possible duplicate transactions across the merged files|');
  });
});

const transaction = (fields) => ({
  date: '2024-01-05',
  payee: '',
  description: 'ZELLE',
  section: 'DEPOSITS',
  page: 2,
  checkNumber: null,
  reference: null,
  amountCents: 5000,
  direction: 'credit',
  runningBalanceCents: null,
  fitid: 'QV1',
  edited: false,
  ...fields,
});
const ledger = (props) =>
  renderToStaticMarkup(
    <LedgerTable
      transactions={[]}
      discrepancyRows={[]}
      hasRunningBalance={false}
      filter="all"
      onFilterChange={() => {}}
      highlightedRowIndex={null}
      onSaveTransaction={() => {}}
      onFlipDirection={() => {}}
      {...props}
    />,
  );

describe('ledger table', () => {
  it('spans the empty row over six or seven columns', () => {
    expect(ledger({})).toContain('<td colSpan="6" class="ledger-empty">No transactions match this filter.</td>');
    expect(ledger({ hasRunningBalance: true })).toContain('<td colSpan="7" class="ledger-empty">');
  });

  it('tags a row and details its mismatch, descriptions as text', () => {
    const rows = [
      transaction({ description: HOSTILE, checkNumber: '1042', reference: 'R9', edited: true, amountCents: -16250, direction: 'debit', runningBalanceCents: 10000 }),
      transaction({ amountCents: 0 }),
    ];
    const discrepancyRows = [
      { rowIndex: 0, deltaCents: -999, message: 'first' },
      { rowIndex: 0, deltaCents: -4250, message: 'Page 2 line 7: expected balance $1.00 but statement shows $2.00 (delta -$42.50).' },
    ];
    const markup = ledger({ transactions: rows, discrepancyRows, hasRunningBalance: true, highlightedRowIndex: 0 });
    expect(markup).not.toContain('<img');
    expect(markup).toContain('id="ledger-row-0" class="ledger-row ledger-row-flagged ledger-row-highlighted" data-discrepancy="true"');
    expect(markup).toContain('id="ledger-row-1" class="ledger-row" data-discrepancy="false"');
    expect(textOf(markup)).toContain(
      '|DEPOSITS|p.2|Check #1042|Ref R9|Edited|Balance Mismatch (-$42.50)|' +
        'Page 2 line 7: expected balance $1.00 but statement shows $2.00 (off by -$42.50).|',
    );
    expect(textOf(markup)).toContain('|DR \u2212|-$162.50|$100.00|');
    expect(textOf(markup)).toContain('|CR +|$0.00|\u2014|');
    expect(textOf(markup)).toContain('|All (2)|Flagged (2)|Credits (1)|Debits (1)|');
    // What a screen reader names: the table, its rows by their place, and each row's buttons by the row.
    expect(markup).toContain('<table class="ledger-table" aria-rowcount="3"><caption class="visually-hidden">Transactions, 2 of 2 shown</caption>');
    expect(markup).toContain('aria-rowindex="2" aria-current="true" tabindex="-1"');
    expect(markup).toContain('aria-label="DR, row 1: debit, switch to credit">DR \u2212</button>');
    expect(markup).toContain('aria-label="CR, row 2: credit, switch to debit">CR +</button>');
    expect(markup).toContain('aria-label="Edit row 2">Edit</button>');
  });

  it('keeps only the rows near the window of a long statement, placed by the space around them', () => {
    const rows = Array.from({ length: 5000 }, (_, at) => transaction({ description: `ROW ${at + 1}` }));
    const markup = ledger({ transactions: rows });
    const drawn = [...markup.matchAll(/<tr id="ledger-row-(\d+)"[^>]* aria-rowindex="(\d+)"/g)].map((match) => [
      Number(match[1]),
      Number(match[2]),
    ]);
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThan(200);
    expect(drawn.every(([index, rowIndex], at) => index === at && rowIndex === at + 2)).toBe(true);
    expect(markup).toContain('aria-rowcount="5001"');
    expect(markup).toMatch(/<tr class="ledger-spacer" aria-hidden="true" style="height:\d+px"><td colSpan="6"><\/td><\/tr><\/tbody>/);
    // Under a filter the place numbers count what is shown; the row numbers stay the statement's.
    const credits = ledger({ transactions: [transaction({ amountCents: -1 }), ...rows.slice(0, 3)], filter: 'credits' });
    expect(credits).toMatch(/<tr id="ledger-row-1"[^>]* aria-rowindex="2"/);
    expect(credits).toContain('Transactions, 3 of 4 shown');
  });
});

describe('statement file bar', () => {
  it.each([
    [{ pageCount: 1, filteredNoiseLines: 0 }, 1, null, null, '1 page \u00b7 1 transactions'],
    [{ pageCount: 3, filteredNoiseLines: 6 }, 44, 132, null, '3 pages \u00b7 44 transactions \u00b7 6 header and footer lines skipped \u00b7 read in 132 ms'],
    [{ pageCount: 0, filteredNoiseLines: 0 }, 0, 1, 'On-device OCR', '0 pages \u00b7 0 transactions \u00b7 read in 1 ms \u00b7 On-device OCR'],
  ])('%o', (metadata, count, readTimeMs, ocrLabel, expected) => {
    expect(readingSummary(metadata, count, readTimeMs, ocrLabel)).toBe(expected);
  });

  it('shows the period only when both ends are known, and names as text', () => {
    const metadata = {
      fileName: HOSTILE,
      bankName: 'Chase',
      accountLabel: 'Checking',
      accountLast4: '4321',
      periodStart: '2024-01-01',
      periodEnd: null,
      pageCount: 1,
      filteredNoiseLines: 0,
    };
    const markup = renderToStaticMarkup(
      <StatementFileBar statement={{ metadata, transactions: [] }} readTimeMs={null} ocrLabel={null} onOpenPicker={() => {}} onOpenSample={() => {}} onClose={() => {}} />,
    );
    expect(markup).not.toContain('<img');
    expect(markup).not.toContain('\u2192');
    expect(textOf(markup)).toContain('|Chase|Checking \u00b7 ****4321|1 page \u00b7 0 transactions|');
  });
});
