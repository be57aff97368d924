// Statements opened in the desktop window (the fake desktop program): spans sent for parsing, scans read by
// OCR, files picked with the tools bar's open button and read by the program's command driver, and opens that
// overlap.
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { formatCents } from '../../src/pageText.js';
import {
  CLEAN_RUN,
  cleanRunFacts,
  newRecordingPage,
  pageAddress,
  screenshot,
  useChromiumSession,
  waitForAttribute,
  waitForEngineReady,
} from './harness.js';
import { installFakeDesktop, nodeEngine } from './fakeDesktop.js';
import {
  alertText,
  cardFacts,
  dropFiles,
  editRow,
  equationOf,
  fileBarSummary,
  ledgerRows,
  loadingText,
  nativeStatements,
  pdfFile,
  pickFiles,
  sampleBytes,
  samplePath,
  TEXT_LAYER_SAMPLES,
  truthOf,
  waitForInPageEngine,
  waitForStatement,
} from './statementPage.js';

const session = useChromiumSession();

async function desktopPage() {
  const context = await session.newContext();
  const fake = await installFakeDesktop(context);
  const page = await newRecordingPage(context);
  await page.goto(pageAddress());
  await waitForEngineReady(page);
  await waitForAttribute(page, '.workbench', 'data-mode', 'desktop');
  await waitForInPageEngine(page);
  return { page, fake };
}

// A gate the fake's answers wait at until it is opened.
function gate() {
  let open;
  const opened = new Promise((resolve) => {
    open = resolve;
  });
  return { opened, open };
}

