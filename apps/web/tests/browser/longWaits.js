// Waits of the browser tests that never decide a result by the clock: each allows minutes (the machine is
// shared and may be slow at moments), and one that runs out says what it waited for.
import { PAGE_WAIT_MS, newRecordingPage, pageAddress, waitUntilPage } from './harness.js';
import { waitForStatement } from './statementPage.js';

export const LONG_WAIT_MS = PAGE_WAIT_MS;
// The limit of a whole test that opens statements and waits several times.
export const LONG_TEST_MS = 15 * 60_000;

async function explained(what, wait) {
  try {
    return await wait;
  } catch (error) {
    throw new Error(`gave up after ${Math.round(LONG_WAIT_MS / 1000)} s waiting for ${what}: ${error.message}`);
  }
}

// Until `predicate(arg)` holds in the page.
export const waitInPage = (page, what, predicate, arg) => waitUntilPage(page, what, predicate, arg);

// Until the locator's element is there and shown.
export const waitForShown = (locator, what) =>
  explained(what, locator.waitFor({ state: 'visible', timeout: LONG_WAIT_MS }));

export const waitForEngine = (page) =>
  waitInPage(
    page,
    'the in-page engine to start (the drop zone no longer marked disabled)',
    () =>
      document.querySelector('.engine-status')?.getAttribute('data-engine-ready') === 'true' &&
      document.querySelector('.drop-zone')?.getAttribute('aria-disabled') === null,
  );

// A fresh page of the session's context at the page's address, once files can be opened.
export async function startedPage(session, options) {
  const page = await newRecordingPage(await session.newContext(options));
  await page.goto(pageAddress());
  await waitForEngine(page);
  return page;
}

// A fresh started page with the sample card `sample` opened as `fileName`.
export async function pageWithSample(session, sample, fileName) {
  const page = await startedPage(session);
  await page.locator(`[data-sample="${sample}"]`).click();
  await waitForStatement(page, fileName);
  return page;
}
