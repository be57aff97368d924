// Files handed over by another page through IndexedDB, and the page as a returning user meets it.
import { describe, expect, it } from 'vitest';
import {
  CLEAN_RUN,
  cleanRunFacts,
  useChromiumSession,
  newRecordingPage,
  pageAddress,
  screenshot,
  waitForEngineReady,
} from './harness.js';
import { waitForStatement } from './statementPage.js';

const session = useChromiumSession();

// Stores a hand-off record the way another page of this origin does: the two monthly samples, later month
// first, the first as a byte buffer and the second as a typed view with a blank-padded name.
const seedHandoff = (page) =>
  page.evaluate(
    async () => {
      const bytesOf = async (path) => (await fetch(path)).arrayBuffer();
      const february = await bytesOf('./samples/month-02.pdf');
      const january = new Uint8Array(await bytesOf('./samples/month-01.pdf'));
      return new Promise((resolve, reject) => {
        const opening = indexedDB.open('quorvel_handoff', 1);
        opening.onupgradeneeded = () => opening.result.createObjectStore('pending_files');
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const database = opening.result;
          const transaction = database.transaction('pending_files', 'readwrite');
          transaction.objectStore('pending_files').put(
            { files: [{ name: 'month-02.pdf', buffer: february }, { name: ' month-01.pdf ', buffer: january }], bankSlug: 'chase' },
            'latest',
          );
          transaction.oncomplete = () => {
            database.close();
            resolve();
          };
          transaction.onerror = () => reject(transaction.error);
        };
      });
    },
  );

const storedHandoff = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const opening = indexedDB.open('quorvel_handoff', 1);
        opening.onerror = () => reject(opening.error);
        opening.onsuccess = () => {
          const database = opening.result;
          const reading = database.transaction('pending_files').objectStore('pending_files').get('latest');
          reading.onsuccess = () => {
            database.close();
            resolve(reading.result === undefined ? null : reading.result.files.length);
          };
          reading.onerror = () => reject(reading.error);
        };
      }),
  );

const addressOf = (page) => page.evaluate(() => location.pathname + location.search + location.hash);

describe('hand-off', () => {
  it('reads and deletes the record, drops handoff from the address and opens the files merged', async () => {
    const context = await session.newContext();
    const page = await newRecordingPage(context);
    await page.goto(pageAddress());
    await seedHandoff(page);
    expect(await storedHandoff(page)).toBe(2);
    await page.goto(pageAddress('?bank=x&handoff=1&sample=chase#f'));
    await waitForEngineReady(page);
    await page.waitForFunction(() => !location.search.includes('handoff'));
    expect(await addressOf(page)).toBe('/?bank=x&sample=chase#f');
    expect(await storedHandoff(page)).toBe(null);
    await waitForStatement(page, 'merged-2files.pdf');
    expect(await page.locator('.continuity-line').allTextContents()).toEqual([
      '\u2713 month-01.pdf ($13,160.93) \u2192 month-02.pdf ($13,160.93): Continuous ($0.00 gap)',
    ]);
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    // Coming back to the hand-off address finds nothing to open and says nothing.
    await page.goto(pageAddress('?handoff=1'));
    await waitForEngineReady(page);
    await page.waitForFunction(() => location.search === '');
    expect(await page.locator('[role="alert"]').count()).toBe(0);
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });

  it('explains a browser without IndexedDB and keeps the parameter', async () => {
    const context = await session.newContext();
    await context.addInitScript(() => {
      Object.defineProperty(window, 'indexedDB', { value: undefined, configurable: true });
    });
    const page = await newRecordingPage(context);
    await page.goto(pageAddress('?handoff=1'));
    const alert = page.locator('[role="alert"] .banner-text');
    await alert.waitFor();
    expect((await alert.textContent()).trim()).toBe(
      'The PDF you selected could not be opened: IndexedDB is unavailable in this browser context. ' +
        'Drop the file below to try again.',
    );
    expect(await addressOf(page)).toBe('/?handoff=1');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});

describe('a new user', () => {
  it('reloads with nothing reopened, goes offline and back, and tabs through the bar', async () => {
    const page = await session.readyPage();
    await page.reload();
    await waitForEngineReady(page);
    expect(await page.locator('[role="alert"], [role="status"]').count()).toBe(0);
    const hint = page.locator('.offline-hint');
    expect((await hint.textContent()).trim()).toBe('Turn off Wi-Fi to see it work offline');
    await session.context.setOffline(true);
    await page.waitForFunction(() => document.querySelector('.offline-hint')?.dataset.online === 'false');
    expect((await hint.textContent()).trim()).toBe('Offline Verified \u00b7 Working Without Wi-Fi');
    await screenshot(page, 'top-bar-offline');
    await session.context.setOffline(false);
    await page.waitForFunction(() => document.querySelector('.offline-hint')?.dataset.online === 'true');
    // Nothing in the bar takes focus and the hidden file picker is out of the tab order: Tab reaches the drop zone.
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.className)).toBe('drop-zone');
    expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
  });
});
