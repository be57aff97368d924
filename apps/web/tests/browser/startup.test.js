// Start-up in Chromium: engine start, desktop and web mode, the engine failure banner, the PDF worker.
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import {
  CLEAN_RUN,
  DESKTOP_RUNTIME_INFO,
  cleanRunFacts,
  engineStatus,
  holdEngineModule,
  installFakeBridge,
  launchChromium,
  newRecordingContext,
  newRecordingPage,
  pageAddress,
  screenshot,
  waitForAttribute,
  waitForEngineReady,
} from './harness.js';

let browser;
let context;

beforeAll(async () => {
  browser = await launchChromium();
});
afterAll(async () => {
  await browser?.close();
});
afterEach(async () => {
  await context?.close();
  context = null;
});

const statusOf = async (page) => ({
  text: (await engineStatus(page).textContent()).trim(),
  ready: await engineStatus(page).getAttribute('data-engine-ready'),
  version: await engineStatus(page).getAttribute('data-engine-version'),
  mode: await page.locator('.workbench').getAttribute('data-mode'),
});

describe('web mode', () => {
  it('shows the engine starting, then running with the in-page version', async () => {
    context = await newRecordingContext(browser);
    const page = await newRecordingPage(context);
    const release = await holdEngineModule(page);
    await page.goto(pageAddress());
    await page.locator('.engine-status').waitFor();
    expect(await statusOf(page)).toEqual({ text: 'Starting Local Engine\u2026', ready: 'false', version: '', mode: 'web' });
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
