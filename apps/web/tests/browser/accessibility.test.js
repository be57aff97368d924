// The page by keyboard and as a screen reader reads it: where focus goes after an action removes the control
// that held it, what the live region says, the names of the controls, and axe-core's checks of four page
// states (the only findings allowed are the contrasts of the page's own palette, which the page keeps).
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { CLEAN_RUN, cleanRunFacts, newRecordingPage, pageAddress, screenshot, useChromiumSession } from './harness.js';
import { installDesktopDouble, sampleInbox } from './desktopDouble.js';
import { LONG_TEST_MS, startedPage, waitForEngine, waitForShown, waitInPage } from './longWaits.js';
import { dropFiles, pdfFile, waitForStatement } from './statementPage.js';

const session = useChromiumSession();
const scratch = mkdtempSync(join(tmpdir(), 'quorvel-a11y-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Every colour of the page's palette: its tokens, the three status sets and the badge's white.
const PALETTE = new Set(
  (
    '#f5f2ea #fffefa #f0ece1 #f8f5ed #14201b #3d4a44 #68736d #e3ded0 #cbc5b4 #0f4c3a #0a3a2c #e7f0eb #b9d2c5 ' +
    '#9a6b14 #f8f0dc #e2cc97 #e9f3ec #17694a #b5d3c2 #fbefec #b3261e #8c1d18 #e9b8b1 #fbf3df #a8690a #734a08 ' +
    '#e6cf96 #ffffff'
  ).split(' '),
);

// The drop zone is named by its title and its call to action, the words on its face that a user says to a
// voice control; its long note is its description, not part of its name. axe-core's check of visible text in
// the name wants every visible word of a control in its name, so it reports the note; that one finding stands.
const NOTE_OUTSIDE_NAME = 'label-content-name-mismatch: #drop-zone';

// axe-core's findings in the page as it stands: every rule's violations but the palette's own contrasts and
// the drop zone's note, and the contrasts that involve a colour outside the palette.
async function axeFindings(page) {
  await page.evaluate(AXE_SOURCE);
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document);
    return result.violations.map((violation) => ({
      id: violation.id,
      nodes: violation.nodes.map((node) => ({ target: node.target.join(' '), data: node.any[0]?.data ?? null })),
    }));
  });
  const offPalette = violations
    .filter((violation) => violation.id === 'color-contrast')
    .flatMap((violation) => violation.nodes)
    .filter(({ data }) => !PALETTE.has(data?.fgColor) || !PALETTE.has(data?.bgColor))
    .map(({ target, data }) => `${target}: ${data?.fgColor} on ${data?.bgColor}`);
  const others = violations
    .filter((violation) => violation.id !== 'color-contrast')
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(', ')}`)
    .filter((finding) => finding !== NOTE_OUTSIDE_NAME);
  return { others, offPalette };
}

const NO_FINDINGS = { others: [], offPalette: [] };

// What has keyboard focus: its id, role, accessible name as the page sets it, and its text.
const focused = (page) =>
  page.evaluate(() => {
    const element = document.activeElement;
    return {
      tag: element.tagName.toLowerCase(),
      id: element.id || null,
      label: element.getAttribute('aria-label'),
      text: element.textContent.trim().slice(0, 60),
    };
  });

// Presses `key` (Tab, or Shift+Tab to go back) until `matches(focusedFacts)` holds; fails after `limit`
// presses with what was passed.
async function tabTo(page, what, matches, { limit = 40, key = 'Tab' } = {}) {
  const passed = [];
  for (let press = 0; press < limit; press += 1) {
    await page.keyboard.press(key);
    const now = await focused(page);
    if (matches(now)) return now;
    passed.push(now.label ?? now.text ?? now.tag);
  }
  throw new Error(`Tab did not reach ${what} in ${limit} presses; it passed: ${passed.join(' | ')}`);
}

const liveText = (page, channel) =>
  page.evaluate((name) => document.querySelector(`[data-live-channel="${name}"]`)?.textContent ?? null, channel);

const waitForLive = (page, channel, text) =>
  waitInPage(
    page,
    `the live region's ${channel} text to read "${text}"`,
    ([name, expected]) => document.querySelector(`[data-live-channel="${name}"]`)?.textContent === expected,
    [channel, text],
  );

