// Statements opened in the built page (web mode): every text-layer sample against its ground truth, the
// tampered sample from the flag to the correction, headers without balances, merges and bad files.
import { describe, expect, it } from 'vitest';
import { formatCents } from '../../src/pageText.js';
import {
  CLEAN_RUN,
  cleanRunFacts,
  holdEngineModule,
  newRecordingPage,
  pageAddress,
  screenshot,
  useChromiumSession,
  waitForEngineReady,
} from './harness.js';
import {
  FIXTURES_DIRECTORY,
  TEXT_LAYER_SAMPLES,
  alertText,
  cardFacts,
  dropFiles,
  editRow,
  equationOf,
  fileBarSummary,
  ledgerRow,
  ledgerRows,
  loadingText,
  nativeStatements,
  pdfFile,
  pickFiles,
  sampleBytes,
  samplePath,
  tabTexts,
  truthOf,
  typeHeaderBalance,
  waitForStatement,
} from './statementPage.js';

const session = useChromiumSession();

const QUIRKS = `${FIXTURES_DIRECTORY}quirks-no-balances.pdf`;

// The card's top border and badge wear the solid colour of its status set.
const statusColours = (page) =>
  page.locator('.reconciliation-card').evaluate((card) => ({
    border: getComputedStyle(card).borderTopColor,
    borderWidth: getComputedStyle(card).borderTopWidth,
    badge: getComputedStyle(card.querySelector('.status-badge')).backgroundColor,
    badgeText: getComputedStyle(card.querySelector('.status-badge')).color,
  }));
const statusSet = (solid) => ({ border: solid, borderWidth: '3px', badge: solid, badgeText: 'rgb(255, 255, 255)' });
const GREEN = statusSet('rgb(23, 105, 74)');
const RED = statusSet('rgb(179, 38, 30)');
const AMBER = statusSet('rgb(168, 105, 10)');
const leftBar = (page, index) => ledgerRow(page, index).locator('td').first().evaluate((cell) => {
  const style = getComputedStyle(cell);
  return `${style.borderLeftWidth} ${style.borderLeftColor}`;
});

