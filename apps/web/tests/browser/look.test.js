// The served page: its policy and content types, the traffic badge, and the look of the frame.
import { readFileSync, readdirSync } from 'node:fs';
import { extname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createServer } from 'node:http';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  CLEAN_RUN,
  cleanRunFacts,
  useChromiumSession,
  newRecordingPage,
  pageAddress,
  screenshot,
} from './harness.js';

const DIST_ASSETS = fileURLToPath(new URL('../../dist/assets/', import.meta.url));
const POLICY = readFileSync(new URL('../../content-security-policy.txt', import.meta.url), 'utf8').trim();
// The smallest PNG: one transparent pixel.
const PIXEL = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=',
  'base64',
);

const session = useChromiumSession();
let foreign;
let foreignAddress;

beforeAll(async () => {
  // Another origin on this machine: a second loopback port.
  foreign = createServer((request, response) => {
    response.writeHead(200, { 'Content-Type': 'image/png', 'Content-Length': PIXEL.length });
    response.end(PIXEL);
  });
  await new Promise((resolve) => foreign.listen(0, '127.0.0.1', resolve));
  foreignAddress = `http://127.0.0.1:${foreign.address().port}/pixel.png`;
});
afterAll(async () => {
  await new Promise((resolve) => (foreign ? foreign.close(resolve) : resolve()));
});

const showImage = (page, source) =>
  page.evaluate(
    (src) =>
      new Promise((resolve) => {
        const image = new Image();
        image.onload = () => resolve('loaded');
        image.onerror = () => resolve('refused');
        image.src = src;
        document.body.append(image);
      }),
    source,
  );

describe('served page', () => {
  it('sends the policy with every file and the right content types', async () => {
    const typeOf = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
      '.wasm': 'application/wasm', '.pdf': 'application/pdf' };
    const assets = readdirSync(DIST_ASSETS).map((name) => `assets/${name}`);
    const paths = ['index.html', 'samples/chase-business-3p.pdf', ...assets];
    expect(paths.map((path) => extname(path)).sort()).toEqual(['.css', '.html', '.js', '.js', '.mjs', '.pdf', '.wasm']);
    for (const path of paths) {
      const response = await fetch(pageAddress(path));
      expect([path, response.status, response.headers.get('content-type')?.split(';')[0]]).toEqual([
        path,
        200,
        typeOf[extname(path)],
      ]);
      expect(response.headers.get('content-security-policy')).toBe(POLICY);
    }
  });

  it('holds no inline script and names the page as it should', () => {
    const html = readFileSync(new URL('../../dist/index.html', import.meta.url), 'utf8');
    expect([...html.matchAll(/<script\b[^>]*>/g)].map((tag) => tag[0])).toEqual([
      expect.stringMatching(/^<script type="module" crossorigin src="\.\/assets\/index-[\w-]+\.js">$/),
    ]);
    expect(html).toMatch(/<link rel="modulepreload" crossorigin href="\.\/assets\/pdfjs-[\w-]+\.js">/);
    expect(html).toContain('<title>Quorvel Workbench: Reconcile Bank Statement PDFs Offline</title>');
    expect(html).toContain('<html lang="en">');
    expect(html).toMatch(/<link rel="icon" type="image\/svg\+xml" href="data:image\/svg\+xml,/);
    expect(html).toMatch(/<body>\s*<div id="root"><\/div>\s*<\/body>/);
  });
});

