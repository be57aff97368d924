// Shared pieces of the browser tests: Debian's Chromium, pages that record policy violations and console
// warnings, a fake desktop bridge, and waits on the page's own attributes.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { afterAll, afterEach, beforeAll, inject } from 'vitest';
import { CHROMIUM_FLAGS } from './chromiumFlags.js';

export { CHROMIUM_FLAGS };

export const WINDOW_SIZE = { width: 1380, height: 900 };

export const SCREENSHOT_DIRECTORY = fileURLToPath(new URL('../../../../build/page-screenshots/', import.meta.url));

export const pageAddress = (suffix = '') => new URL(suffix, inject('pageAddress')).href;

export function launchChromium() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', args: CHROMIUM_FLAGS, headless: true });
}

// One Chromium per test file and one fresh context per test, closed after it.
export function useChromiumSession() {
  const session = {
    browser: null,
    context: null,
    async newContext(options) {
      session.context = await newRecordingContext(session.browser, options);
      return session.context;
    },
    // A new context's page at the page's own address, once its engine is ready.
    async readyPage(options) {
      const page = await newRecordingPage(await session.newContext(options));
      await page.goto(pageAddress());
      await waitForEngineReady(page);
      return page;
    },
  };
  beforeAll(async () => {
    session.browser = await launchChromium();
  });
  afterAll(async () => {
    await session.browser?.close();
  });
  afterEach(async () => {
    const context = session.context;
    session.context = null;
    await context?.close();
    for (const hook of afterCloseHooks.get(context)?.splice(0) ?? []) await hook();
  });
  return session;
}

const afterCloseHooks = new WeakMap();

// Runs `hook` once the session has closed `context` after its test; a hook that throws fails the test.
export function afterContextClose(context, hook) {
  if (!afterCloseHooks.has(context)) afterCloseHooks.set(context, []);
  afterCloseHooks.get(context).push(hook);
}

// A context whose pages record every policy violation and every console message.
export async function newRecordingContext(browser, options = {}) {
  const context = await browser.newContext({ viewport: WINDOW_SIZE, ...options });
  await context.addInitScript(() => {
    window.__policyViolations = [];
    document.addEventListener('securitypolicyviolation', (event) => {
      window.__policyViolations.push(`${event.violatedDirective} ${event.blockedURI}`);
    });
  });
  return context;
}

// Every wait of a page in these tests: minutes, so a busy machine is slow but never wrong.
export const PAGE_WAIT_MS = 3 * 60_000;

// Waits until `predicate(arg)` holds in the page; a wait that gives up says what it waited for.
export async function waitUntilPage(page, what, predicate, arg, timeout = PAGE_WAIT_MS) {
  try {
    await page.waitForFunction(predicate, arg, { timeout });
  } catch (error) {
    throw new Error(`gave up after ${Math.round(timeout / 1000)} s waiting for ${what}: ${error.message}`);
  }
}

export async function newRecordingPage(context) {
  const page = await context.newPage();
  page.setDefaultTimeout(PAGE_WAIT_MS);
  page.consoleMessages = [];
  page.on('console', (message) => page.consoleMessages.push(`${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => page.consoleMessages.push(`pageerror: ${error.message}`));
  return page;
}

// The desktop window's call bridge as a test double: `respond(command, args)` answers (or throws a plain text,
// which the page receives as the rejection value). With `answerDelayMs` the page waits on its own clock before
// it hears the answer, so tests move time with page.clock. Returns the list of calls made; each call's `answer`
// or `error` is set on it once given.
export async function installFakeBridge(context, respond, { answerDelayMs = 0 } = {}) {
  const calls = [];
  await context.exposeBinding('__quorvelFakeBridgeCall', async (_source, command, args) => {
    const call = { command, args };
    calls.push(call);
    try {
      call.answer = await respond(command, args);
      return { ok: true, value: call.answer };
    } catch (error) {
      call.error = typeof error === 'string' ? error : String(error?.message ?? error);
      return { ok: false, error: call.error };
    }
  });
  await context.addInitScript((delay) => {
    const wait = () => new Promise((resolve) => (delay > 0 ? setTimeout(resolve, delay) : resolve()));
    window.__QUORVEL_DESKTOP__ = {
      invoke(command, args) {
        return window
          .__quorvelFakeBridgeCall(command, args)
          .then((reply) => wait().then(() => reply))
          .then((reply) => (reply.ok ? reply.value : Promise.reject(reply.error)));
      },
    };
  }, answerDelayMs);
  return calls;
}

export const DESKTOP_RUNTIME_INFO = {
  appName: 'Quorvel',
  version: '0.1.0',
  engineVersion: 'statement-core/0.1.0 (desktop build)',
  os: 'linux',
  arch: 'x86_64',
  ocrEngine: 'Tesseract 5',
};

export const engineStatus = (page) => page.locator('.engine-status');

export async function waitForAttribute(page, selector, name, value, timeout = PAGE_WAIT_MS) {
  await waitUntilPage(
    page,
    `${selector}[${name}="${value}"]`,
    ([s, n, v]) => document.querySelector(s)?.getAttribute(n) === v,
    [selector, name, value],
    timeout,
  );
}

export const waitForEngineReady = (page) => waitForAttribute(page, '.engine-status', 'data-engine-ready', 'true');

// What every run must show: no policy violation, no page error, nothing fetched from another origin.
export async function cleanRunFacts(page) {
  return {
    violations: await page.evaluate(() => window.__policyViolations),
    pageErrors: page.consoleMessages.filter((line) => line.startsWith('pageerror')),
    outboundBytes: await page.locator('.traffic-badge').getAttribute('data-outbound-bytes'),
  };
}

export const CLEAN_RUN = { violations: [], pageErrors: [], outboundBytes: '0' };

export async function screenshot(page, name) {
  mkdirSync(SCREENSHOT_DIRECTORY, { recursive: true });
  await page.screenshot({ path: `${SCREENSHOT_DIRECTORY}${name}.png` });
}

// Holds every request for the in-page engine module until the returned release function is called.
export async function holdEngineModule(page) {
  let release;
  const released = new Promise((resolve) => {
    release = resolve;
  });
  await page.route('**/*.wasm', async (route) => {
    await released;
    await route.continue().catch(() => {});
  });
  return release;
}