// The verdict as the card shows it, badge and status sentence.
const cardVerdict = (page) =>
  page.evaluate(() => {
    const card = document.querySelector('.reconciliation-card');
    const badge = card.querySelector('.status-badge').textContent;
    const status = card.querySelector('.reconciliation-status').textContent;
    return `${badge}. ${status}`;
  });

// The page in desktop mode (the program's double answering), once files can be opened.
async function desktopPage() {
  const context = await session.newContext();
  const desk = await installDesktopDouble(context);
  const page = await newRecordingPage(context);
  await page.goto(pageAddress());
  await waitForEngine(page);
  return { page, desk };
}

const HEADING = { tag: 'h1', id: 'statement-heading', label: null };
const DROP_ZONE = { tag: 'div', id: 'drop-zone', label: null };

const CHASE_VERDICT =
  'RECONCILED \u00b7 $0.00. $42,500.00 + $70,759.95 \u2212 $58,711.95 = $54,548.00 ($0.00 variance)';

describe('by keyboard', () => {
  it(
    'opens a sample, corrects and restores a balance with the verdict read out, and closes the statement',
    async () => {
      const page = await startedPage(session);
      // No sample is open yet, so nothing has been said.
      expect(await liveText(page, 'reconciliation')).toBe(null);
      await page.locator('#drop-zone').focus();
      await tabTo(page, 'the Chase sample card', (now) => now.text.startsWith('Reconciles'));
      await page.keyboard.press('Enter');
      await waitForStatement(page, 'chase-business-3p.pdf');
      expect(await focused(page)).toMatchObject({ ...HEADING, text: 'chase-business-3p.pdf' });
      await waitForLive(page, 'reconciliation', CHASE_VERDICT);
      // Tab goes on from the heading to the file bar's first button, never to the hidden file picker.
      await page.keyboard.press('Tab');
      expect(await focused(page)).toMatchObject({ tag: 'button', text: 'Open or Merge PDFs\u2026' });

      // The beginning balance, named by its label: Enter edits, Enter commits, focus comes back to it.
      const beginning = await tabTo(page, 'the beginning balance', (now) => now.label?.startsWith('Beginning') === true);
      expect(beginning).toMatchObject({ tag: 'button', label: 'Beginning Balance $42,500.00, edit', text: '$42,500.00' });
      await page.keyboard.press('Enter');
      expect(await focused(page)).toMatchObject({ tag: 'input', label: 'Edit Beginning Balance' });
      await page.keyboard.press('Control+A');
      await page.keyboard.type('42,400.00');
      await page.keyboard.press('Enter');
      await waitInPage(page, 'the live region to read out the discrepancy', () =>
        document.querySelector('[data-live-channel="reconciliation"]')?.textContent.startsWith('DISCREPANCY'),
      );
      expect(await liveText(page, 'reconciliation')).toBe(await cardVerdict(page));
      expect(await liveText(page, 'reconciliation')).toMatch(/^DISCREPANCY \u00b7 -\$100\.00\. /);
      expect(await focused(page)).toMatchObject({ tag: 'button', label: 'Beginning Balance $42,400.00, edit' });

      // Escape leaves the value as it was and focus on the button.
      await page.keyboard.press('Enter');
      await page.keyboard.press('Control+A');
      await page.keyboard.type('1.00');
      await page.keyboard.press('Escape');
      expect(await focused(page)).toMatchObject({ tag: 'button', label: 'Beginning Balance $42,400.00, edit' });

      // Put back, the statement ties out again and says so.
      await page.keyboard.press('Enter');
      await page.keyboard.press('Control+A');
      await page.keyboard.type('42500');
      await page.keyboard.press('Enter');
      await waitForLive(page, 'reconciliation', CHASE_VERDICT);
      expect(await cardVerdict(page)).toBe(CHASE_VERDICT);
      expect(await focused(page)).toMatchObject({ tag: 'button', label: 'Beginning Balance $42,500.00, edit' });
      // The same verdict after another correction is said again: a new element in the region, not an
      // unchanged text that a screen reader would stay silent about.
      await page.evaluate(() => {
        document.querySelector('[data-live-channel="reconciliation"]').dataset.heard = 'yes';
      });
      await page.keyboard.press('Enter');
      await page.keyboard.press('Control+A');
      await page.keyboard.type('42,500.00');
      await page.keyboard.press('Enter');
      await waitInPage(page, 'the verdict to be said again', () => {
        const said = document.querySelector('[data-live-channel="reconciliation"]');
        return said !== null && said.dataset.heard === undefined;
      });
      expect(await liveText(page, 'reconciliation')).toBe(CHASE_VERDICT);
      const ending = page.getByRole('button', { name: 'Statement Ending $54,548.00, edit', exact: true });
      expect(await ending.getAttribute('title')).toBe('Click to edit Statement Ending Balance');

      // Close Statement hands focus to the drop zone, named by its title and call to action (not its note).
      await tabTo(page, 'Close Statement', (now) => now.text === 'Close Statement', { key: 'Shift+Tab' });
      await page.keyboard.press('Enter');
      await waitForShown(page.locator('#drop-zone'), 'the drop zone after closing the statement');
      expect(await focused(page)).toMatchObject(DROP_ZONE);
      const zone = page.getByRole('button', { name: 'Drop bank statement PDFs here Select PDF Statements', exact: true });
      expect(await zone.count()).toBe(1);
      expect(await zone.evaluate((element) => document.getElementById(element.getAttribute('aria-describedby')).textContent))
        .toMatch(/^Add several months at once to merge them\./);
      await screenshot(page, 'keyboard-closed-statement');
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );

  it(
    'reads out how many rows a filter or a search leaves',
    async () => {
      const page = await startedPage(session);
      await page.locator('[data-sample="chase"]').click();
      await waitForStatement(page, 'chase-business-3p.pdf');
      expect(await liveText(page, 'rows')).toBe(null);
      const credits = await page.evaluate(() => document.querySelector('[data-filter="credits"]').textContent);
      const creditCount = credits.match(/\((\d+)\)/)[1];
      await page.locator('[data-filter="credits"]').press('Enter');
      await waitForLive(page, 'rows', `${creditCount} of 44 transactions shown`);
      await page.locator('[data-filter="all"]').press('Enter');
      await waitForLive(page, 'rows', '44 of 44 transactions shown');
      await page.getByPlaceholder(/Search/).fill('no such payee anywhere');
      await waitForLive(page, 'rows', '0 of 44 transactions shown');
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );

  it(
    'gets focus back on the control in use when an error banner is dismissed',
    async () => {
      const page = await startedPage(session);
      // A control beside the hidden file picker that disappears while focused: the next Tab goes on past the
      // picker, which never takes focus.
      await page.evaluate(() => {
        const passing = document.createElement('button');
        passing.textContent = 'passing';
        document.querySelector('input[type="file"]').after(passing);
        passing.focus();
        passing.remove();
      });
      await page.keyboard.press('Tab');
      expect(await focused(page)).toMatchObject(DROP_ZONE);
      await page.locator('#drop-zone').focus();
      await dropFiles(page, [pdfFile('notes.txt', Buffer.from('not a statement'), 'text/plain')]);
      await waitForShown(page.locator('.banner-error'), 'the error banner after dropping a text file');
      // Shift+Tab from the zone reaches the banner's Dismiss directly: nothing hidden stands between.
      await page.keyboard.press('Shift+Tab');
      expect(await focused(page)).toMatchObject({ tag: 'button', text: 'Dismiss' });
      await page.keyboard.press('Enter');
      expect(await page.locator('.banner-error').count()).toBe(0);
      expect(await focused(page)).toMatchObject(DROP_ZONE);

      // A refused balance: the banner's Dismiss gives focus back to the balance button.
      await page.locator('[data-sample="chase"]').click();
      await waitForStatement(page, 'chase-business-3p.pdf');
      await page.getByRole('button', { name: 'Beginning Balance $42,500.00, edit', exact: true }).press('Enter');
      await page.keyboard.press('Control+A');
      await page.keyboard.type('90071992547409.91');
      await page.keyboard.press('Enter');
      await waitForShown(page.locator('.banner-error'), 'the error banner after a balance beyond the page');
      expect(await focused(page)).toMatchObject({ label: 'Beginning Balance $42,500.00, edit' });
      await page.locator('.banner-error button').focus();
      await page.keyboard.press('Enter');
      expect(await focused(page)).toMatchObject({ label: 'Beginning Balance $42,500.00, edit' });
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );
});

describe('the watch panel by keyboard', () => {
  it(
    'keeps focus on its buttons while they work, reads out the report, and closes with Escape',
    async () => {
      const { page, desk } = await desktopPage();
      const toggle = page.locator('.watch-toggle');
      await toggle.focus();
      await page.keyboard.press('Enter');
      await waitForShown(page.locator('.watch-panel'), 'the watch panel after Enter on its button');
      expect(await page.getByRole('button', { name: 'Browse\u2026 for the inbox folder', exact: true }).count()).toBe(1);
      expect(await page.getByRole('button', { name: 'Browse\u2026 for the output folder', exact: true }).count()).toBe(1);

      // Without folders the run is refused in the panel's banner; its Dismiss gives focus back to the button.
      const process = page.locator('.watch-actions .button-primary');
      await process.focus();
      await page.keyboard.press('Enter');
      await waitForShown(page.locator('.watch-panel .banner-error'), "the panel's banner about missing folders");
      await tabTo(page, "the panel banner's Dismiss", (now) => now.text === 'Dismiss', { limit: 5 });
      await page.keyboard.press('Enter');
      expect(await page.locator('.watch-panel .banner-error').count()).toBe(0);
      expect(await focused(page)).toMatchObject({ tag: 'button', text: 'Process Inbox Now' });

      const { inbox, output } = sampleInbox(join(scratch, 'watch'), ['chase-business-3p.pdf', 'tampered-discrepancy.pdf']);
      await page.getByLabel('Inbox folder (PDF statements)').fill(inbox);
      await page.getByLabel('Output folder (exports and audit log)').fill(output);
      await process.focus();
      const release = desk.hold('watch_folder_process_once');
      await page.keyboard.press('Enter');
      await waitInPage(page, 'the run to show "Processing…"', () =>
        document.querySelector('.watch-actions .button-primary')?.textContent === 'Processing\u2026',
      );
      expect(await process.getAttribute('aria-disabled')).toBe('true');
      expect(await focused(page)).toMatchObject({ tag: 'button', text: 'Processing\u2026' });
      // A second press while it works starts nothing.
      await page.keyboard.press('Enter');
      release();
      const head = `Audit log: ${output}/reconciliation-manifest.json \u00b7 2 files \u00b7 1 reconciled \u00b7 Needs review: 1`;
      await waitForLive(page, 'watch', head);
      expect(await focused(page)).toMatchObject({ tag: 'button', text: 'Process Inbox Now' });
      expect(desk.callsOf('watch_folder_process_once')).toHaveLength(1);

      // Start Watching keeps focus on the same button, which then reads Stop Watching.
      await page.keyboard.press('Tab');
      expect(await focused(page)).toMatchObject({ tag: 'button', text: 'Start Watching' });
      await page.keyboard.press('Enter');
      await waitInPage(page, 'the button to read Stop Watching', () =>
        document.activeElement?.textContent === 'Stop Watching',
      );
      await page.keyboard.press('Enter');
      await waitInPage(page, 'the button to read Start Watching again', () =>
        document.activeElement?.textContent === 'Start Watching',
      );

      // Escape from a field inside the panel closes it and gives focus to the button that opened it.
      await page.getByLabel('Inbox folder (PDF statements)').focus();
      await page.keyboard.press('Escape');
      expect(await page.locator('.watch-panel').count()).toBe(0);
      expect(await focused(page)).toMatchObject({ tag: 'button', text: 'Watch Folder' });
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );
});

describe('axe-core', () => {
  it(
    'finds nothing but the palette\u2019s own contrasts on the start screen, a statement and a row in edit',
    async () => {
      const page = await startedPage(session);
      expect({ state: 'start screen', ...(await axeFindings(page)) }).toEqual({ state: 'start screen', ...NO_FINDINGS });
      await page.locator('[data-sample="tampered"]').click();
      await waitForStatement(page, 'tampered-discrepancy.pdf');
      expect({ state: 'statement', ...(await axeFindings(page)) }).toEqual({ state: 'statement', ...NO_FINDINGS });
      await page.locator('#ledger-row-2 td').nth(4).dblclick();
      await waitForShown(page.getByLabel('Edit transaction amount'), 'the amount field of row 3 in edit');
      expect({ state: 'row in edit', ...(await axeFindings(page)) }).toEqual({ state: 'row in edit', ...NO_FINDINGS });
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );

  it(
    'finds nothing but the palette\u2019s own contrasts in desktop mode with the watch panel open',
    async () => {
      const { page } = await desktopPage();
      await page.locator('.watch-toggle').click();
      await waitForShown(page.locator('.watch-panel'), 'the watch panel');
      expect(await axeFindings(page)).toEqual(NO_FINDINGS);
      await screenshot(page, 'desktop-watch-panel-open');
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );
});
