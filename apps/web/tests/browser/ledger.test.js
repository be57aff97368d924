// The ledger in the built page (web mode): a long generated statement kept as a window of rows (a far jump, an
// edit after scrolling, an edit that outlives its row scrolling away), the search by a row's tags, and every
// row correction driven by the keyboard alone, with focus and names a screen reader can follow.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CLEAN_RUN, PAGE_WAIT_MS, cleanRunFacts, screenshot, useChromiumSession, waitUntilPage } from './harness.js';
import { cardFacts, ledgerRow, pickFiles, samplePath, waitForStatement } from './statementPage.js';

// A long statement takes a while to read and to re-check on a busy machine: these bounds only stop a run that
// hangs, and each wait says what it waited for.
const TEST_TIMEOUT_MS = 15 * 60_000;

const session = useChromiumSession();
const generator = fileURLToPath(new URL('../../../../tools/samples/generate.py', import.meta.url));

let longDirectory;
let longStatement;
beforeAll(() => {
  longDirectory = mkdtempSync(join(tmpdir(), 'quorvel-long-ledger-'));
  execFileSync('/usr/bin/python3', [generator, '--long-pages', '25', '--out', longDirectory]);
  longStatement = join(longDirectory, 'long-25.pdf');
}, PAGE_WAIT_MS);
afterAll(() => {
  if (longDirectory) rmSync(longDirectory, { recursive: true, force: true });
});

const waitFor = (page, what, predicate, argument) => waitUntilPage(page, what, predicate, argument);

async function openStatement(page, path, name) {
  await pickFiles(page, [path]);
  await waitFor(
    page,
    `${name} to be shown`,
    (fileName) =>
      document.querySelector('.file-bar-name')?.textContent === fileName && document.querySelector('[role="status"]') === null,
    name,
  );
}

// What the ledger keeps in the document, and what it tells assistive technology about the whole table.
const ledgerWindow = (page) =>
  page.evaluate(() => {
    const rows = [...document.querySelectorAll('.ledger-table tbody tr.ledger-row')];
    return {
      drawn: rows.length,
      rowCount: Number(document.querySelector('.ledger-table').getAttribute('aria-rowcount')),
      placesInOrder: rows.every(
        (row, at) => at === 0 || Number(row.getAttribute('aria-rowindex')) === Number(rows[at - 1].getAttribute('aria-rowindex')) + 1,
      ),
    };
  });

const activeFacts = (page) =>
  page.evaluate(() => {
    const active = document.activeElement;
    return {
      id: active?.id || null,
      label: active?.getAttribute('aria-label') ?? null,
      row: active?.closest('tr')?.id ?? null,
    };
  });

const scrollToFraction = (page, fraction) =>
  page.evaluate((at) => window.scrollTo({ top: document.documentElement.scrollHeight * at, behavior: 'instant' }), fraction);

// The ledger row in the middle of the window, once the rows there are drawn after a scroll.
async function middleRowIndex(page) {
  const rowInMiddle = () =>
    document.elementFromPoint(window.innerWidth / 2, window.innerHeight / 2)?.closest('tr.ledger-row') ?? null;
  await waitUntilPage(page, 'a drawn ledger row in the middle of the window', rowInMiddle);
  return page.evaluate(() =>
    Number(
      document
        .elementFromPoint(window.innerWidth / 2, window.innerHeight / 2)
        .closest('tr.ledger-row')
        .id.slice('ledger-row-'.length),
    ),
  );
}

const amountOf = (page, index) => ledgerRow(page, index).locator('td').nth(4).textContent();

