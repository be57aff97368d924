// What the page refuses so that an open statement and its corrections are never lost or shown wrongly: files
// dropped outside the drop zone, and corrections whose figures the page could not show to the cent.
import { describe, expect, it } from 'vitest';
import { CLEAN_RUN, cleanRunFacts, screenshot, useChromiumSession } from './harness.js';
import { LONG_TEST_MS, pageWithSample, startedPage, waitInPage } from './longWaits.js';
import {
  alertText,
  cardFacts,
  equationOf,
  loadingText,
  pdfFile,
  typeHeaderBalance,
  waitForStatement,
} from './statementPage.js';

const session = useChromiumSession();

// Drags `file` (or, given `text`, a plain text) over the element `selector` and drops it there, as the web
// view delivers a drop; answers whether each event was cancelled and the drop effect the page chose.
async function dropOn(page, selector, file, text = null) {
  const base64 = file ? Buffer.from(file.bytes).toString('base64') : null;
  return page.evaluate(
    ([target, name, type, data, plain]) => {
      const transfer = new DataTransfer();
      if (data !== null) {
        const binary = atob(data);
        const bytes = Uint8Array.from(binary, (ch) => ch.charCodeAt(0));
        transfer.items.add(new File([bytes], name, { type }));
      }
      if (plain !== null) transfer.setData('text/plain', plain);
      const element = document.querySelector(target);
      const cancelled = {};
      for (const kind of ['dragenter', 'dragover', 'drop']) {
        cancelled[kind] = !element.dispatchEvent(
          new DragEvent(kind, { bubbles: true, cancelable: true, dataTransfer: transfer }),
        );
      }
      return { cancelled: { dragover: cancelled.dragover, drop: cancelled.drop }, dropEffect: transfer.dropEffect };
    },
    [selector, file?.name ?? null, file?.type ?? null, base64, text],
  );
}

const REFUSED = { cancelled: { dragover: true, drop: true }, dropEffect: 'none' };

// Drops the Chase sample on each of `targets` and expects every drop refused.
async function expectDropsRefused(page, targets) {
  for (const target of targets) {
    expect({ target, outcome: await dropOn(page, target, pdfFile('chase-business-3p.pdf')) }).toEqual({
      target,
      outcome: REFUSED,
    });
  }
}

describe('a file dropped outside the drop zone', () => {
  it(
    'is refused on the statement view, which keeps the statement and its correction',
    async () => {
      const page = await pageWithSample(session, 'tampered', 'tampered-discrepancy.pdf');
      await typeHeaderBalance(page, 'beginning', '42,542.50');
      await waitInPage(page, 'the card to show the corrected beginning balance', () =>
        document.querySelector('.equation-editable')?.textContent === '$42,542.50',
      );
      const corrected = await equationOf(page);
      await expectDropsRefused(page, [
        'section[aria-label="Transactions"]',
        '.reconciliation-card',
        '.file-bar-name',
        'body',
        'input[type="search"]',
      ]);
      // A link dropped on the page would take it away too; text dragged into a field is the field's own affair.
      expect(await dropOn(page, '.reconciliation-card', null, 'https://example.invalid/')).toEqual(REFUSED);
      expect((await dropOn(page, 'input[type="search"]', null, 'ACME')).cancelled).toEqual({ dragover: false, drop: false });
      expect(await loadingText(page)).toBe(null);
      expect(await page.locator('.file-bar-name').textContent()).toBe('tampered-discrepancy.pdf');
      expect(await equationOf(page)).toEqual(corrected);
      expect(await alertText(page)).toBe(null);
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );

  it(
    'is refused on the start screen, where only the drop zone opens it',
    async () => {
      const page = await startedPage(session);
      await expectDropsRefused(page, ['.worked-example', '.ingest-intro', '.top-bar']);
      expect([await loadingText(page), await page.locator('.file-bar').count()]).toEqual([null, 0]);
      const onZone = await dropOn(page, '.drop-zone', pdfFile('chase-business-3p.pdf'));
      expect(onZone.cancelled).toEqual({ dragover: true, drop: true });
      await waitForStatement(page, 'chase-business-3p.pdf');
    },
    LONG_TEST_MS,
  );
});

describe('figures beyond what the page holds to the cent', () => {
  it(
    'refuse a beginning balance whose computed ending would pass 2^53 − 1 cents, with the reason',
    async () => {
      const page = await pageWithSample(session, 'chase', 'chase-business-3p.pdf');
      const before = await equationOf(page);
      await typeHeaderBalance(page, 'beginning', '90071992547409.91');
      await waitInPage(page, 'the error banner after the refused balance', () =>
        document.querySelector('.banner-error') !== null,
      );
      expect(await alertText(page)).toBe(
        'This change was not made: it would take an amount of the statement beyond \u00b1$90,071,992,547,409.91, ' +
          'the largest this page can show to the cent.',
      );
      expect(await equationOf(page)).toEqual(before);
      expect((await cardFacts(page)).badge).toBe('RECONCILED \u00b7 $0.00');
      await screenshot(page, 'figure-beyond-page-refused');

      // Within reach the same field takes the figure, shown to the cent.
      await typeHeaderBalance(page, 'beginning', '90071992535361.91');
      await waitInPage(page, 'the card to show the large beginning balance', () =>
        document.querySelector('.equation-editable')?.textContent === '$90,071,992,535,361.91',
      );
      expect((await equationOf(page))['= Computed Ending']).toBe('$90,071,992,547,409.91');
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );
});
