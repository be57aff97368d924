// The desktop tools bar and the watch-folder panel in Chromium, with the desktop program as a fake bridge whose
// watch folder is the program's own (its command driver) unless a test answers for it.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  CLEAN_RUN,
  DESKTOP_RUNTIME_INFO,
  cleanRunFacts,
  newRecordingPage,
  pageAddress,
  screenshot,
  useChromiumSession,
  waitForAttribute,
} from './harness.js';
import {
  IDLE_STATUS,
  RECONCILED_CHASE,
  TAMPERED_HELD,
  entry,
  installDesktopDouble,
  runReport,
  sampleInbox,
} from './desktopDouble.js';
import { nodeEngine } from './fakeDesktop.js';
import { readExports, sha256Of, testZip } from './savedFiles.js';
import { samplePath } from './statementPage.js';
import { row, statement } from '../unit/statementFixture.js';

const session = useChromiumSession();
let folder;

beforeAll(() => {
  folder = mkdtempSync(join(tmpdir(), 'quorvel-watch-'));
});
afterAll(() => {
  rmSync(folder, { recursive: true, force: true });
});

const BOTH_SAMPLES = ['chase-business-3p.pdf', 'tampered-discrepancy.pdf'];

const GREEN = ['rgb(233, 243, 236)', 'rgb(23, 105, 74)'];
const RED = ['rgb(251, 239, 236)', 'rgb(179, 38, 30)'];

const FOLDERS_MISSING = 'Select both an Inbox PDF folder and an Output folder first.';

async function desktopPage(answers, { clock = false } = {}) {
  const context = await session.newContext();
  const desk = await installDesktopDouble(context, answers);
  const page = await newRecordingPage(context);
  if (clock) {
    // Time stands still from here on and moves only with runFor.
    await page.clock.install({ time: 0 });
    await page.clock.pauseAt(1000);
  }
  await page.goto(pageAddress());
  await waitForAttribute(page, '.workbench', 'data-mode', 'desktop');
  if (clock) await everyCallAnswered(desk);
  return { page, desk };
}

// Until every call made so far has its answer. A status poll asked while `desk.status` is unset goes to the
// real command driver, which may answer late on a busy machine: a test that then sets `desk.status` waits for
// that answer first, so that the driver's idle status never lands after the one the test set.
const everyCallAnswered = (desk) =>
  expect.poll(() => desk.calls.every((call) => 'answer' in call || 'error' in call)).toBe(true);

const watchToggle = (page) => page.locator('.watch-toggle');
const button = (page, name) => page.getByRole('button', { name, exact: true });
const panelAlert = (page) => page.locator('.watch-panel [role="alert"] .banner-text');
const text = async (locator) => (await locator.textContent()).trim();

// The report's entries as shown: the title line, its bold file name, the message and the entry's colours.
const reportEntries = (page) =>
  page.locator('.watch-entry').evaluateAll((items) =>
    items.map((item) => {
      const style = getComputedStyle(item);
      return {
        title: item.querySelector('.watch-entry-title').textContent,
        bold: item.querySelector('strong').textContent,
        message: item.querySelector('.watch-entry-message').textContent,
        colours: [style.backgroundColor, style.borderLeftColor],
      };
    }),
  );

async function openPanel(page) {
  await watchToggle(page).click();
  await page.locator('.watch-panel').waitFor();
}

async function fillFolders(page, inbox, output) {
  await page.getByLabel('Inbox folder (PDF statements)').fill(inbox);
  await page.getByLabel('Output folder (exports and audit log)').fill(output);
}

