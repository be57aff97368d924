// Exports from the page in Chromium: downloads in web mode (and in desktop mode with the switch off), saves
// through the desktop program's commands, each file read back by an independent reader.
import { mkdtempSync, readFileSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  CLEAN_RUN,
  cleanRunFacts,
  holdEngineModule,
  newRecordingPage,
  pageAddress,
  screenshot,
  useChromiumSession,
  waitForAttribute,
  waitForEngineReady,
} from './harness.js';
import { installDesktopDouble, parseLikeDesktop, sampleInbox } from './desktopDouble.js';
import { nodeEngine } from './fakeDesktop.js';
import { readExports, sha256Of, testZip } from './savedFiles.js';
import { row, statement } from '../unit/statementFixture.js';

const session = useChromiumSession();
let folder;

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'quorvel-exports-'));
});
afterAll(() => {
  rmSync(folder, { recursive: true, force: true });
});

const BUTTONS = [
  ['QuickBooks (.qbo)', 'qbo'],
  ['QB Desktop (.iif)', 'iif'],
  ['Xero (.csv)', 'xero'],
  ['Excel With Formulas (.xlsx)', 'xlsx'],
  ['Standard (.csv)', 'csv'],
];

const exportButton = (page, label) => page.locator('.export-bar').getByRole('button', { name: label, exact: true });
const receipt = (page) => page.locator('.export-receipt');
const text = async (locator) => (await locator.textContent()).trim();
const lastExport = (page) => page.evaluate(() => window.__QUORVEL_LAST_EXPORT__ ?? null);
const kilobytes = (size) => (size / 1024).toFixed(1);

async function openSample(page, sample) {
  await page.goto(pageAddress(`?sample=${sample}`));
  await page.locator('.export-bar').waitFor();
}

// Clicks one export button and saves the download it starts into the test folder.
async function download(page, label) {
  const [started] = await Promise.all([page.waitForEvent('download'), exportButton(page, label).click()]);
  const path = join(folder, `${Date.now()}-${started.suggestedFilename()}`);
  await started.saveAs(path);
  return { name: started.suggestedFilename(), path, size: statSync(path).size };
}

