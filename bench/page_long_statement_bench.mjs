// The built page in Debian's Chromium with long generated statements: time to a painted card, rows kept in the
// document, the median time from a search keystroke, a start of an edit, a keystroke in an edit field and a save
// to the next painted frame (with each search keystroke and each save listed too, and a search keystroke also
// timed until the rows beyond the view are drawn), and the renderer's memory.
//   node bench/page_long_statement_bench.mjs [--pages 100,1000] [--rounds 5] [--dist apps/web/dist]
// Needs the built page (scripts/build-web.sh) and writes the long statements into build/bench/data when missing.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../', import.meta.url));
const web = `${root}apps/web/`;
const { chromium } = createRequire(`${web}package.json`)('playwright-core');
const { CHROMIUM_FLAGS } = await import(`${web}tests/browser/chromiumFlags.js`);
const { freePort } = await import(`${web}tests/browser/previewServer.js`);

const options = { pages: '100,1000', rounds: '5', dist: `${web}dist` };
for (let at = 2; at < process.argv.length; at += 2) {
  const name = process.argv[at].replace(/^--/, '');
  if (!(name in options) || process.argv[at + 1] === undefined) {
    console.error(`usage: node bench/page_long_statement_bench.mjs [--pages 100,1000] [--rounds 5] [--dist DIR]`);
    process.exit(2);
  }
  options[name] = process.argv[at + 1];
}
const dist = resolve(options.dist);
const rounds = Math.max(1, Number(options.rounds));
const pageCounts = options.pages.split(',').map(Number);
if (!existsSync(`${dist}/index.html`)) {
  console.error(`${dist}/index.html is missing: build the page first (bash scripts/build-web.sh)`);
  process.exit(2);
}

// Waits here are for a page that may be slow on a busy machine; they only bound a run that hangs.
const MINUTES = 60_000;

function statementFile(pages) {
  const data = `${root}build/bench/data`;
  const file = `${data}/long-${pages}.pdf`;
  if (!existsSync(file)) {
    execFileSync('/usr/bin/python3', [`${root}tools/samples/generate.py`, '--long-pages', String(pages), '--out', data]);
  }
  return file;
}