describe('tools bar', () => {
  it('names the desktop program and its OCR, with the system as tooltip, and holds the save switch', async () => {
    const { page, desk } = await desktopPage();
    const bar = page.getByRole('region', { name: 'Desktop app tools' });
    expect(await text(bar.locator('.desktop-badge'))).toBe('Desktop App');
    const ocr = bar.locator('.desktop-ocr');
    expect([await text(ocr), await ocr.getAttribute('title')]).toEqual([
      `On-device OCR: ${DESKTOP_RUNTIME_INFO.ocrEngine}`,
      'linux x86_64',
    ]);
    expect(await button(page, 'Open Scanned PDF (OCR)\u2026').getAttribute('title')).toBe(
      'Read a scanned, image-only statement with on-device OCR',
    );
    const saveSwitch = page.getByRole('checkbox', { name: 'Save exports straight to a folder' });
    expect(await saveSwitch.isChecked()).toBe(true);
    await saveSwitch.uncheck();
    expect(await saveSwitch.isChecked()).toBe(false);
    // The bar stands above the banners.
    const order = await page.evaluate(() =>
      [...document.querySelector('.workspace').children].map((element) => element.className),
    );
    expect(order[0]).toBe('desktop-tools card');
    expect(desk.callsOf('get_watch_folder_status').length).toBeGreaterThanOrEqual(1);
    expect(await page.locator('.watch-panel').count()).toBe(0);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('opens through the desktop program, with OCR forced by the second button and the location trimmed', async () => {
    const engine = await nodeEngine();
    const june = engine.reconcileStatement(statement(100000, 105000, [row(1, 5000, 105000)], 'June.pdf'));
    const { page, desk } = await desktopPage({
      pick_pdf_file: '/home/ada/Statements/June.pdf',
      native_parse_and_reconcile: { statement: june, engine: 'pdf_vector', usedOcr: false, spanCount: 30, durationMs: 7 },
    });
    await button(page, 'Open PDF\u2026').click();
    await expect.poll(() => desk.callsOf('native_parse_and_reconcile').length).toBe(1);
    await openPanel(page);
    await page.getByLabel('Tesseract OCR location (optional):').fill('  /opt/ocr/bin/tesseract  ');
    await watchToggle(page).click();
    await button(page, 'Open Scanned PDF (OCR)\u2026').click();
    await expect.poll(() => desk.callsOf('native_parse_and_reconcile').length).toBe(2);
    expect(desk.callsOf('native_parse_and_reconcile').map((call) => call.args)).toEqual([
      { spans: null, filePath: '/home/ada/Statements/June.pdf', fileName: 'June.pdf', forceOcr: false,
        tesseractPath: null },
      { spans: null, filePath: '/home/ada/Statements/June.pdf', fileName: 'June.pdf', forceOcr: true,
        tesseractPath: '/opt/ocr/bin/tesseract' },
    ]);
    expect(desk.callsOf('pick_pdf_file')).toHaveLength(2);
    await page.locator('.export-bar').waitFor();
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('is absent in web mode', async () => {
    const page = await session.readyPage();
    expect(await page.locator('.desktop-tools').count()).toBe(0);
  });
});

describe('status polling', () => {
  it('asks at once and every 3000 ms, follows the status with the panel closed, and sets the error again', async () => {
    const { page, desk } = await desktopPage({}, { clock: true });
    const polls = () => desk.callsOf('get_watch_folder_status').length;
    await expect.poll(polls).toBe(1);
    await page.clock.runFor(2999);
    expect(polls()).toBe(1);
    await page.clock.runFor(1);
    await expect.poll(polls).toBe(2);
    await everyCallAnswered(desk);
    expect(await text(watchToggle(page))).toBe('Watch Folder');

    desk.status = {
      ...IDLE_STATUS,
      running: true,
      inboxDir: '/srv/statements/inbox',
      outputDir: '/srv/statements/out',
      totalRuns: 1,
      lastRunUnix: 1767225600,
      lastReport: runReport([RECONCILED_CHASE]),
      lastError: 'Inbox directory does not exist: /srv/statements/inbox',
    };
    await page.clock.runFor(3000);
    await expect.poll(() => text(watchToggle(page))).toBe('Watch Folder Is On');
    expect(polls()).toBe(3);
    // The accent style, once its short colour transition has run.
    await expect
      .poll(() =>
        watchToggle(page).evaluate((element) => {
          const style = getComputedStyle(element);
          return [style.borderTopColor, style.color];
        }),
      )
      .toEqual(['rgb(15, 76, 58)', 'rgb(15, 76, 58)']);
    expect(await page.locator('.watch-panel').count()).toBe(0);

    await openPanel(page);
    expect(await text(button(page, 'Stop Watching'))).toBe('Stop Watching');
    expect(await text(page.locator('.watch-running-note'))).toBe('Watching \u00b7 1 run completed');
    expect(await text(panelAlert(page))).toBe('Inbox directory does not exist: /srv/statements/inbox');
    expect(await text(page.locator('.watch-entry-title'))).toBe(
      'chase-business-3p.pdf (Reconciled \u00b7 44 transactions)',
    );
    await button(page, 'Dismiss').click();
    expect(await panelAlert(page).count()).toBe(0);
    await page.clock.runFor(3000);
    await expect.poll(() => panelAlert(page).count()).toBe(1);

    // A refused poll changes nothing.
    const refusing = desk.calls.length;
    desk.answers.get_watch_folder_status = () => {
      throw 'the watch status is not available';
    };
    await page.clock.runFor(3000);
    await expect.poll(() => desk.calls.length).toBe(refusing + 1);
    expect(await text(watchToggle(page))).toBe('Watch Folder Is On');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('shows the error of a watch whose inbox went away, and again after "Dismiss"', async () => {
    const { inbox, output } = sampleInbox(join(folder, 'lost'), ['chase-business-3p.pdf']);
    const { page, desk } = await desktopPage();
    await openPanel(page);
    await fillFolders(page, inbox, output);
    await button(page, 'Start Watching').click();
    await button(page, 'Stop Watching').waitFor();
    rmSync(inbox, { recursive: true });
    // The program notices at its next look (2500 ms), the page at its next poll (3000 ms).
    const lost = `Inbox directory does not exist: ${inbox}`;
    await expect.poll(() => panelAlert(page).count()).toBe(1);
    expect(await panelAlert(page).textContent()).toBe(lost);
    expect(await text(watchToggle(page))).toBe('Watch Folder Is On');
    const polled = desk.callsOf('get_watch_folder_status').length;
    await button(page, 'Dismiss').click();
    expect(await panelAlert(page).count()).toBe(0);
    await expect.poll(() => panelAlert(page).count()).toBe(1);
    expect(desk.callsOf('get_watch_folder_status').length).toBeGreaterThan(polled);
    expect(await panelAlert(page).textContent()).toBe(lost);
    expect(await text(page.locator('.watch-report-head'))).toBe(
      `Audit log: ${output}/reconciliation-manifest.json \u00b7 1 files \u00b7 1 reconciled \u00b7 Needs review: 0`,
    );
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

describe('watch-folder panel', () => {
  it('asks for both folders before a run or a start, and calls nothing', async () => {
    const { page, desk } = await desktopPage();
    await openPanel(page);
    for (const [inbox, output] of [['', ''], ['   ', '/srv/out'], ['/srv/in', ' \t ']]) {
      await fillFolders(page, inbox, output);
      for (const name of ['Process Inbox Now', 'Start Watching']) {
        if ((await panelAlert(page).count()) > 0) await button(page, 'Dismiss').click();
        expect(await panelAlert(page).count()).toBe(0);
        await button(page, name).click();
        expect(await text(panelAlert(page))).toBe(FOLDERS_MISSING);
      }
    }
    expect(desk.calls.map((call) => call.command).filter((command) => command !== 'get_watch_folder_status'))
      .toEqual(['desktop_runtime_info']);
  });

  it('fills a folder from its dialog and keeps the field when the dialog is cancelled or refused', async () => {
    const chosen = ['/home/ada/Statements/Inbox', null, '/home/ada/Statements/Out'];
    const { page, desk } = await desktopPage({
      pick_directory: (args) => {
        if (args.title === 'Choose the output folder' && desk.callsOf('pick_directory').length === 4) {
          throw 'the dialog could not be shown';
        }
        return chosen.shift();
      },
    });
    await openPanel(page);
    const inbox = page.getByLabel('Inbox folder (PDF statements)');
    const output = page.getByLabel('Output folder (exports and audit log)');
    expect([await inbox.getAttribute('placeholder'), await output.getAttribute('placeholder')]).toEqual([
      '/path/to/statements/inbox',
      '/path/to/statements/reconciled-out',
    ]);
    const browse = page.getByRole('button', { name: 'Browse\u2026' });
    await browse.nth(0).click();
    await expect.poll(() => inbox.inputValue()).toBe('/home/ada/Statements/Inbox');
    await browse.nth(0).click();
    await expect.poll(() => desk.callsOf('pick_directory').length).toBe(2);
    await browse.nth(1).click();
    await expect.poll(() => output.inputValue()).toBe('/home/ada/Statements/Out');
    await browse.nth(1).click();
    await expect.poll(() => desk.callsOf('pick_directory').length).toBe(4);
    expect(desk.callsOf('pick_directory').map((call) => call.args)).toEqual([
      { title: 'Choose the inbox folder for bank statements' },
      { title: 'Choose the inbox folder for bank statements' },
      { title: 'Choose the output folder' },
      { title: 'Choose the output folder' },
    ]);
    expect([await inbox.inputValue(), await output.inputValue()]).toEqual([
      '/home/ada/Statements/Inbox',
      '/home/ada/Statements/Out',
    ]);
    expect(await panelAlert(page).count()).toBe(0);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('sends the exact configuration and shows "Processing…", disabled, while the run is held', async () => {
    const { inbox, output } = sampleInbox(join(folder, 'configuration'), BOTH_SAMPLES);
    const { page, desk } = await desktopPage();
    await openPanel(page);
    await fillFolders(page, `  ${inbox} `, `\t${output}  `);
    const tesseract = page.getByLabel('Tesseract OCR location (optional):');
    expect(await tesseract.getAttribute('placeholder')).toBe('/usr/bin/tesseract');
    await tesseract.fill('  /opt/ocr/bin/tesseract ');
    const formats = (name) => page.getByRole('checkbox', { name, exact: true });
    expect(
      await page.locator('.watch-format').evaluateAll((labels) => labels.map((label) => label.textContent)),
    ).toEqual(['QuickBooks (.qbo)', 'Audit Excel (.xlsx)', 'Xero (.csv)', 'QB Desktop (.iif)', 'Standard (.csv)']);
    await formats('Xero (.csv)').check();
    await formats('QuickBooks (.qbo)').uncheck();
    await formats('Standard (.csv)').check();
    await formats('QuickBooks (.qbo)').check();

    const release = desk.hold('watch_folder_process_once');
    await button(page, 'Process Inbox Now').click();
    const processing = button(page, 'Processing\u2026');
    await processing.waitFor();
    expect([await processing.isDisabled(), await button(page, 'Start Watching').isDisabled()]).toEqual([true, true]);
    release();
    await button(page, 'Process Inbox Now').waitFor();
    expect(await button(page, 'Start Watching').isDisabled()).toBe(false);
    expect(desk.callsOf('watch_folder_process_once').map((call) => call.args)).toEqual([
      {
        config: {
          inboxDir: inbox,
          outputDir: output,
          exportFormats: ['xlsx', 'xero', 'csv', 'qbo'],
          tesseractPath: '/opt/ocr/bin/tesseract',
          pollIntervalMs: 2500,
        },
      },
    ]);
    expect(await text(page.locator('.watch-report-head'))).toBe(
      `Audit log: ${output}/reconciliation-manifest.json \u00b7 2 files \u00b7 1 reconciled \u00b7 Needs review: 1`,
    );
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('shows the program\u2019s run over the Chase and tampered samples, whose files the readers accept', async () => {
    const { inbox, output } = sampleInbox(join(folder, 'run'), BOTH_SAMPLES);
    const { page, desk } = await desktopPage();
    await openPanel(page);
    await fillFolders(page, inbox, output);
    const formats = (name) => page.getByRole('checkbox', { name, exact: true });
    for (const name of ['Xero (.csv)', 'QB Desktop (.iif)', 'Standard (.csv)']) await formats(name).check();
    await button(page, 'Process Inbox Now').click();
    await page.locator('.watch-entry').nth(1).waitFor();
    const { manifestPath, manifest } = desk.callsOf('watch_folder_process_once')[0].answer;

    const entries = await reportEntries(page);
    expect(entries).toEqual([
      { title: 'chase-business-3p.pdf (Reconciled \u00b7 44 transactions)', bold: 'chase-business-3p.pdf',
        message: 'RECONCILED ($0.00 diff) \u00b7 44 transactions exported automatically.', colours: GREEN },
      { title: 'tampered-discrepancy.pdf (Needs review \u00b7 44 transactions)', bold: 'tampered-discrepancy.pdf',
        message: 'NEEDS REVIEW: DISCREPANCY $42.50 \u00b7 1 mismatched running-balance row(s) pinpointed for ' +
          'review. (export withheld to prevent unbalanced accounting entry)', colours: RED },
    ]);
    expect(await text(page.locator('.watch-report-head'))).toBe(
      `Audit log: ${output}/reconciliation-manifest.json \u00b7 2 files \u00b7 1 reconciled \u00b7 Needs review: 1`,
    );

    // The output folder: the reconciled statement in each format and the manifest, nothing of the tampered one.
    const exported = ['chase-business-3p.qbo', 'chase-business-3p_audit.xlsx', 'chase-business-3p_xero.csv',
      'chase-business-3p.iif', 'chase-business-3p.csv'].map((name) => join(output, name));
    expect(readdirSync(output).sort()).toEqual(
      [...exported.map((path) => path.slice(output.length + 1)), 'reconciliation-manifest.json'].sort(),
    );
    expect(manifestPath).toBe(join(output, 'reconciliation-manifest.json'));
    expect(JSON.parse(readFileSync(manifestPath, 'utf8'))).toEqual(manifest);
    const [chase, tampered] = manifest.entries;
    expect([chase.exportedFiles, tampered.exportedFiles]).toEqual([exported, []]);
    expect([chase.sourceSha256, tampered.sourceSha256]).toEqual(BOTH_SAMPLES.map((name) => sha256Of(samplePath(name))));
    expect(tampered.discrepancyCents).toBe(4250);
    const facts = readExports(exported);
    const of = (name) => facts[join(output, name)];
    expect([of('chase-business-3p.qbo').transactions, of('chase-business-3p.iif').transactions]).toEqual([44, 44]);
    expect(of('chase-business-3p_audit.xlsx')).toMatchObject({ sheets: ['Transactions', 'Reconciliation'],
      transactionRows: 44 });
    expect([of('chase-business-3p_xero.csv').rows, of('chase-business-3p.csv').rows]).toEqual([44, 44]);
    testZip(join(output, 'chase-business-3p_audit.xlsx'));
    expect(readdirSync(inbox).sort()).toEqual(BOTH_SAMPLES);
    await screenshot(page, 'watch-panel-program-run');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('starts watching, shows the refusal as received, and stops without folders keeping the error', async () => {
    const root = join(folder, 'start');
    let starts = 0;
    const { page, desk } = await desktopPage({
      start_watch_folder: (args) => {
        starts += 1;
        if (starts === 1) throw 'Inbox directory does not exist: /srv/in  \u2014 check it';
        return desk.forward('start_watch_folder', args);
      },
    });
    await openPanel(page);
    await fillFolders(page, join(root, 'Inbox'), join(root, 'Reconciled'));
    await button(page, 'Start Watching').click();
    await expect.poll(() => panelAlert(page).count()).toBe(1);
    // Panel errors are shown exactly as the desktop program wrote them.
    expect(await panelAlert(page).textContent()).toBe('Inbox directory does not exist: /srv/in  \u2014 check it');
    // The program's own refusal of an inbox that is not there.
    await button(page, 'Start Watching').click();
    await expect.poll(() => desk.callsOf('start_watch_folder').length).toBe(2);
    await expect
      .poll(() => panelAlert(page).textContent())
      .toBe(`Inbox directory does not exist: ${join(root, 'Inbox')}`);
    const { output } = sampleInbox(root, ['chase-business-3p.pdf']);
    await button(page, 'Start Watching').click();
    await button(page, 'Stop Watching').waitFor();
    expect(await panelAlert(page).count()).toBe(0);
    // The program runs over the inbox at once and again every 2500 ms.
    expect(await text(page.locator('.watch-running-note'))).toMatch(/^Watching \u00b7 (1 run|\d+ runs) completed$/);
    expect(await text(watchToggle(page))).toBe('Watch Folder Is On');
    expect(await text(page.locator('.watch-report-head'))).toBe(
      `Audit log: ${output}/reconciliation-manifest.json \u00b7 1 files \u00b7 1 reconciled \u00b7 Needs review: 0`,
    );

    // An error, then blank folders: stopping needs neither and clears nothing.
    await fillFolders(page, '', '');
    await button(page, 'Process Inbox Now').click();
    expect(await text(panelAlert(page))).toBe(FOLDERS_MISSING);
    await button(page, 'Stop Watching').click();
    await button(page, 'Start Watching').waitFor();
    expect(desk.callsOf('stop_watch_folder').map((call) => call.args)).toEqual([{}]);
    expect(await text(panelAlert(page))).toBe(FOLDERS_MISSING);
    expect(await page.locator('.watch-running-note').count()).toBe(0);
    expect(await text(watchToggle(page))).toBe('Watch Folder');
    expect(desk.callsOf('start_watch_folder')).toHaveLength(3);
    expect(desk.callsOf('stop_watch_folder')[0].answer).toMatchObject({ running: false, inboxDir: join(root, 'Inbox') });
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('keeps the report of "Process Inbox Now" when the polls held behind the run answer', async () => {
    const { page, desk } = await desktopPage({}, { clock: true });
    const watching = runReport([TAMPERED_HELD]);
    desk.status = { ...IDLE_STATUS, running: true, totalRuns: 3, lastRunUnix: 1767225600, lastReport: watching };
    const headLine = () => text(page.locator('.watch-report-head'));
    await openPanel(page);
    await page.clock.runFor(3000);
    await expect.poll(headLine).toContain('Needs review: 1');
    await fillFolders(page, '/srv/statements/inbox', '/srv/statements/manual');

    // The program answers one command at a time: polls asked while it runs the inbox are answered after the run.
    let runAnswered;
    const runDone = new Promise((resolve) => {
      runAnswered = resolve;
    });
    let pollsAnswered = 0;
    desk.answers.get_watch_folder_status = async () => {
      await runDone;
      await new Promise((resolve) => setTimeout(resolve, 50));
      pollsAnswered += 1;
      return desk.status;
    };
    const release = desk.hold('watch_folder_process_once');
    desk.answers.watch_folder_process_once = () => {
      runAnswered();
      return runReport([RECONCILED_CHASE], '/srv/statements/manual');
    };
    await button(page, 'Process Inbox Now').click();
    await button(page, 'Processing\u2026').waitFor();
    const polled = desk.callsOf('get_watch_folder_status').length;
    await page.clock.runFor(6000);
    await expect.poll(() => desk.callsOf('get_watch_folder_status').length).toBe(polled + 2);
    release();
    await expect.poll(() => pollsAnswered).toBe(2);
    await button(page, 'Process Inbox Now').waitFor();
    const manual =
      'Audit log: /srv/statements/manual/reconciliation-manifest.json \u00b7 1 files \u00b7 1 reconciled \u00b7 ' +
      'Needs review: 0';
    expect(await headLine()).toBe(manual);
    expect(await text(page.locator('.watch-entry-title'))).toBe(
      'chase-business-3p.pdf (Reconciled \u00b7 44 transactions)',
    );

    // A poll asked after the run answered shows the watch status's report again, as it always has.
    await page.clock.runFor(3000);
    await expect.poll(headLine).toContain('Needs review: 1');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('lists each report entry with its status label, in the green or red set', async () => {
    const ocrScan = entry('scanned-chase-image.pdf', 'reconciled', 44,
      'RECONCILED ($0.00 diff) \u00b7 44 transactions exported automatically.', { usedOcr: true,
        extractionEngine: 'tesseract_tsv' });
    const broken = entry('broken.pdf', 'error', 0, 'Extraction failed: the file is not a PDF');
    const { page } = await desktopPage({
      watch_folder_process_once: runReport([RECONCILED_CHASE, TAMPERED_HELD, ocrScan, broken]),
    });
    await openPanel(page);
    await fillFolders(page, '/srv/statements/inbox', '/srv/statements/out');
    await button(page, 'Process Inbox Now').click();
    await page.locator('.watch-entry').nth(3).waitFor();
    const entries = await reportEntries(page);
    expect(entries).toEqual([
      { title: 'chase-business-3p.pdf (Reconciled \u00b7 44 transactions)', bold: 'chase-business-3p.pdf',
        message: RECONCILED_CHASE.message, colours: GREEN },
      { title: 'tampered-discrepancy.pdf (Needs review \u00b7 44 transactions)', bold: 'tampered-discrepancy.pdf',
        message: TAMPERED_HELD.message, colours: RED },
      { title: 'scanned-chase-image.pdf (Reconciled \u00b7 44 transactions \u00b7 OCR)',
        bold: 'scanned-chase-image.pdf', message: ocrScan.message, colours: GREEN },
      { title: 'broken.pdf (Error \u00b7 0 transactions)', bold: 'broken.pdf', message: broken.message,
        colours: RED },
    ]);
    expect(await text(page.locator('.watch-report-head'))).toBe(
      'Audit log: /srv/statements/out/reconciliation-manifest.json \u00b7 4 files \u00b7 2 reconciled \u00b7 ' +
        'Needs review: 1',
    );
    await screenshot(page, 'watch-panel-report');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});