describe('downloads in web mode', () => {
  it('offers every format of the Chase sample, describes each, and every reader accepts the files', async () => {
    const page = await newRecordingPage(await session.newContext());
    await openSample(page, 'chase');
    expect(
      await page.locator('.export-bar').evaluate((bar) => [
        bar.getAttribute('aria-label'),
        bar.querySelector('.export-bar-label').textContent,
        [...bar.querySelectorAll('button')].map((button) => [button.textContent, button.className]),
      ]),
    ).toEqual([
      'Export to accounting software',
      'Export',
      [
        ['QuickBooks (.qbo)', 'button button-primary'],
        ['QB Desktop (.iif)', 'button'],
        ['Xero (.csv)', 'button'],
        ['Excel With Formulas (.xlsx)', 'button'],
        ['Standard (.csv)', 'button'],
      ],
    ]);
    const files = {};
    for (const [label, format] of BUTTONS) {
      const file = await download(page, label);
      files[format] = file;
      const published = await lastExport(page);
      expect(await text(receipt(page).locator('.export-receipt-line'))).toBe(
        `Exported ${file.name} \u00b7 44/44 rows \u00b7 ${kilobytes(file.size)} KB. Every row was exported to this device.`,
      );
      const bytes = readFileSync(file.path);
      const preview = await receipt(page).locator('.export-receipt-preview').textContent();
      if (format === 'xlsx') {
        expect(preview).toBe('2 worksheets: Transactions and a live-formula Reconciliation');
        expect(published).toEqual({ format, filename: file.name, exportedCount: 44, totalCount: 44, byteLength: file.size });
      } else {
        const content = bytes.toString('utf8');
        expect(preview).toBe(content.replace(/^\uFEFF/, '').split(/\r?\n/)[0].slice(0, 72));
        expect(published).toEqual({
          format, filename: file.name, exportedCount: 44, totalCount: 44, textContent: content, byteLength: file.size,
        });
      }
    }
    // The receipt is drawn in the green set: its background, border and ink.
    expect(
      await receipt(page).evaluate((element) => {
        const style = getComputedStyle(element);
        return [style.backgroundColor, style.borderTopColor, style.color, element.getAttribute('role')];
      }),
    ).toEqual(['rgb(233, 243, 236)', 'rgb(181, 211, 194)', 'rgb(15, 76, 58)', 'status']);
    expect(Object.fromEntries(Object.entries(files).map(([format, file]) => [format, file.name]))).toEqual({
      qbo: 'chase-business-3p.qbo',
      iif: 'chase-business-3p.iif',
      xero: 'chase-business-3p-xero.csv',
      xlsx: 'chase-business-3p-audit.xlsx',
      csv: 'chase-business-3p.csv',
    });

    const facts = readExports(Object.values(files).map((file) => file.path));
    const of = (format) => facts[files[format].path];
    expect(of('qbo').transactions).toBe(44);
    expect(of('iif').transactions).toBe(44);
    expect([of('csv').bom, of('csv').rows, of('csv').header[0]]).toEqual([true, 44, 'Date']);
    expect([of('xero').rows, of('xero').header[0]]).toEqual([44, '*Date']);
    expect(of('xlsx')).toMatchObject({ sheets: ['Transactions', 'Reconciliation'], transactionRows: 44 });
    testZip(files.xlsx.path);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

// The tampered sample's one wrong amount (the 35th row), as printed and as it should read.
const TAMPERED_ROW = 34;
const TAMPERED_CENTS = -415986;
const CORRECTED_CENTS = -420236;

async function correctTamperedRow(page) {
  const flagged = page.locator('tr[data-discrepancy="true"]');
  expect(await flagged.count()).toBe(1);
  expect(await flagged.getAttribute('id')).toBe(`ledger-row-${TAMPERED_ROW}`);
  await flagged.getByRole('button', { name: `Edit row ${TAMPERED_ROW + 1}`, exact: true }).click();
  await flagged.getByLabel('Edit transaction amount').fill('-4202.36');
  await flagged.getByRole('button', { name: 'Save', exact: true }).click();
  await expect.poll(() => page.locator('tr[data-discrepancy="true"]').count()).toBe(0);
}

// Every download the page starts, collected as it happens.
function collectDownloads(page) {
  const names = [];
  page.on('download', (started) => names.push(started.suggestedFilename()));
  return names;
}

describe('corrections and exports', () => {
  it('lets an unbalanced statement out, clears the receipt on a correction, and exports the corrected amount', async () => {
    const page = await newRecordingPage(await session.newContext());
    await openSample(page, 'tampered');
    const before = await download(page, 'QuickBooks (.qbo)');
    expect(await text(receipt(page).locator('strong'))).toBe('Exported tampered-discrepancy.qbo');
    await correctTamperedRow(page);
    expect(await receipt(page).count()).toBe(0);
    const after = await download(page, 'QuickBooks (.qbo)');
    expect(await receipt(page).count()).toBe(1);
    const facts = readExports([before.path, after.path]);
    expect(facts[before.path].amountsCents[TAMPERED_ROW]).toBe(TAMPERED_CENTS);
    expect(facts[after.path].amountsCents[TAMPERED_ROW]).toBe(CORRECTED_CENTS);
    expect(facts[after.path].transactions).toBe(44);
    const otherIds = (ids) => ids.filter((_, index) => index !== TAMPERED_ROW);
    expect(otherIds(facts[after.path].ids)).toEqual(otherIds(facts[before.path].ids));
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('does nothing while the in-page engine starts, even with a statement from the desktop program', async () => {
    const engine = await nodeEngine();
    const small = engine.reconcileStatement(statement(100000, 95750, [row(1, 5000, 105000), row(2, -9250, 95750)]));
    const context = await session.newContext();
    const desk = await installDesktopDouble(context, {
      pick_pdf_file: '/home/ada/jan.pdf',
      native_parse_and_reconcile: { statement: small, engine: 'pdf_vector', usedOcr: false, spanCount: 40, durationMs: 9 },
      pick_save_path: null,
    });
    const page = await newRecordingPage(context);
    const release = await holdEngineModule(page);
    const downloads = collectDownloads(page);
    await page.goto(pageAddress());
    await waitForAttribute(page, '.workbench', 'data-mode', 'desktop');
    expect(await page.locator('.export-bar').count()).toBe(0);
    await page.getByRole('button', { name: 'Open PDF\u2026', exact: true }).click();
    await page.locator('.export-bar').waitFor();
    const saveSwitch = page.getByRole('checkbox', { name: 'Save exports straight to a folder' });
    for (const switchedOn of [true, false]) {
      await saveSwitch.setChecked(switchedOn);
      for (const [label] of BUTTONS) await exportButton(page, label).click();
    }
    await page.waitForTimeout(300);
    expect(downloads).toEqual([]);
    expect(desk.callsOf('pick_save_path')).toEqual([]);
    expect(await receipt(page).count()).toBe(0);
    expect(await lastExport(page)).toBeNull();
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    release();
    await waitForEngineReady(page);
    await saveSwitch.check();
    await exportButton(page, 'QuickBooks (.qbo)').click();
    await expect.poll(() => desk.callsOf('pick_save_path').map((call) => call.args)).toEqual([
      { defaultFilename: 'jan.qbo', extension: 'qbo' },
    ]);
  });
});

// Saves are written by the desktop program's command driver; the page's dialogs are answered by the test.
describe('saves through the desktop program', () => {
  async function desktopSamplePage(sample, answers = {}) {
    const context = await session.newContext();
    const desk = await installDesktopDouble(context, {
      native_parse_and_reconcile: await parseLikeDesktop(),
      pick_save_path: ({ defaultFilename }) => join(folder, defaultFilename),
      ...answers,
    });
    const page = await newRecordingPage(context);
    const downloads = collectDownloads(page);
    await openSample(page, sample);
    expect(await page.locator('.workbench').getAttribute('data-mode')).toBe('desktop');
    return { page, desk, downloads };
  }

  it('saves the corrected statement in each format where the dialog says, with the checksum of the file', async () => {
    const { page, desk, downloads } = await desktopSamplePage('tampered');
    const engine = await nodeEngine();
    await correctTamperedRow(page);
    const expected = {
      qbo: ['tampered-discrepancy.qbo', 'qbo', 'tampered-discrepancy.qbo'],
      iif: ['tampered-discrepancy.iif', 'iif', 'tampered-discrepancy.iif'],
      xero: ['tampered-discrepancy_xero.csv', 'csv', 'tampered-discrepancy-xero.csv'],
      xlsx: ['tampered-discrepancy_audit.xlsx', 'xlsx', 'tampered-discrepancy-audit.xlsx'],
      csv: ['tampered-discrepancy.csv', 'csv', 'tampered-discrepancy.csv'],
    };
    for (const [label, format] of BUTTONS) {
      const [defaultFilename, extension, exporterName] = expected[format];
      const path = join(folder, defaultFilename);
      await exportButton(page, label).click();
      await expect
        .poll(() => desk.callsOf('native_save_export').filter((call) => call.answer !== undefined).length)
        .toBe(BUTTONS.findIndex(([, f]) => f === format) + 1);
      await expect
        .poll(() => text(receipt(page).locator('.export-receipt-preview')))
        .toBe(`Saved to ${path} \u00b7 file checksum ${sha256Of(path).slice(0, 12)}\u2026`);
      expect(desk.callsOf('pick_save_path').at(-1).args).toEqual({ defaultFilename, extension });
      const { args: saved, answer: written } = desk.callsOf('native_save_export').at(-1);
      expect([saved.format, saved.outputPath]).toEqual([format, path]);
      // The receipt describes the file on disk.
      expect(written).toMatchObject({ format, outputPath: path, filename: exporterName, exportedCount: 44,
        totalCount: 44, byteSize: statSync(path).size, sha256: sha256Of(path) });
      const sent = JSON.parse(saved.statementJson);
      expect([sent.transactions[TAMPERED_ROW].amountCents, sent.transactions[TAMPERED_ROW].edited]).toEqual([
        CORRECTED_CENTS,
        true,
      ]);
      expect(sent.reconciliation.reconciled).toBe(true);
      // The program's writers give the page's own bytes for the same statement.
      const inPage = format === 'xlsx' ? engine.exportStatementXlsx(sent) : engine.exportStatementText(sent, format);
      expect(readFileSync(path).equals(Buffer.from(format === 'xlsx' ? inPage.bytes : inPage.content))).toBe(true);
      expect(await text(receipt(page).locator('.export-receipt-line'))).toBe(
        `Exported ${exporterName} \u00b7 44/44 rows \u00b7 ${kilobytes(statSync(path).size)} KB. ` +
          'Every row was exported to this device.',
      );
    }
    const facts = readExports(Object.values(expected).map(([name]) => join(folder, name)));
    expect(facts[join(folder, 'tampered-discrepancy.qbo')].amountsCents[TAMPERED_ROW]).toBe(CORRECTED_CENTS);
    expect(facts[join(folder, 'tampered-discrepancy_audit.xlsx')].transactionRows).toBe(44);
    expect(facts[join(folder, 'tampered-discrepancy_xero.csv')].rows).toBe(44);
    expect(facts[join(folder, 'tampered-discrepancy.iif')].transactions).toBe(44);
    expect([facts[join(folder, 'tampered-discrepancy.csv')].bom, facts[join(folder, 'tampered-discrepancy.csv')].rows])
      .toEqual([true, 44]);
    testZip(join(folder, 'tampered-discrepancy_audit.xlsx'));
    expect(downloads).toEqual([]);
    expect(await lastExport(page)).toBeNull();
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('saves the statement of the click when another opens while the dialog is up', async () => {
    const { page, desk } = await desktopSamplePage('chase');
    const release = desk.hold('pick_save_path');
    await exportButton(page, 'QuickBooks (.qbo)').click();
    await expect.poll(() => desk.callsOf('pick_save_path').length).toBe(1);
    await page.getByRole('button', { name: '$42.50 error sample', exact: true }).click();
    await expect.poll(() => text(page.locator('.file-bar-name'))).toBe('tampered-discrepancy.pdf');
    release();
    await expect.poll(() => desk.callsOf('native_save_export').length).toBe(1);
    expect(desk.callsOf('pick_save_path')[0].args.defaultFilename).toBe('chase-business-3p.qbo');
    const sent = JSON.parse(desk.callsOf('native_save_export')[0].args.statementJson);
    expect([sent.metadata.fileName, sent.reconciliation.reconciled]).toEqual(['chase-business-3p.pdf', true]);
    await receipt(page).waitFor();
    expect(await text(receipt(page).locator('strong'))).toBe('Exported chase-business-3p.qbo');
  });

  it('changes nothing on a cancelled dialog and names a failed save', async () => {
    let refuse = false;
    const answers = [join(folder, 'first.iif'), null, join(folder, 'full.iif'), join(folder, 'first.iif', 'x.iif')];
    const { page, desk } = await desktopSamplePage('chase', {
      pick_save_path: () => answers.shift(),
      native_save_export: (args) => {
        if (refuse) throw 'disk full';
        return desk.forward('native_save_export', args);
      },
    });
    await exportButton(page, 'QB Desktop (.iif)').click();
    await receipt(page).waitFor();
    const first = await receipt(page).innerText();
    await exportButton(page, 'QB Desktop (.iif)').click();
    await expect.poll(() => desk.callsOf('pick_save_path').length).toBe(2);
    await page.waitForTimeout(200);
    expect(desk.callsOf('native_save_export')).toHaveLength(1);
    expect(await receipt(page).innerText()).toBe(first);
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    refuse = true;
    await exportButton(page, 'QB Desktop (.iif)').click();
    const alert = page.locator('.banner-error').first();
    await alert.waitFor();
    expect(await text(alert.locator('.banner-text'))).toBe('The export could not be saved. disk full');
    expect(await receipt(page).innerText()).toBe(first);
    expect(desk.callsOf('native_save_export')).toHaveLength(2);
    // The program's own refusal: the folder named is the first save's file, which stays as it was.
    refuse = false;
    await alert.getByRole('button', { name: 'Dismiss' }).click();
    await exportButton(page, 'QB Desktop (.iif)').click();
    await expect.poll(() => desk.callsOf('native_save_export').length).toBe(3);
    await alert.waitFor();
    expect(desk.callsOf('native_save_export')[2].error).toBe('Failed to create parent directory: Not a directory');
    expect(await text(alert.locator('.banner-text'))).toBe(
      'The export could not be saved. Failed to create parent directory: Not a directory',
    );
    expect(await receipt(page).innerText()).toBe(first);
    expect(sha256Of(join(folder, 'first.iif'))).toBe(desk.callsOf('native_save_export')[0].answer.sha256);
    expect(readdirSync(folder).filter((name) => name.startsWith('full'))).toEqual([]);
  });

  it('downloads instead, calling no command, once the switch is off', async () => {
    const { page, desk, downloads } = await desktopSamplePage('chase');
    await page.getByRole('checkbox', { name: 'Save exports straight to a folder' }).uncheck();
    const before = desk.calls.length;
    for (const [label] of BUTTONS) await download(page, label);
    expect(downloads).toEqual([
      'chase-business-3p.qbo',
      'chase-business-3p.iif',
      'chase-business-3p-xero.csv',
      'chase-business-3p-audit.xlsx',
      'chase-business-3p.csv',
    ]);
    expect(desk.calls.slice(before).filter((call) => call.command !== 'get_watch_folder_status')).toEqual([]);
    expect((await lastExport(page)).filename).toBe('chase-business-3p.csv');
  });
});

describe('a new user', () => {
  it('saves twice, cancels a dialog, unchecks every format, starts and stops watching', async () => {
    const paths = [join(folder, 'June books.qbo'), join(folder, 'June audit.xlsx'), null];
    const { inbox, output } = sampleInbox(folder, ['chase-business-3p.pdf', 'tampered-discrepancy.pdf']);
    const context = await session.newContext({ viewport: { width: 1380, height: 1320 } });
    const desk = await installDesktopDouble(context, {
      native_parse_and_reconcile: await parseLikeDesktop(),
      pick_save_path: () => paths.shift(),
      pick_directory: ({ title }) => (title === 'Choose the output folder' ? output : inbox),
    });
    const page = await newRecordingPage(context);
    await openSample(page, 'chase');

    await exportButton(page, 'QuickBooks (.qbo)').click();
    await expect.poll(() => text(receipt(page).locator('strong'))).toBe('Exported chase-business-3p.qbo');
    await exportButton(page, 'Excel With Formulas (.xlsx)').click();
    await expect.poll(() => text(receipt(page).locator('strong'))).toBe('Exported chase-business-3p-audit.xlsx');
    const saved = await receipt(page).innerText();
    await exportButton(page, 'Standard (.csv)').click();
    await expect.poll(() => desk.callsOf('pick_save_path').length).toBe(3);
    expect(await receipt(page).innerText()).toBe(saved);
    expect(readExports([join(folder, 'June audit.xlsx')])[join(folder, 'June audit.xlsx')].transactionRows).toBe(44);

    await page.locator('.watch-toggle').click();
    const format = (name) => page.getByRole('checkbox', { name, exact: true });
    await format('QuickBooks (.qbo)').click();
    await format('Audit Excel (.xlsx)').click();
    expect([await format('QuickBooks (.qbo)').isChecked(), await format('Audit Excel (.xlsx)').isChecked()]).toEqual([
      false,
      true,
    ]);
    for (const browse of await page.getByRole('button', { name: 'Browse\u2026' }).all()) await browse.click();
    await expect.poll(() => page.getByLabel('Output folder (exports and audit log)').inputValue()).toBe(output);
    await page.getByRole('button', { name: 'Start Watching', exact: true }).click();
    await page.getByRole('button', { name: 'Stop Watching', exact: true }).waitFor();
    expect(desk.callsOf('start_watch_folder')[0].args.config).toEqual({
      inboxDir: inbox,
      outputDir: output,
      exportFormats: ['xlsx'],
      tesseractPath: null,
      pollIntervalMs: 2500,
    });
    // The program's first run over the inbox: the statement that reconciles is exported, the other is held.
    await page.locator('.watch-entry').nth(1).waitFor();
    expect(await page.locator('.watch-entry').evaluateAll((items) => items.map((item) => item.className))).toEqual([
      'watch-entry set-green',
      'watch-entry set-red',
    ]);
    expect(readdirSync(output).sort()).toEqual(['chase-business-3p_audit.xlsx', 'reconciliation-manifest.json']);
    await page.evaluate(() => document.activeElement?.blur());
    await screenshot(page, 'desktop-save-receipt-and-watch-panel');

    await page.getByRole('button', { name: 'Stop Watching', exact: true }).click();
    await page.getByRole('button', { name: 'Start Watching', exact: true }).waitFor();
    expect(await text(page.locator('.watch-toggle'))).toBe('Watch Folder');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});