describe('outbound traffic badge', () => {
  // The refused attempt still leaves a resource entry from another origin, so the badge shows it.
  it('shows an attempt on another origin that the policy refused', async () => {
    const page = await session.readyPage();
    expect(await showImage(page, foreignAddress)).toBe('refused');
    await page.waitForFunction(() => window.__policyViolations.length > 0);
    expect(await page.evaluate(() => window.__policyViolations)).toEqual([`img-src ${foreignAddress}`]);
    const badge = page.locator('.traffic-badge');
    await page.waitForFunction(() => document.querySelector('.traffic-badge')?.dataset.outboundBytes !== '0');
    expect([await badge.textContent(), await badge.getAttribute('data-outbound-bytes')]).toEqual([
      'Statements Stay on This Device',
      '1',
    ]);
  });

  it('counts an image from another port when the policy is not sent', async () => {
    const page = await session.readyPage({ bypassCSP: true });
    expect(await showImage(page, foreignAddress)).toBe('loaded');
    await page.waitForFunction(() => document.querySelector('.traffic-badge')?.dataset.outboundBytes !== '0');
    const badge = page.locator('.traffic-badge');
    expect(await badge.textContent()).toBe('Statements Stay on This Device');
    await screenshot(page, 'top-bar-outbound');
    expect(Number(await badge.getAttribute('data-outbound-bytes'))).toBeGreaterThanOrEqual(1);
  });
});

const styleOf = (page, selector, ...properties) =>
  page.evaluate(
    ([s, names]) => {
      const style = getComputedStyle(document.querySelector(s));
      return Object.fromEntries(names.map((name) => [name, style[name]]));
    },
    [selector, properties],
  );

const boxOf = (page, selector) =>
  page.evaluate((s) => {
    const box = document.querySelector(s).getBoundingClientRect();
    return { top: box.top, bottom: box.bottom, height: box.height };
  }, selector);

describe('look', () => {
  it('paints the canvas and keeps a sticky top bar of at least 56 px while the page scrolls', async () => {
    const page = await session.readyPage();
    expect(await styleOf(page, 'body', 'backgroundColor', 'fontSize')).toEqual({
      backgroundColor: 'rgb(245, 242, 234)',
      fontSize: '14px',
    });
    expect(await styleOf(page, '.top-bar', 'position', 'top')).toEqual({ position: 'sticky', top: '0px' });
    expect((await boxOf(page, '.top-bar')).height).toBeGreaterThanOrEqual(56);
    await page.evaluate(() => {
      const filler = document.createElement('div');
      filler.style.height = '4000px';
      document.querySelector('.workspace').append(filler);
      window.scrollTo({ top: 2500, behavior: 'instant' });
    });
    expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(2000);
    expect((await boxOf(page, '.top-bar')).top).toBe(0);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('wraps the status items under the brand when narrow', async () => {
    const page = await session.readyPage();
    const wide = [await boxOf(page, '.top-bar-brand'), await boxOf(page, '.top-bar-status')];
    expect(wide[1].top).toBeLessThan(wide[0].bottom);
    await page.setViewportSize({ width: 560, height: 900 });
    const narrow = [await boxOf(page, '.top-bar-brand'), await boxOf(page, '.top-bar-status')];
    expect(narrow[1].top).toBeGreaterThanOrEqual(narrow[0].bottom);
    await screenshot(page, 'top-bar-narrow');
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(560);
  });

  it('rings the focused control in the accent, just outside it', async () => {
    const context = await session.newContext();
    const page = await newRecordingPage(context);
    await page.route('**/*.wasm', (route) => route.fulfill({ status: 404, body: '' }));
    await page.goto(pageAddress());
    await page.locator('[role="alert"] button').waitFor();
    await page.keyboard.press('Tab');
    const ring = await styleOf(page, ':focus', 'outlineStyle', 'outlineWidth', 'outlineColor', 'outlineOffset');
    expect(await page.evaluate(() => document.activeElement.textContent)).toBe('Dismiss');
    expect(ring).toEqual({
      outlineStyle: 'solid',
      outlineWidth: '2px',
      outlineColor: 'rgb(15, 76, 58)',
      outlineOffset: '2px',
    });
  });

  it.each([
    ['no-preference', '0.12s, 0.12s', 'smooth'],
    ['reduce', '0s', 'auto'],
  ])('with %s motion, transitions last %s and scrolling is %s', async (reducedMotion, duration, scrolling) => {
    const page = await session.readyPage({ reducedMotion });
    expect((await styleOf(page, '.status-dot', 'transitionDuration')).transitionDuration).toBe(duration);
    expect((await styleOf(page, 'html', 'scrollBehavior')).scrollBehavior).toBe(scrolling);
  });
});