describe('text-layer samples', () => {
  it('show every row, the equation and the flags of the ground truth, and the native descriptions', async () => {
    const page = await session.readyPage();
    const natives = nativeStatements();
    for (const name of TEXT_LAYER_SAMPLES) {
      await pickFiles(page, [samplePath(name)]);
      await waitForStatement(page, name);
      const truth = truthOf(name);
      const printsBalances = truth.transactions.some((row) => row.runningBalanceCents !== null);
      const rows = await ledgerRows(page);
      const shown = rows.map((row) => ({ date: row.date, amount: row.amount, balance: row.balance }));
      const expected = truth.transactions.map((row) => ({
        date: row.date,
        amount: formatCents(row.amountCents, true),
        balance: !printsBalances ? null : row.runningBalanceCents === null ? '\u2014' : formatCents(row.runningBalanceCents),
      }));
      expect({ name, shown }).toEqual({ name, shown: expected });
      expect({ name, descriptions: rows.map((row) => row.description) }).toEqual({
        name,
        descriptions: natives[name].transactions.map((row) => row.description),
      });
      expect({ name, equation: await equationOf(page) }).toEqual({
        name,
        equation: {
          'Beginning Balance Edit': formatCents(truth.beginningBalanceCents),
          '+ Total Credits': formatCents(truth.totalCreditsCents, true),
          '\u2212 Total Debits': `-${formatCents(truth.totalDebitsCents)}`,
          '= Computed Ending': formatCents(
            truth.beginningBalanceCents + truth.totalCreditsCents - truth.totalDebitsCents,
          ),
          'Statement Ending Edit': formatCents(truth.endingBalanceCents),
          Variance: formatCents(truth.expected.discrepancyCents, true),
        },
      });
      const flagged = rows.flatMap((row, index) => (row.flagged === 'true' ? [index] : []));
      expect({ name, flagged }).toEqual({ name, flagged: truth.expected.discrepancyRowIndexes });
      expect((await cardFacts(page)).reconciled).toBe(String(truth.expected.reconciled));
    }
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('reads Chase as reconciled, with its counts in the tabs and the file bar', async () => {
    const page = await session.readyPage();
    await page.locator('[data-sample="chase"]').click();
    await waitForStatement(page, 'chase-business-3p.pdf');
    const facts = await cardFacts(page);
    expect(facts).toEqual({
      reconciled: 'true',
      badge: 'RECONCILED \u00b7 $0.00',
      status: '$42,500.00 + $70,759.95 \u2212 $58,711.95 = $54,548.00 ($0.00 variance)',
      actions: [],
    });
    const truth = truthOf('chase-business-3p.pdf');
    const credits = truth.transactions.filter((row) => row.amountCents >= 0).length;
    expect(await tabTexts(page)).toEqual(['All (44)', 'Flagged (0)', `Credits (${credits})`, `Debits (${44 - credits})`]);
    expect(await fileBarSummary(page)).toMatch(
      /^3 pages \u00b7 44 transactions \u00b7 \d+ header and footer lines skipped \u00b7 read in \d+ ms$/,
    );
    expect(await page.locator('.file-bar .chip').allTextContents()).toEqual([
      'Chase Business / Banking',
      expect.stringMatching(/ \u00b7 \*\*\*\*4321$/),
      '2024-01-01 \u2192 2024-01-31',
      expect.any(String),
    ]);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

describe('the tampered sample', () => {
  it('flags row 35, jumps to it, and reconciles once the amount is corrected', async () => {
    const context = await session.newContext();
    const page = await newRecordingPage(context);
    await page.clock.install();
    await page.goto(pageAddress());
    await waitForEngineReady(page);
    await page.locator('[data-sample="tampered"]').click();
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    expect(await cardFacts(page)).toEqual({
      reconciled: 'false',
      badge: 'DISCREPANCY \u00b7 +$42.50',
      status: '1 mismatched running-balance rows pinpointed for review.',
      actions: ['Go to Row 35 (Page 3)', 'Show Only Flagged Rows (1)'],
    });
    const flagged = (await ledgerRows(page)).filter((row) => row.flagged === 'true');
    expect(flagged).toHaveLength(1);
    expect(flagged[0].tags).toContain('Balance Mismatch (-$42.50)');
    expect(flagged[0].detail).toMatch(/\(off by -\$42\.50\)\.$/);
    expect(flagged[0].classes).toContain('ledger-row-flagged');
    expect(await leftBar(page, 34)).toBe('3px rgb(179, 38, 30)');
    expect(await statusColours(page)).toEqual(RED);
    await screenshot(page, 'tampered-opened');

    // Only flagged rows, then the jump back to all rows with row 35 outlined and brought to the middle.
    await page.getByRole('button', { name: 'Show Only Flagged Rows (1)' }).click();
    expect((await ledgerRows(page)).map((row) => row.number)).toEqual(['35']);
    await page.getByRole('button', { name: 'Go to Row 35 (Page 3)' }).click();
    expect(await page.locator('.ledger-tab.active').textContent()).toBe('All (44)');
    expect(await ledgerRow(page, 34).getAttribute('class')).toContain('ledger-row-highlighted');
    const before = await page.evaluate(() => window.scrollY);
    await page.clock.runFor(30);
    await page.waitForFunction(() => {
      const box = document.getElementById('ledger-row-34').getBoundingClientRect();
      return Math.abs(box.top + box.height / 2 - window.innerHeight / 2) < 2;
    });
    expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(before);
    expect(await ledgerRow(page, 34).evaluate((row) => getComputedStyle(row).outlineColor)).toBe('rgb(179, 38, 30)');
    await screenshot(page, 'tampered-after-jump');

    // The corrected amount ties the statement out.
    await editRow(page, 34, { amount: '-4202.36' });
    await page.waitForFunction(() => document.querySelector('.reconciliation-card').dataset.reconciled === 'true');
    expect((await cardFacts(page)).badge).toBe('RECONCILED \u00b7 $0.00');
    const corrected = (await ledgerRows(page))[34];
    expect(corrected.tags).toContain('Edited');
    expect(corrected.tags.some((tag) => tag.startsWith('Balance Mismatch'))).toBe(false);
    expect(corrected.amount).toBe('-$4,202.36');
    expect(corrected.classes).toContain('ledger-row-edited');
    expect(await leftBar(page, 34)).toBe('3px rgb(154, 107, 20)');
    expect(await statusColours(page)).toEqual(GREEN);
    expect(await tabTexts(page)).toContain('Flagged (0)');
    await screenshot(page, 'tampered-corrected');
    await page.evaluate(() => window.scrollTo({ top: 0, behavior: 'instant' }));
    await screenshot(page, 'tampered-corrected-card');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('rejects bad edits in order and edits the beginning balance from the card', async () => {
    const page = await session.readyPage();
    await page.locator('[data-sample="tampered"]').click();
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    const inline = page.locator('.ledger-error .banner-text');
    await editRow(page, 2, { amount: '12.345', date: '2024-02-30' });
    expect(await inline.textContent()).toBe('Enter an amount such as -162.50 or 500.00.');
    await editRow(page, 2, { amount: '10.00', date: '2024-02-30' });
    expect(await inline.textContent()).toBe('Enter the date as YYYY-MM-DD.');
    await editRow(page, 2, { date: '2024-01-05', description: '   ' });
    expect(await inline.textContent()).toBe('Enter a description.');
    await ledgerRow(page, 2).getByRole('button', { name: 'Cancel' }).click();
    expect(await inline.count()).toBe(0);
    await editRow(page, 2, { amount: '1.00' }, 'Escape');
    expect((await ledgerRows(page))[2].amount).toBe('+$1,870.77');
    expect((await ledgerRows(page))[2].tags).not.toContain('Edited');

    await page.getByTitle('Click to edit Beginning Balance').click();
    expect(await page.getByLabel('Edit Beginning Balance').inputValue()).toBe('42500.00');
    await page.getByLabel('Edit Beginning Balance').press('Escape');
    await typeHeaderBalance(page, 'beginning', '(1,234.56)');
    await page.waitForFunction(() => document.querySelector('.equation-cell .equation-value').textContent === '-$1,234.56');
    const cell = page.locator('.equation-cell').first();
    expect(await cell.locator('.equation-value').textContent()).toBe('-$1,234.56');
    expect(await page.locator('.reconciliation-card').getAttribute('data-state')).toBe('discrepancy');
    await typeHeaderBalance(page, 'beginning', '99', 'Escape');
    expect(await cell.locator('.equation-value').textContent()).toBe('-$1,234.56');
    await typeHeaderBalance(page, 'beginning', 'abc');
    expect(await cell.locator('.equation-value').textContent()).toBe('-$1,234.56');
    expect(await alertText(page)).toBe(null);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

describe('a new user', () => {
  it('drops a statement, fixes the flagged row, closes it and opens another', async () => {
    const page = await session.readyPage();
    await dropFiles(page, [pdfFile('tampered-discrepancy.pdf')]);
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    await page.getByRole('button', { name: 'Go to Row 35 (Page 3)' }).click();
    await editRow(page, 34, { amount: '-4,202.36' });
    await page.waitForFunction(() => document.querySelector('.reconciliation-card').dataset.reconciled === 'true');
    await page.getByRole('button', { name: 'Close Statement' }).click();
    await page.locator('.drop-zone').waitFor();
    expect(await page.locator('.reconciliation-card').count()).toBe(0);
    await page.locator('[data-sample="chase"]').click();
    await waitForStatement(page, 'chase-business-3p.pdf');
    const rows = await ledgerRows(page);
    expect(rows.filter((row) => row.tags.includes('Edited') || row.classes.includes('highlighted'))).toEqual([]);
    expect((await cardFacts(page)).badge).toBe('RECONCILED \u00b7 $0.00');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

describe('a statement without printed balances', () => {
  it('needs balances, keeps an untouched field, and turns on both typed; flips rows', async () => {
    const page = await session.readyPage();
    await pickFiles(page, [QUIRKS]);
    await waitForStatement(page, 'quirks-no-balances.pdf');
    expect(await cardFacts(page)).toEqual({
      reconciled: 'false',
      badge: 'BALANCES NEEDED',
      status:
        'Statement beginning or ending balance missing. Enter header balances to verify reconciliation.',
      actions: [],
    });
    expect(await page.locator('.reconciliation-card').getAttribute('data-state')).toBe('missing');
    expect(await statusColours(page)).toEqual(AMBER);
    const equation = await equationOf(page);
    expect(equation['Beginning Balance Edit']).toBe('$0.00');
    expect(equation['Statement Ending Edit']).toBe(equation['= Computed Ending']);

    // Opening the ending field and leaving it untouched writes nothing.
    await page.getByTitle('Click to edit Statement Ending Balance').click();
    await page.keyboard.press('Tab');
    expect(await page.getByLabel('Edit Statement Ending Balance').count()).toBe(0);
    expect((await cardFacts(page)).badge).toBe('BALANCES NEEDED');

    // What a reader sees in the rows the samples do not have.
    const rows = await ledgerRows(page);
    expect(rows.map((row) => row.description)).toEqual([
      'MOBILE CHECK DEPOSIT',
      'ACH DEBIT PAYGRID PAYROLL',
      'CARD PURCHASE BLUE HERON FUEL',
      'Office refit supplies',
      'ACCOUNT VERIFICATION',
      'ACH CREDIT NORTHWIND SUPPLY INV 4410',
      'BILL PAY METRO WATER DISTRICT',
    ]);
    expect(await page.locator('.ledger-table thead th').count()).toBe(6);

    // Both balances typed: 1,000.00 + 3,368.77 - 1,599.89 = 2,768.88.
    await typeHeaderBalance(page, 'beginning', '1000');
    // The ending field now holds the computed 2768.88 as a stand-in; typing it confirms it as printed.
    await typeHeaderBalance(page, 'ending', '2768.88');
    await page.waitForFunction(() => document.querySelector('.reconciliation-card').dataset.state === 'reconciled');
    expect((await cardFacts(page)).badge).toBe('RECONCILED \u00b7 $0.00');
    expect(await statusColours(page)).toEqual(GREEN);
    await typeHeaderBalance(page, 'ending', '2700', 'blur');
    await page.waitForFunction(() => document.querySelector('.reconciliation-card').dataset.state === 'discrepancy');
    expect((await cardFacts(page)).badge).toBe('DISCREPANCY \u00b7 +$68.88');
    expect(await statusColours(page)).toEqual(RED);

    // The zero row stays a credit when flipped, but is marked edited.
    const zero = ledgerRow(page, 4);
    expect(await zero.locator('.direction-switch').textContent()).toBe('CR +');
    await zero.locator('.direction-switch').click();
    await page.waitForFunction(() => document.querySelector('#ledger-row-4 .tag-edited') !== null);
    expect(await zero.locator('.direction-switch').textContent()).toBe('CR +');
    expect(await tabTexts(page)).toEqual(['All (7)', 'Flagged (0)', 'Credits (3)', 'Debits (4)']);

    // A row flipped twice is back where it was, and still marked edited.
    const payroll = ledgerRow(page, 1);
    await payroll.locator('.direction-switch').click();
    await page.waitForFunction(() => document.querySelector('#ledger-row-1 .direction-switch').textContent === 'CR +');
    expect((await ledgerRows(page))[1].amount).toBe('+$1,180.25');
    await payroll.locator('.direction-switch').click();
    await page.waitForFunction(() => document.querySelector('#ledger-row-1 .direction-switch').textContent === 'DR \u2212');
    const back = (await ledgerRows(page))[1];
    expect([back.amount, back.tags.includes('Edited')]).toEqual(['-$1,180.25', true]);
    expect((await cardFacts(page)).badge).toBe('DISCREPANCY \u00b7 +$68.88');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

describe('merging and choosing files', () => {
  it('merges two months dropped in reverse order, and shows gaps and duplicates between other files', async () => {
    const page = await session.readyPage();
    await dropFiles(page, [pdfFile('month-02.pdf'), pdfFile('month-01.pdf')]);
    await waitForStatement(page, 'merged-2files.pdf');
    expect(await page.locator('.continuity-line').allTextContents()).toEqual([
      '\u2713 month-01.pdf ($13,160.93) \u2192 month-02.pdf ($13,160.93): Continuous ($0.00 gap)',
    ]);
    expect(await page.locator('.continuity-line strong').allTextContents()).toEqual(['Continuous ($0.00 gap)']);
    expect(await tabTexts(page)).toContain('All (29)');

    await pickFiles(page, [samplePath('chase-business-3p.pdf'), samplePath('tampered-discrepancy.pdf')]);
    await waitForStatement(page, 'merged-2files.pdf');
    await page.waitForFunction(() => document.querySelector('.continuity-line')?.textContent.includes('Gap'));
    const lines = await page.locator('.continuity-line').allTextContents();
    expect(lines[0]).toMatch(/^\u26a0 .+\.pdf \(\$54,548\.00\) \u2192 .+\.pdf \(\$42,500\.00\): Gap -\$12,048\.00$/);
    expect(lines[1]).toMatch(/^\u26a0 \d+ possible duplicate transactions across the merged files$/);

    // Close Statement and open one file: no strip.
    await page.getByRole('button', { name: 'Close Statement' }).click();
    await page.locator('.drop-zone').waitFor();
    await pickFiles(page, [samplePath('month-01.pdf')]);
    await waitForStatement(page, 'month-01.pdf');
    expect(await page.locator('.continuity-strip').count()).toBe(0);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('refuses a text file alone, opens only the PDF beside one, and keeps a statement when one PDF is broken', async () => {
    const page = await session.readyPage();
    const text = { name: 'notes.txt', type: 'text/plain', bytes: Buffer.from('not a statement') };
    await dropFiles(page, [text]);
    await page.waitForFunction(() => document.querySelector('[role="alert"]') !== null);
    expect(await alertText(page)).toBe('Select one or more PDF bank statements.');

    // The name alone makes a PDF of a file without a media type.
    await dropFiles(page, [text, pdfFile('X.PDF', sampleBytes('month-01.pdf'), '')]);
    await waitForStatement(page, 'X.PDF');
    expect(await alertText(page)).toBe(null);

    // With a statement shown, the file bar's picker takes the next files; one unreadable file fails them all.
    const broken = { name: 'broken.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4\nnot really\n') };
    const good = { name: 'month-02.pdf', mimeType: 'application/pdf', buffer: sampleBytes('month-02.pdf') };
    await pickFiles(page, [good, broken]);
    await page.waitForFunction(() => document.querySelector('[role="alert"]') !== null);
    expect(await alertText(page)).toMatch(/^This PDF could not be read. .+/);
    expect(await page.locator('.file-bar-name').textContent()).toBe('X.PDF');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('accepts a PDF by its media type alone', async () => {
    const page = await session.readyPage();
    await dropFiles(page, [pdfFile('statement', sampleBytes('month-02.pdf'))]);
    await waitForStatement(page, 'statement');
    expect(await tabTexts(page)).toContain('All (15)');
  });

  it('says the scanned sample is image-only in web mode and offers the desktop app', async () => {
    const page = await session.readyPage();
    await page.locator('[data-sample="scanned"]').click();
    await page.waitForFunction(() => document.querySelector('[role="alert"]') !== null);
    expect(await alertText(page)).toBe(
      'This PDF could not be read. scanned-chase-image.pdf is an image-only scanned PDF with no selectable text. ' +
        'The Quorvel desktop app reads scans with on-device OCR.',
    );
    expect(await page.getByRole('link', { name: 'Get the Desktop App' }).getAttribute('href')).toBe('/download/');
    expect(await loadingText(page)).toBe(null);
    expect(await page.locator('.drop-zone').count()).toBe(1);
  });
});

describe('the ingest screen', () => {
  it('takes the keyboard, shows a drag over it, and resets the picker after each choice', async () => {
    const page = await session.readyPage();
    const zone = page.locator('.drop-zone');
    // Each way of asking for the picker clicks it; the test keeps the chooser itself from opening.
    await page.locator('input[type="file"]').evaluate((input) => {
      window.__pickerClicks = 0;
      input.addEventListener('click', (event) => {
        window.__pickerClicks += 1;
        event.preventDefault();
      });
    });
    await zone.focus();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Space');
    await zone.click();
    expect(await page.evaluate(() => window.__pickerClicks)).toBe(3);
    const drag = (type) =>
      zone.evaluate((element, eventType) => {
        element.dispatchEvent(new DragEvent(eventType, { bubbles: true, cancelable: true, dataTransfer: new DataTransfer() }));
      }, type);
    await drag('dragenter');
    await page.waitForFunction(() => document.querySelector('.drop-zone').classList.contains('drop-zone-dragging'));
    await screenshot(page, 'ingest-dragging');
    await drag('dragleave');
    await page.waitForFunction(() => !document.querySelector('.drop-zone').classList.contains('drop-zone-dragging'));
    const picker = page.locator('input[type="file"]');
    expect([await picker.getAttribute('accept'), await picker.getAttribute('tabindex')]).toEqual(['application/pdf,.pdf', '-1']);
    expect(await page.locator('[role="alert"], [role="status"]').count()).toBe(0);
    await pickFiles(page, [samplePath('month-01.pdf')]);
    await waitForStatement(page, 'month-01.pdf');
    expect(await picker.inputValue()).toBe('');
  });

  it('refuses files while the engine starts and keeps the samples disabled', async () => {
    const context = await session.newContext();
    const page = await newRecordingPage(context);
    const release = await holdEngineModule(page);
    await page.goto(pageAddress());
    await page.locator('.drop-zone').waitFor();
    expect(await page.locator('.drop-zone').getAttribute('aria-disabled')).toBe('true');
    const disabled = await page.locator('[data-sample]').evaluateAll((buttons) => buttons.map((b) => b.disabled));
    expect(disabled).toEqual([true, true, true, true, true, true, true]);
    await dropFiles(page, [pdfFile('month-01.pdf')]);
    await page.waitForFunction(() => document.querySelector('[role="alert"]') !== null);
    expect(await alertText(page)).toBe('The local engine is still starting. Try again in a moment.');
    await screenshot(page, 'ingest-starting');
    release();
    await waitForEngineReady(page);
    expect(await page.locator('.drop-zone').getAttribute('aria-disabled')).toBe(null);
  });

  it('opens a sample named in the address in any letter case, and names the bank from the address', async () => {
    const context = await session.newContext();
    const page = await newRecordingPage(context);
    await page.goto(pageAddress('?sample=CHASE'));
    await waitForStatement(page, 'chase-business-3p.pdf');
    await page.goto(pageAddress('?bank=wells-fargo'));
    await waitForEngineReady(page);
    expect(await page.locator('.ingest-lead').textContent()).toMatch(/ Ready for your wells fargo statement\.$/);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('lays out two columns at 1024 px with the equation in one row, and three cells a row below 960 px', async () => {
    const page = await session.readyPage({ viewport: { width: 1024, height: 800 } });
    const columns = () =>
      page.locator('.ingest').evaluate((grid) => getComputedStyle(grid).gridTemplateColumns.split(' ').length);
    expect(await columns()).toBe(2);
    await screenshot(page, 'ingest-1024');
    await page.locator('[data-sample="chase"]').click();
    await waitForStatement(page, 'chase-business-3p.pdf');
    const rowsOfCells = () =>
      page.locator('.equation-cell').evaluateAll((cells) => new Set(cells.map((cell) => cell.getBoundingClientRect().top)).size);
    expect(await rowsOfCells()).toBe(1);
    await page.setViewportSize({ width: 959, height: 800 });
    expect(await rowsOfCells()).toBe(2);
    expect(
      await page.locator('.ledger-table td.amount').first().evaluate((cell) => getComputedStyle(cell).fontVariantNumeric),
    ).toBe('tabular-nums');
  });
});
