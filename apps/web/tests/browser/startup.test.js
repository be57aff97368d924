// Start-up in Chromium: engine start, desktop and web mode, the engine failure banner, the PDF worker.
import { describe, expect, it } from 'vitest';
import {
  CLEAN_RUN,
  DESKTOP_RUNTIME_INFO,
  cleanRunFacts,
  engineStatus,
  holdEngineModule,
  installFakeBridge,
  useChromiumSession,
  newRecordingPage,
  pageAddress,
  screenshot,
  waitForAttribute,
  waitForEngineReady,
} from './harness.js';

const session = useChromiumSession();

const statusOf = async (page) => ({
  text: (await engineStatus(page).textContent()).trim(),
  ready: await engineStatus(page).getAttribute('data-engine-ready'),
  version: await engineStatus(page).getAttribute('data-engine-version'),
  mode: await page.locator('.workbench').getAttribute('data-mode'),
});

// The PDF library's parser as loaded in the page's one worker thread.
const pdfLibraryInWorker = (page) =>
  page.workers()[0].evaluate(() => typeof globalThis.pdfjsWorker?.WorkerMessageHandler);

// Reads the first text of a sample's second page through the library's shared worker, as the page opens files.
const readThroughPageWorker = (page) =>
  page.evaluate(async () => {
    const { getDocument, GlobalWorkerOptions } = globalThis.pdfjsLib;
    const bytes = await (await fetch('./samples/chase-business-3p.pdf')).arrayBuffer();
    const document = await getDocument({ data: bytes, isEvalSupported: false, useSystemFonts: true }).promise;
    try {
      const text = await (await document.getPage(2)).getTextContent();
      const port = GlobalWorkerOptions.workerPort?.constructor.name;
      return { port, pages: document.numPages, first: text.items[0].str };
    } finally {
      await document.destroy();
    }
  });

const CHASE_PAGE_TWO = {
  port: 'Worker',
  pages: 3,
  first: 'Statement Period: January 1, 2024 through January 31, 2024',
};

describe('web mode', () => {
  it('shows the engine starting, then running with the in-page version', async () => {
    const context = await session.newContext();
    const page = await newRecordingPage(context);
    const release = await holdEngineModule(page);
    await page.goto(pageAddress());
    await page.locator('.engine-status').waitFor();
    expect(await statusOf(page)).toEqual({
      text: 'Starting Local Engine\u2026',
      ready: 'false',
      version: '',
      mode: 'web',
    });
    const badge = page.locator('.traffic-badge');
    expect([await badge.textContent(), await badge.getAttribute('title')]).toEqual([
      'Zero Cloud Uploads',
      'No data has left this device in this session.',
    ]);
    await screenshot(page, 'top-bar-starting');
    release();
    await waitForEngineReady(page);
    const ready = await statusOf(page);
    expect(ready.text).toBe('Local Processing Active');
    expect(ready.mode).toBe('web');
    expect(ready.version).toMatch(/^statement-core\/0\.1\.0 \(.+\)$/);
    await screenshot(page, 'top-bar-ready');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

describe('desktop mode', () => {
  it('runs at once on the desktop answer, while the in-page engine is still held', async () => {
    const context = await session.newContext();
    const calls = await installFakeBridge(context, async () => DESKTOP_RUNTIME_INFO);
    const page = await newRecordingPage(context);
    await holdEngineModule(page);
    await page.goto(pageAddress());
    await waitForAttribute(page, '.workbench', 'data-mode', 'desktop');
    expect(await statusOf(page)).toEqual({
      text: 'Local Processing Active',
      ready: 'true',
      version: DESKTOP_RUNTIME_INFO.engineVersion,
      mode: 'desktop',
    });
    // The desktop tools bar, shown with the answer, asks for the watch status at once.
    await expect.poll(() => calls.length).toBe(2);
    expect(calls).toEqual([
      { command: 'desktop_runtime_info', args: {} },
      { command: 'get_watch_folder_status', args: {} },
    ]);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('stays in web mode without a banner when the desktop side refuses', async () => {
    const context = await session.newContext();
    const calls = await installFakeBridge(context, async () => {
      throw 'runtime information is not available';
    });
    const page = await newRecordingPage(context);
    await page.goto(pageAddress());
    await waitForEngineReady(page);
    expect((await statusOf(page)).mode).toBe('web');
    expect((await statusOf(page)).version).toMatch(/^statement-core\/0\.1\.0 /);
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    expect(calls.map((call) => call.command)).toEqual(['desktop_runtime_info']);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('switches to desktop mode when the answer comes after the engine is ready', async () => {
    const context = await session.newContext();
    await installFakeBridge(context, async () => DESKTOP_RUNTIME_INFO, { answerDelayMs: 60_000 });
    const page = await newRecordingPage(context);
    await page.clock.install();
    await page.goto(pageAddress());
    await waitForEngineReady(page);
    expect((await statusOf(page)).mode).toBe('web');
    await page.clock.runFor(60_000);
    await waitForAttribute(page, '.workbench', 'data-mode', 'desktop');
    expect((await statusOf(page)).version).toBe(DESKTOP_RUNTIME_INFO.engineVersion);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

describe('engine start failures', () => {
  it('names a missing engine module in the error banner, which Dismiss clears', async () => {
    const context = await session.newContext();
    const page = await newRecordingPage(context);
    await page.route('**/*.wasm', (route) => route.fulfill({ status: 404, body: 'not here' }));
    await page.goto(pageAddress());
    const alert = page.locator('[role="alert"]');
    await alert.waitFor();
    expect((await alert.locator('.banner-text').textContent()).trim()).toBe(
      'The local processing engine could not start. Reload the page to try again. ' +
        '(Error: Failed to fetch the engine module: HTTP 404)',
    );
    expect(await engineStatus(page).getAttribute('data-engine-ready')).toBe('false');
    await screenshot(page, 'engine-failure-banner');
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Dismiss');
    await page.keyboard.press('Enter');
    expect(await alert.count()).toBe(0);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('starts the PDF worker from its script address when fetching the script fails once', async () => {
    const context = await session.newContext();
    const page = await newRecordingPage(context);
    let aborted = 0;
    await context.route('**/pdf.worker.min-*.mjs', async (route) => {
      if (aborted === 0) {
        aborted += 1;
        await route.abort('failed');
        return;
      }
      await route.continue();
    });
    await page.goto(pageAddress());
    await waitForEngineReady(page);
    expect(aborted).toBe(1);
    expect(await pdfLibraryInWorker(page)).toBe('function');
    expect(await readThroughPageWorker(page)).toEqual(CHASE_PAGE_TWO);
    expect(page.workers()).toHaveLength(1);
    expect(page.workers().map((worker) => new URL(worker.url()).pathname)).toEqual([
      expect.stringMatching(/^\/assets\/pdf\.worker\.min-.+\.mjs$/),
    ]);
    expect(page.consoleMessages.filter((line) => /fake worker/i.test(line))).toEqual([]);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('starts the PDF worker from a blob address normally', async () => {
    const page = await session.readyPage();
    expect(page.workers().map((worker) => new URL(worker.url()).protocol)).toEqual(['blob:']);
    expect(await pdfLibraryInWorker(page)).toBe('function');
    expect(await readThroughPageWorker(page)).toEqual(CHASE_PAGE_TWO);
    expect(page.workers()).toHaveLength(1);
    expect(page.consoleMessages.filter((line) => /fake worker/i.test(line))).toEqual([]);
  });
});
