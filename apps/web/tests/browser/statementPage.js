// Browser-test helpers for open statements: files dropped or picked, what the statement view shows, and the
// ground truth of the sample statements.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { PAGE_WAIT_MS, waitUntilPage } from './harness.js';

export const SAMPLES_DIRECTORY = fileURLToPath(new URL('../../public/samples/', import.meta.url));
export const FIXTURES_DIRECTORY = fileURLToPath(new URL('../fixtures/', import.meta.url));
const TRUTH_DIRECTORY = fileURLToPath(new URL('../../../../tools/samples/truth/', import.meta.url));

export const samplePath = (name) => `${SAMPLES_DIRECTORY}${name}`;
export const sampleBytes = (name) => readFileSync(samplePath(name));
export const truthOf = (name) => JSON.parse(readFileSync(`${TRUTH_DIRECTORY}${name.replace(/\.pdf$/, '')}.truth.json`));
// The statements the desktop program's own reading route gives for the text-layer samples, by file name.
export const nativeStatements = () => JSON.parse(readFileSync(`${FIXTURES_DIRECTORY}native-statements.json`));

export const TEXT_LAYER_SAMPLES = [
  'bofa-crossyear-dec-jan.pdf',
  'chase-business-3p.pdf',
  'mercury-startup-checking.pdf',
  'month-01.pdf',
  'month-02.pdf',
  'tampered-discrepancy.pdf',
  'wells-fargo-dualcol.pdf',
];

// A file for dropping: { name, type, bytes } with bytes from disk or given.
export const pdfFile = (name, bytes = sampleBytes(name), type = 'application/pdf') => ({ name, type, bytes });

// Drops the files on the drop zone as the web view delivers a drop: dragenter, dragover, then drop.
export async function dropFiles(page, files) {
  const payload = files.map((file) => ({ name: file.name, type: file.type, base64: Buffer.from(file.bytes).toString('base64') }));
  await page.evaluate((items) => {
    const transfer = new DataTransfer();
    for (const item of items) {
      const binary = atob(item.base64);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
      transfer.items.add(new File([bytes], item.name, { type: item.type }));
    }
    const zone = document.querySelector('.drop-zone');
    for (const type of ['dragenter', 'dragover', 'drop']) {
      zone.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: transfer }));
    }
  }, payload);
}

// Chooses files in the hidden picker (the drop zone's and the file bar's).
export const pickFiles = (page, paths) => page.locator('input[type="file"]').setInputFiles(paths);

const card = (page) => page.locator('.reconciliation-card');

// Waits until the statement view shows `fileName` and no open is under way.
export async function waitForStatement(page, fileName, timeout = PAGE_WAIT_MS) {
  await waitUntilPage(
    page,
    `the statement view of ${fileName} with no open under way`,
    (name) =>
      document.querySelector('.file-bar-name')?.textContent === name &&
      document.querySelector('.banner-loading') === null,
    fileName,
    timeout,
  );
}

// In desktop mode the top bar reads ready at the desktop program's answer; files open once the in-page engine
// runs too, which the drop zone shows by no longer looking disabled.
export const waitForInPageEngine = (page) =>
  page.waitForFunction(() => document.querySelector('.drop-zone')?.getAttribute('aria-disabled') === null);

const textOf = async (locator) => ((await locator.count()) === 0 ? null : (await locator.first().textContent()).trim());

export async function cardFacts(page) {
  return {
    reconciled: await card(page).getAttribute('data-reconciled'),
    badge: await textOf(card(page).locator('.status-badge')),
    status: await textOf(card(page).locator('.reconciliation-status')),
    actions: await card(page).locator('.reconciliation-actions button').allTextContents(),
  };
}

// The six equation cells as { label: value }.
export async function equationOf(page) {
  return page.evaluate(() =>
    Object.fromEntries(
      [...document.querySelectorAll('.equation-cell')].map((cell) => [
        cell.querySelector('.equation-label').textContent.trim(),
        (cell.querySelector('.equation-value, .equation-input')?.textContent ?? '').trim(),
      ]),
    ),
  );
}

// Every shown ledger row: index, date, description, tags, amount, running balance, flag and classes.
export async function ledgerRows(page) {
  return page.evaluate(() =>
    [...document.querySelectorAll('tr.ledger-row')].map((row) => {
      const cells = row.querySelectorAll('td');
      const hasBalance = cells.length === 7;
      return {
        id: row.id,
        number: cells[0].textContent,
        date: cells[1].textContent,
        description: row.querySelector('.ledger-description')?.textContent ?? null,
        tags: [...row.querySelectorAll('.tag')].map((tag) => tag.textContent),
        detail: row.querySelector('.ledger-discrepancy-detail')?.textContent ?? null,
        type: cells[3].textContent,
        amount: cells[4].textContent,
        balance: hasBalance ? cells[5].textContent : null,
        flagged: row.dataset.discrepancy,
        classes: row.className,
      };
    }),
  );
}

export const tabTexts = (page) => page.locator('.ledger-tab').allTextContents();
export const fileBarSummary = (page) => textOf(page.locator('.file-bar-summary'));
export const alertText = (page) => textOf(page.locator('.banner-error > .banner-text'));
export const loadingText = (page) => textOf(page.locator('.banner-loading .banner-text'));
export const ledgerRow = (page, index) => page.locator(`#ledger-row-${index}`);

// Edits row `index` (double-click on its amount cell) and types the given texts, then presses `key`.
export async function editRow(page, index, { date, description, amount }, key = 'Enter') {
  await ledgerRow(page, index).locator('td').nth(4).dblclick();
  const row = ledgerRow(page, index);
  if (date !== undefined) await row.getByLabel('Edit transaction date').fill(date);
  if (description !== undefined) await row.getByLabel('Edit transaction description').fill(description);
  if (amount !== undefined) await row.getByLabel('Edit transaction amount').fill(amount);
  await row.getByLabel('Edit transaction amount').press(key);
}

const BALANCE_TITLES = { beginning: 'Beginning Balance', ending: 'Statement Ending Balance' };

// Opens a header balance for editing, types `text` over what it holds as a user does, and leaves the field
// with `leave`: a key ("Enter", "Escape") or "blur".
export async function typeHeaderBalance(page, which, text, leave = 'Enter') {
  await page.getByTitle(`Click to edit ${BALANCE_TITLES[which]}`, { exact: true }).click();
  const field = page.getByLabel(`Edit ${BALANCE_TITLES[which]}`, { exact: true });
  await field.fill('');
  await field.pressSequentially(text);
  if (leave === 'blur') await field.blur();
  else await field.press(leave);
}