async function startPreview() {
  const port = await freePort();
  const server = spawn(
    process.execPath,
    ['node_modules/vite/bin/vite.js', 'preview', '--host', '127.0.0.1', '--port', String(port), '--strictPort', '--outDir', dist],
    { cwd: web, stdio: 'ignore' },
  );
  const address = `http://127.0.0.1:${port}/`;
  const deadline = Date.now() + MINUTES;
  while (Date.now() < deadline) {
    if (server.exitCode !== null) throw new Error('vite preview ended before it answered');
    try {
      if ((await fetch(address)).ok) return { server, address };
    } catch {
      // not listening yet
    }
    await new Promise((done) => setTimeout(done, 100));
  }
  server.kill('SIGTERM');
  throw new Error(`vite preview did not answer at ${address} within a minute`);
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${Math.round(value)} ms`;
// What the run is doing, on standard error, so that a slow step on a busy machine is seen as such.
const started = Date.now();
const progress = (text) => console.error(`[${((Date.now() - started) / 1000).toFixed(1)} s] ${text}`);

// In the page: helpers the measurements share. A frame counts as painted once a task after its animation frame
// runs.
function installPageHelpers() {
  window.__bench = {
    afterPaint: () => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))),
    setValue(input, value) {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    },
    async timed(action, settled) {
      const start = performance.now();
      action();
      while (!settled()) await new Promise((done) => setTimeout(done, 0));
      await window.__bench.afterPaint();
      return performance.now() - start;
    },
  };
}

// Resident memory of every renderer process of the browser, in MB (the page has a renderer of its own).
async function rendererMemoryMb(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  let largest = 0;
  for (const info of processInfo.filter((entry) => entry.type === 'renderer')) {
    try {
      const rss = /VmRSS:\s+(\d+) kB/.exec(readFileSync(`/proc/${info.id}/status`, 'utf8'));
      if (rss) largest = Math.max(largest, Number(rss[1]) / 1024);
    } catch {
      // the process ended meanwhile
    }
  }
  return largest;
}

async function measureStatement(browser, address, pages) {
  const file = statementFile(pages);
  const context = await browser.newContext({ viewport: { width: 1380, height: 900 } });
  const page = await context.newPage();
  await page.goto(address);
  await page.waitForFunction(() => document.querySelector('.engine-status')?.dataset.engineReady === 'true', null, {
    timeout: MINUTES,
  });
  await page.evaluate(installPageHelpers);

  // From the file's choice to the first painted frame that shows the card of this statement.
  const name = `long-${pages}.pdf`;
  progress(`opening ${name}`);
  await page.evaluate((fileName) => {
    window.__cardPainted = null;
    const observer = new MutationObserver(() => {
      if (document.querySelector('.file-bar-name')?.textContent !== fileName) return;
      if (document.querySelector('.reconciliation-card') === null) return;
      observer.disconnect();
      window.__bench.afterPaint().then(() => {
        window.__cardPainted = performance.now();
      });
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true });
    window.__chosenAt = performance.now();
  }, name);
  await page.locator('input[type="file"]').setInputFiles(file);
  await page.waitForFunction(() => window.__cardPainted !== null, null, { timeout: 10 * MINUTES, polling: 100 });
  const opened = await page.evaluate(() => ({
    painted: window.__cardPainted - window.__chosenAt,
    summary: document.querySelector('.file-bar-summary')?.textContent ?? '',
    rows: document.querySelectorAll('.ledger-table tbody tr').length,
    elements: document.getElementsByTagName('*').length,
  }));
  const readMs = Number(/read in (\d+) ms/.exec(opened.summary)?.[1] ?? NaN);

  progress(`card painted after ${ms(opened.painted)}; searching`);
  // Search keystrokes: a text typed one character at a time, then cleared. Each is timed to the first painted
  // frame after it, and again to the last frame in which the number of drawn rows changed (the rows beyond the
  // view may be drawn after the rows in view), looked at until three frames in a row leave it as it is.
  const { search, searchAllDrawn } = await page.evaluate(async () => {
    const field = document.querySelector('.ledger-search');
    const drawnRows = () => document.querySelectorAll('.ledger-table tbody tr').length;
    const times = [];
    const allDrawn = [];
    for (const text of ['4', '41', '410', '41', '4', '']) {
      const start = performance.now();
      const painted = await window.__bench.timed(() => window.__bench.setValue(field, text), () => true);
      times.push(painted);
      let lastChange = start + painted;
      let count = drawnRows();
      for (let still = 0; still < 3; ) {
        await window.__bench.afterPaint();
        const now = drawnRows();
        if (now === count) {
          still += 1;
        } else {
          still = 0;
          count = now;
          lastChange = performance.now();
        }
      }
      allDrawn.push(lastChange - start);
    }
    return { search: times, searchAllDrawn: allDrawn };
  });

  // Edits in the middle of the statement: start (double-click on the amount), one keystroke, save with Enter.
  const starts = [];
  const keystrokes = [];
  const saves = [];
  for (let round = 0; round < rounds; round += 1) {
    progress(`edit round ${round + 1} of ${rounds}: starting the edit`);
    starts.push(
      await page.evaluate(async (fraction) => {
        window.scrollTo({ top: document.documentElement.scrollHeight * fraction, behavior: 'instant' });
        await window.__bench.afterPaint();
        await window.__bench.afterPaint();
        const row = document.elementFromPoint(window.innerWidth / 2, window.innerHeight / 2)?.closest('tr.ledger-row');
        if (!row) throw new Error('no ledger row in the middle of the window');
        const cell = row.querySelector('td[title="Double-click to edit amount"]');
        return window.__bench.timed(
          () => cell.dispatchEvent(new MouseEvent('dblclick', { bubbles: true, cancelable: true })),
          () => document.querySelector('.ledger-row input[aria-label="Edit transaction amount"]') !== null,
        );
      }, 0.2 + (0.6 * round) / rounds),
    );
    progress('typing in the edit');
    keystrokes.push(
      await page.evaluate(() => {
        const field = document.querySelector('.ledger-row input[aria-label="Edit transaction amount"]');
        // The last cent digit changes, so the amount stays one a save accepts.
        const typed = field.value.slice(0, -1) + (field.value.endsWith('7') ? '8' : '7');
        return window.__bench.timed(() => window.__bench.setValue(field, typed), () => true);
      }),
    );
    progress('saving');
    saves.push(
      await page.evaluate(() => {
        const field = document.querySelector('.ledger-row input[aria-label="Edit transaction amount"]');
        return window.__bench.timed(
          () => field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })),
          () => {
            const refused = document.querySelector('.ledger-error .banner-text');
            if (refused) throw new Error(`the page refused the save: ${refused.textContent}`);
            return document.querySelector('.ledger-row input') === null;
          },
        );
      }),
    );
  }
  const rowsAfter = await page.evaluate(() => document.querySelectorAll('.ledger-table tbody tr').length);
  const memory = await rendererMemoryMb(browser);
  await context.close();
  return {
    pages,
    transactions: Number(/· ([\d,]+) transactions/.exec(opened.summary)?.[1]?.replace(/,/g, '') ?? NaN),
    painted: opened.painted,
    readMs,
    rows: Math.max(opened.rows, rowsAfter),
    elements: opened.elements,
    search: median(search),
    searchAllDrawn: median(searchAllDrawn),
    start: median(starts),
    keystroke: median(keystrokes),
    save: median(saves),
    // Every figure as well: the first save after an open sends the whole statement, the later ones only what
    // changed, and the first search keystroke may still be making the rows' search texts.
    searches: search,
    searchesAllDrawn: searchAllDrawn,
    saves,
    memory,
  };
}

const { server, address } = await startPreview();
const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: CHROMIUM_FLAGS,
});
const results = [];
try {
  for (const pages of pageCounts) {
    const result = await measureStatement(browser, address, pages);
    results.push(result);
    console.log(
      `${pages} pages, ${result.transactions} rows: card painted ${ms(result.painted)} after the choice ` +
        `(read in ${result.readMs} ms, so ${ms(result.painted - result.readMs)} after the engine's answer); ` +
        `${result.rows} table rows and ${result.elements} elements in the document; medians over ${rounds} rounds: ` +
        `search keystroke ${ms(result.search)}, start an edit ${ms(result.start)}, keystroke in the edit ` +
        `${ms(result.keystroke)}, save ${ms(result.save)}; renderer memory ${Math.round(result.memory)} MB`,
    );
    console.log(
      `  each search keystroke: ${result.searches.map(ms).join(', ')} (every row beyond the view drawn too: ` +
        `${result.searchesAllDrawn.map(ms).join(', ')}, median ${ms(result.searchAllDrawn)}); ` +
        `each save: ${result.saves.map(ms).join(', ')}`,
    );
  }
} finally {
  await browser.close();
  // The server ends before this process does, so nothing of the run is left behind.
  const ended = new Promise((done) => (server.exitCode !== null ? done() : server.once('exit', done)));
  server.kill('SIGTERM');
  await ended;
}
console.log(
  `SUMMARY page-long-statement: ${results
    .map(
      (r) =>
        `${r.pages}p card ${ms(r.painted)} rows ${r.rows} search ${ms(r.search)} edit ${ms(r.start)} ` +
        `save ${ms(r.save)} mem ${Math.round(r.memory)} MB`,
    )
    .join('; ')}`,
);