describe('a long statement', () => {
  it(
    'keeps a window of rows, jumps far down to a flagged row and focuses it, and edits a row after scrolling',
    async () => {
      const page = await session.readyPage();
      await openStatement(page, longStatement, 'long-25.pdf');
      const opened = await ledgerWindow(page);
      expect(opened.rowCount).toBe(918);
      expect(opened.drawn).toBeLessThan(200);
      expect(opened.placesInOrder).toBe(true);
      await screenshot(page, 'long-statement-top');

      // A row near the end switched to the other side breaks its printed balance, and the card offers it.
      await page.evaluate(() => window.scrollTo({ top: document.documentElement.scrollHeight, behavior: 'instant' }));
      await waitFor(page, 'row 901 to be drawn at the end', () => document.getElementById('ledger-row-900') !== null);
      await ledgerRow(page, 900).getByRole('button', { name: 'DR, row 901: debit, switch to credit' }).click();
      await waitFor(page, 'row 901 to be flagged', () => document.getElementById('ledger-row-900')?.dataset.discrepancy === 'true');
      const jump = page.getByRole('button', { name: /^Go to Row 901 \(Page \d+\)$/ });
      await page.evaluate(() => window.scrollTo({ top: 0, behavior: 'instant' }));
      await waitFor(page, 'the far rows to leave the document', () => document.getElementById('ledger-row-900') === null);

      await jump.click();
      await waitFor(page, 'row 901 in the middle of the window with focus', () => {
        const row = document.getElementById('ledger-row-900');
        if (row === null || document.activeElement !== row) return false;
        const box = row.getBoundingClientRect();
        return Math.abs(box.top + box.height / 2 - window.innerHeight / 2) < 2;
      });
      const jumped = ledgerRow(page, 900);
      expect(await jumped.getAttribute('aria-current')).toBe('true');
      expect(await jumped.getAttribute('class')).toContain('ledger-row-highlighted');
      expect(await jumped.getAttribute('aria-rowindex')).toBe('902');
      expect((await ledgerWindow(page)).drawn).toBeLessThan(200);
      await screenshot(page, 'long-statement-after-jump');

      // An edit in the middle of the statement, reached by scrolling.
      await scrollToFraction(page, 0.45);
      const index = await middleRowIndex(page);
      const before = await amountOf(page, index);
      await ledgerRow(page, index).locator('td').nth(4).dblclick();
      const amount = ledgerRow(page, index).getByLabel('Edit transaction amount');
      expect(await activeFacts(page)).toEqual({ id: null, label: 'Edit transaction amount', row: `ledger-row-${index}` });
      await amount.fill('1234.56');
      await screenshot(page, 'long-statement-editing');
      await amount.press('Enter');
      await waitFor(page, `row ${index + 1} to show its new amount`, (at) => {
        const cell = document.getElementById(`ledger-row-${at}`)?.querySelectorAll('td')[4];
        return cell?.textContent === '+$1,234.56';
      }, index);
      expect(before).not.toBe('+$1,234.56');
      expect(await ledgerRow(page, index).locator('.tag-edited').count()).toBe(1);
      expect(await activeFacts(page)).toEqual({ id: null, label: `Edit row ${index + 1}`, row: `ledger-row-${index}` });
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    TEST_TIMEOUT_MS,
  );

  it(
    'keeps what was typed in an edit while its row scrolls out of the document and back',
    async () => {
      const page = await session.readyPage();
      await openStatement(page, longStatement, 'long-25.pdf');
      await scrollToFraction(page, 0.3);
      const index = await middleRowIndex(page);
      await ledgerRow(page, index).locator('td').nth(2).dblclick();
      await ledgerRow(page, index).getByLabel('Edit transaction description').fill('Typed before scrolling');
      await ledgerRow(page, index).getByLabel('Edit transaction amount').fill('-7.25');
      await scrollToFraction(page, 0.9);
      await waitFor(page, 'the edited row to leave the document', (at) => document.getElementById(`ledger-row-${at}`) === null, index);
      await scrollToFraction(page, 0.3);
      await waitFor(page, 'the edited row to come back', (at) => document.getElementById(`ledger-row-${at}`) !== null, index);
      const row = ledgerRow(page, index);
      expect(await row.getByLabel('Edit transaction description').inputValue()).toBe('Typed before scrolling');
      expect(await row.getByLabel('Edit transaction amount').inputValue()).toBe('-7.25');
      await row.getByRole('button', { name: 'Save' }).click();
      await waitFor(page, 'the typed description to be saved', (at) => {
        return document.querySelector(`#ledger-row-${at} .ledger-description`)?.textContent === 'Typed before scrolling';
      }, index);
      expect(await amountOf(page, index)).toBe('-$7.25');
    },
    TEST_TIMEOUT_MS,
  );

  it(
    'never leaves keyboard focus under the sticky top bar',
    async () => {
      const page = await session.readyPage();
      await openStatement(page, longStatement, 'long-25.pdf');
      await scrollToFraction(page, 0.5);
      const index = await middleRowIndex(page);
      // Row `index` sits under the top bar; focus goes back to it from the row below.
      await page.evaluate((at) => {
        const row = document.getElementById(`ledger-row-${at}`);
        window.scrollBy({ top: row.getBoundingClientRect().top - 8, behavior: 'instant' });
        document.querySelector(`#ledger-row-${at + 1} .direction-switch`).focus({ preventScroll: true });
      }, index);
      await page.keyboard.press('Shift+Tab');
      expect(await activeFacts(page)).toEqual({ id: null, label: `Edit row ${index + 1}`, row: `ledger-row-${index}` });
      await waitFor(page, 'the focused button to come out from under the top bar', () => {
        const bar = document.querySelector('.top-bar').getBoundingClientRect();
        return document.activeElement.getBoundingClientRect().top >= bar.bottom - 0.5;
      });
      const padding = await page.evaluate(() => ({
        padding: getComputedStyle(document.documentElement).scrollPaddingTop,
        bar: `${Math.ceil(document.querySelector('.top-bar').getBoundingClientRect().height)}px`,
      }));
      expect(padding.padding).toBe(padding.bar);
    },
    TEST_TIMEOUT_MS,
  );
});

describe('the search', () => {
  it('finds a row by the tags it prints, and says how many rows it shows', async () => {
    const page = await session.readyPage();
    await pickFiles(page, [samplePath('bofa-crossyear-dec-jan.pdf')]);
    await waitForStatement(page, 'bofa-crossyear-dec-jan.pdf');
    const search = page.getByLabel('Search transactions');
    await search.fill('Ref FP0091');
    await waitFor(page, 'the search to keep one row', () => document.querySelectorAll('tr.ledger-row').length === 1);
    expect(await page.locator('tr.ledger-row').getAttribute('id')).toBe('ledger-row-2');
    expect(await page.locator('.ledger-table caption').textContent()).toMatch(/^Transactions, 1 of \d+ shown$/);
    await search.fill('Ref FP0091 ');
    expect(await page.locator('tr.ledger-row').count()).toBe(1);
    await search.fill('no such tag anywhere');
    await waitFor(page, 'the empty message', () => document.querySelector('.ledger-empty') !== null);
    expect(await page.locator('.ledger-empty').textContent()).toBe('No transactions match this filter.');
  });
});

describe('editing rows', () => {
  it('ignores a double-click inside the row being edited, so the typing stays', async () => {
    const page = await session.readyPage();
    await page.locator('[data-sample="tampered"]').click();
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    const row = ledgerRow(page, 3);
    const date = await row.locator('td').nth(1).textContent();
    await row.locator('td').nth(4).dblclick();
    await row.getByLabel('Edit transaction amount').fill('-12.34');
    await row.getByLabel('Edit transaction description').fill('Typed words stay');
    // A double-click on a word selects it; on another cell of the same row it does nothing either.
    await row.getByLabel('Edit transaction description').dblclick();
    await row.locator('td').nth(0).dblclick();
    expect(await row.getByLabel('Edit transaction description').inputValue()).toBe('Typed words stay');
    expect(await row.getByLabel('Edit transaction amount').inputValue()).toBe('-12.34');
    expect(await row.getByLabel('Edit transaction date').inputValue()).toBe(date);
    await row.getByLabel('Edit transaction description').press('Enter');
    await waitFor(page, 'row 4 saved', () => document.querySelector('#ledger-row-3 .ledger-description')?.textContent === 'Typed words stay');
    expect(await amountOf(page, 3)).toBe('-$12.34');
  });

  it('goes by keyboard alone from a sample to the fixed row, with focus where the work goes on', async () => {
    const page = await session.readyPage();
    const tabUntil = async (what, predicate, limit = 120) => {
      for (let presses = 0; presses < limit; presses += 1) {
        if (await page.evaluate(predicate)) return;
        await page.keyboard.press('Tab');
      }
      throw new Error(`${limit} presses of Tab did not reach ${what}`);
    };
    await tabUntil('the tampered sample', () => document.activeElement?.dataset.sample === 'tampered');
    await page.keyboard.press('Enter');
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    await tabUntil('"Go to Row 35 (Page 3)"', () => document.activeElement?.textContent === 'Go to Row 35 (Page 3)');
    await page.keyboard.press('Enter');
    await waitFor(page, 'focus on row 35', () => document.activeElement?.id === 'ledger-row-34');
    expect(await ledgerRow(page, 34).getAttribute('aria-current')).toBe('true');

    // The row's buttons name the row; the edit starts in the amount.
    await page.keyboard.press('Tab');
    expect((await activeFacts(page)).label).toBe('DR, row 35: debit, switch to credit');
    await page.keyboard.press('Tab');
    expect((await activeFacts(page)).label).toBe('Edit row 35');
    await page.keyboard.press('Enter');
    expect((await activeFacts(page)).label).toBe('Edit transaction amount');

    // A refused amount marks its field and points at the message.
    await page.keyboard.press('Control+A');
    await page.keyboard.type('12.345');
    await page.keyboard.press('Enter');
    const amount = ledgerRow(page, 34).getByLabel('Edit transaction amount');
    expect(await amount.getAttribute('aria-invalid')).toBe('true');
    const describedBy = await amount.getAttribute('aria-describedby');
    expect(await page.locator(`#${describedBy}`).textContent()).toBe('Enter an amount such as -162.50 or 500.00.');
    expect(await ledgerRow(page, 34).getByLabel('Edit transaction date').getAttribute('aria-invalid')).toBe(null);

    // Saved with Enter: the card reconciles and focus is on the row's Edit button.
    await page.keyboard.press('Control+A');
    await page.keyboard.type('-4202.36');
    await page.keyboard.press('Enter');
    await waitFor(page, 'the card to reconcile', () => document.querySelector('.reconciliation-card').dataset.reconciled === 'true');
    expect((await cardFacts(page)).badge).toBe('RECONCILED \u00b7 $0.00');
    expect(await activeFacts(page)).toEqual({ id: null, label: 'Edit row 35', row: 'ledger-row-34' });

    // Escape cancels from the field, the Save and Cancel buttons and the row's direction switch; Enter on
    // Cancel cancels too. Each time focus is back on the Edit button and nothing changed.
    const ways = [
      ['the amount field', []],
      ['Save', ['Tab']],
      ['Cancel', ['Tab', 'Tab']],
      ['the direction switch', ['Shift+Tab']],
    ];
    for (const [where, keys] of ways) {
      await page.keyboard.press('Enter');
      await page.keyboard.press('Control+A');
      await page.keyboard.type('1.00');
      for (const key of keys) await page.keyboard.press(key);
      await page.keyboard.press('Escape');
      expect({ where, focus: await activeFacts(page) }).toEqual({
        where,
        focus: { id: null, label: 'Edit row 35', row: 'ledger-row-34' },
      });
      expect(await ledgerRow(page, 34).locator('input').count()).toBe(0);
    }
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    expect(await activeFacts(page)).toEqual({ id: null, label: 'Edit row 35', row: 'ledger-row-34' });
    expect(await amountOf(page, 34)).toBe('-$4,202.36');
    expect((await cardFacts(page)).badge).toBe('RECONCILED \u00b7 $0.00');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('clears a search that hides the row a jump goes to', async () => {
    const page = await session.readyPage();
    await page.locator('[data-sample="tampered"]').click();
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    await page.getByLabel('Search transactions').fill('no row has this');
    await waitFor(page, 'the empty message', () => document.querySelector('.ledger-empty') !== null);
    await page.getByRole('button', { name: 'Go to Row 35 (Page 3)' }).click();
    await waitFor(page, 'focus on row 35', () => document.activeElement?.id === 'ledger-row-34');
    expect(await page.getByLabel('Search transactions').inputValue()).toBe('');
    expect(await page.locator('.ledger-table').getAttribute('aria-rowcount')).toBe('45');
  });

  it('gives focus to the current tab when a saved row leaves the flagged view', async () => {
    const page = await session.readyPage();
    await page.locator('[data-sample="tampered"]').click();
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    await page.getByRole('button', { name: 'Show Only Flagged Rows (1)' }).click();
    await page.getByRole('button', { name: 'Edit row 35' }).click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('-4202.36');
    await page.keyboard.press('Enter');
    await waitFor(page, 'the flagged view to empty', () => document.querySelector('.ledger-empty') !== null);
    expect(await page.evaluate(() => document.activeElement.textContent)).toBe('Flagged (0)');
  });
});