describe('desktop mode', () => {
  it('sends the page\u2019s spans with the file name and nothing else', async () => {
    const { page, fake } = await desktopPage();
    await dropFiles(page, [pdfFile('chase-business-3p.pdf')]);
    await waitForStatement(page, 'chase-business-3p.pdf');
    const parses = fake.calls.filter((call) => call.command === 'native_parse_and_reconcile');
    expect(parses).toHaveLength(1);
    const { spans, ...rest } = parses[0].args;
    expect(Object.keys(parses[0].args)).toEqual(['spans', 'filePath', 'fileName', 'forceOcr', 'tesseractPath']);
    expect(rest).toEqual({ filePath: null, fileName: 'chase-business-3p.pdf', forceOcr: false, tesseractPath: null });
    expect(spans.length).toBeGreaterThan(200);
    expect(Object.keys(spans[0])).toEqual(['page', 'x', 'y', 'width', 'height', 'text']);
    expect((await cardFacts(page)).badge).toBe('RECONCILED \u00b7 $0.00');
    // Apart from the tools bar's watch-status polls.
    const opening = fake.calls.filter((call) => call.command !== 'get_watch_folder_status');
    expect(opening.map((call) => call.command)).toEqual(['desktop_runtime_info', 'native_parse_and_reconcile']);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('reads each text-layer sample into spans that give the desktop program\u2019s own statement', async () => {
    const { page, fake } = await desktopPage();
    const engine = await nodeEngine();
    const natives = nativeStatements();
    for (const name of TEXT_LAYER_SAMPLES) {
      await pickFiles(page, [samplePath(name)]);
      await waitForStatement(page, name);
      const sent = fake.calls.filter((call) => call.command === 'native_parse_and_reconcile').at(-1).args;
      expect({ name, statement: engine.parseStatementSpans(sent.spans, sent.fileName) }).toEqual({
        name,
        statement: natives[name],
      });
      // The program itself, given the page's spans.
      const answered = await fake.program('native_parse_and_reconcile', sent);
      expect({ name, statement: answered.statement }).toEqual({ name, statement: natives[name] });
    }
  });

  it('reads the scanned sample through OCR with the exact bytes in strict Base64', async () => {
    const { page, fake } = await desktopPage();
    const ocrHeld = gate();
    fake.beforeAnswer = (command) => (command === 'native_ocr_pdf_spans' ? ocrHeld.opened : undefined);
    await page.locator('[data-sample="scanned"]').click();
    await page.waitForFunction(() => document.querySelector('.banner-loading')?.textContent.includes('OCR'));
    expect(await loadingText(page)).toBe('Scanned statement detected (scanned-chase-image.pdf). Running on-device OCR\u2026');
    await screenshot(page, 'desktop-ocr-running');
    ocrHeld.open();
    await waitForStatement(page, 'scanned-chase-image.pdf');
    const ocr = fake.calls.find((call) => call.command === 'native_ocr_pdf_spans');
    expect(ocr.args.pdfPath).toBe(null);
    expect(ocr.args.tesseractPath).toBe(null);
    expect(ocr.args.pdfBytesBase64).toMatch(/^[A-Za-z0-9+/]*={0,2}$/);
    expect(ocr.args.pdfBytesBase64).toBe(sampleBytes('scanned-chase-image.pdf').toString('base64'));
    expect(await fileBarSummary(page)).toMatch(/ \u00b7 On-device OCR$/);
    expect(await cardFacts(page)).toMatchObject({ reconciled: 'true', badge: 'RECONCILED \u00b7 $0.00' });
    expect(await alertText(page)).toBe(null);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('keeps the newer statement and its corrections when a slow first open finishes last', async () => {
    const { page, fake } = await desktopPage();
    const chaseHeld = gate();
    let chaseAnswered = false;
    fake.beforeAnswer = async (command, args) => {
      if (command !== 'native_parse_and_reconcile' || args.fileName !== 'chase-business-3p.pdf') return;
      await chaseHeld.opened;
      chaseAnswered = true;
    };
    await dropFiles(page, [pdfFile('chase-business-3p.pdf')]);
    await page.waitForFunction(() => document.querySelector('.banner-loading') !== null);
    await page.locator('[data-sample="tampered"]').click();
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    await editRow(page, 34, { amount: '-4202.36' });
    await page.waitForFunction(() => document.querySelector('.reconciliation-card').dataset.reconciled === 'true');

    chaseHeld.open();
    await expect.poll(() => chaseAnswered).toBe(true);
    // Give the late answer every chance to land before looking.
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(await page.locator('.file-bar-name').textContent()).toBe('tampered-discrepancy.pdf');
    expect((await cardFacts(page)).badge).toBe('RECONCILED \u00b7 $0.00');
    expect((await ledgerRows(page))[34].tags).toContain('Edited');
    expect(await loadingText(page)).toBe(null);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('leaves no row or balance in edit when another statement lands', async () => {
    const { page, fake } = await desktopPage();
    await page.locator('[data-sample="chase"]').click();
    await waitForStatement(page, 'chase-business-3p.pdf');
    await page.locator('#ledger-row-2 td').nth(1).dblclick();
    expect(await page.locator('.ledger-input').count()).toBe(3);
    await page.getByRole('button', { name: '$42.50 error sample' }).click();
    await waitForStatement(page, 'tampered-discrepancy.pdf');
    expect(await page.locator('.ledger-input').count()).toBe(0);
    // A balance typed into while a statement is read goes the same way, and is not written into the new one.
    const held = gate();
    fake.beforeAnswer = (command, args) =>
      command === 'native_parse_and_reconcile' && args.fileName === 'month-01.pdf' ? held.opened : undefined;
    await pickFiles(page, [samplePath('month-01.pdf')]);
    await page.waitForFunction(() => document.querySelector('.banner-loading') !== null);
    await page.getByTitle('Click to edit Beginning Balance').click();
    await page.getByLabel('Edit Beginning Balance').pressSequentially('5');
    held.open();
    await waitForStatement(page, 'month-01.pdf');
    expect(await page.locator('.equation-input').count()).toBe(0);
    await page.locator('body').click();
    expect((await equationOf(page))['Beginning Balance Edit']).toBe('$7,360.33');
    expect((await ledgerRows(page))[2].tags).not.toContain('Edited');
  });
});

describe('opening with the tools bar', () => {
  const openPdf = (page) => page.getByRole('button', { name: 'Open PDF\u2026', exact: true }).click();
  const callsOf = (fake, command) => fake.calls.filter((call) => call.command === command);
  const shown = async (page) => ({
    name: await page.locator('.file-bar-name').textContent(),
    card: await cardFacts(page),
    rows: await ledgerRows(page),
  });

  it('changes nothing on a cancelled dialog, names the statement by its path, and keeps it when a read fails', async () => {
    const { page, fake } = await desktopPage();
    await page.locator('[data-sample="chase"]').click();
    await waitForStatement(page, 'chase-business-3p.pdf');
    const chase = await shown(page);

    await openPdf(page);
    await expect.poll(() => callsOf(fake, 'pick_pdf_file').length).toBe(1);
    await page.waitForTimeout(200);
    expect(callsOf(fake, 'native_parse_and_reconcile')).toHaveLength(1);
    expect(await shown(page)).toEqual(chase);
    expect([await alertText(page), await loadingText(page)]).toEqual([null, null]);

    // A path of another system: the statement is named by its last segment (the program reads the Wells Fargo
    // sample in its place).
    fake.pickPdfFile = () => 'C:\\s\\june.pdf';
    fake.localFiles['C:\\s\\june.pdf'] = samplePath('wells-fargo-dualcol.pdf');
    await openPdf(page);
    await waitForStatement(page, 'june.pdf');
    expect(callsOf(fake, 'native_parse_and_reconcile').at(-1).args).toEqual({
      spans: null, filePath: 'C:\\s\\june.pdf', fileName: 'june.pdf', forceOcr: false, tesseractPath: null,
    });
    const june = await shown(page);
    expect([june.card.badge, june.rows.length]).toEqual(['RECONCILED \u00b7 $0.00', 24]);

    // Refusals, the program's own and a bare one, leave the statement as it was.
    const missing = join(tmpdir(), 'quorvel-no-such-folder', 'july.pdf');
    fake.pickPdfFile = () => missing;
    await openPdf(page);
    await expect
      .poll(() => alertText(page))
      .toBe(`This PDF could not be read. Failed to load PDF '${missing}': No such file or directory`);
    expect(await shown(page)).toEqual(june);
    await page.getByRole('button', { name: 'Dismiss', exact: true }).click();
    fake.beforeAnswer = (command) => {
      if (command === 'native_parse_and_reconcile') throw 'boom';
    };
    await openPdf(page);
    await expect.poll(() => alertText(page)).toBe('This PDF could not be read. boom');
    expect(await loadingText(page)).toBe(null);
    expect(await shown(page)).toEqual(june);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('reads a picked scan with the program\u2019s OCR when the OCR button is used', async () => {
    const { page, fake } = await desktopPage();
    const name = 'scanned-chase-image.pdf';
    fake.pickPdfFile = () => samplePath(name);
    await page.getByRole('button', { name: 'Open Scanned PDF (OCR)\u2026', exact: true }).click();
    await waitForStatement(page, name);
    const { args, answer } = callsOf(fake, 'native_parse_and_reconcile')[0];
    expect([args.forceOcr, answer.usedOcr]).toEqual([true, true]);
    const truth = truthOf(name);
    expect((await ledgerRows(page)).map((row) => [row.date, row.amount])).toEqual(
      truth.transactions.map((row) => [row.date, formatCents(row.amountCents, true)]),
    );
    expect(await cardFacts(page)).toMatchObject({ reconciled: 'true', badge: 'RECONCILED \u00b7 $0.00' });
    expect(await fileBarSummary(page)).toMatch(/ \u00b7 On-device OCR$/);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('shows the statement the program reads from the picked file', async () => {
    const { page, fake } = await desktopPage();
    const name = 'wells-fargo-dualcol.pdf';
    fake.pickPdfFile = () => samplePath(name);
    await openPdf(page);
    await waitForStatement(page, name);
    const { answer } = callsOf(fake, 'native_parse_and_reconcile')[0];
    expect(answer.statement).toEqual(nativeStatements()[name]);
    expect([answer.extractionEngine, answer.usedOcr]).toEqual(['pdf_vector', false]);
    const truth = truthOf(name);
    const rows = await ledgerRows(page);
    expect(rows.map((row) => ({ date: row.date, amount: row.amount, balance: row.balance }))).toEqual(
      truth.transactions.map((row) => ({
        date: row.date,
        amount: formatCents(row.amountCents, true),
        balance: row.runningBalanceCents === null ? '\u2014' : formatCents(row.runningBalanceCents),
      })),
    );
    expect(await cardFacts(page)).toMatchObject({ reconciled: 'true', badge: 'RECONCILED \u00b7 $0.00' });
    expect(await fileBarSummary(page)).not.toMatch(/OCR/);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});
