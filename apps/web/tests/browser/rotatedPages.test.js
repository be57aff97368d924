// Statements whose pages are saved turned (the page's /Rotate set by qpdf) read exactly like the upright
// statement, in the page and through the desktop program's own reader.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { startCommandDriver } from './commandDriver.js';
import { CLEAN_RUN, cleanRunFacts, screenshot, useChromiumSession } from './harness.js';
import { LONG_TEST_MS, startedPage } from './longWaits.js';
import {
  cardFacts,
  equationOf,
  fileBarSummary,
  pickFiles,
  samplePath,
  tabTexts,
  waitForStatement,
} from './statementPage.js';

const session = useChromiumSession();
const scratch = mkdtempSync(join(tmpdir(), 'quorvel-rotated-'));
afterAll(() => rmSync(scratch, { recursive: true, force: true }));

const CHASE = 'chase-business-3p.pdf';

// The Chase sample with every page turned by `degrees`, under a name of its own.
function turnedChase(degrees) {
  const out = join(scratch, `chase-turned-${degrees}.pdf`);
  try {
    execFileSync('qpdf', [`--rotate=+${degrees}:1-z`, samplePath(CHASE), out], { stdio: 'pipe' });
  } catch (error) {
    throw new Error(`qpdf could not turn the Chase sample (scripts/setup.sh installs qpdf): ${error.message}`);
  }
  return out;
}

// What the statement view shows of the open statement, apart from its file name and read time.
async function shownStatement(page) {
  return {
    card: await cardFacts(page),
    equation: await equationOf(page),
    tabs: await tabTexts(page),
    summary: (await fileBarSummary(page)).replace(/ \u00b7 read in \d+ ms$/, ''),
  };
}

describe('a statement saved with turned pages', () => {
  it(
    'reads 44 rows and reconciles in the page, as the upright sample does',
    async () => {
      const page = await startedPage(session);
      await pickFiles(page, [samplePath(CHASE)]);
      await waitForStatement(page, CHASE);
      const upright = await shownStatement(page);
      expect(upright.tabs[0]).toBe('All (44)');
      expect(upright.card.badge).toBe('RECONCILED \u00b7 $0.00');
      for (const degrees of [90, 180]) {
        const path = turnedChase(degrees);
        await pickFiles(page, [path]);
        await waitForStatement(page, `chase-turned-${degrees}.pdf`);
        expect({ degrees, shown: await shownStatement(page) }).toEqual({ degrees, shown: upright });
      }
      await screenshot(page, 'chase-turned-180');
      expect(await cleanRunFacts(page)).toEqual(CLEAN_RUN);
    },
    LONG_TEST_MS,
  );

  it(
    'reads the same through the desktop program from the file',
    async () => {
      const driver = startCommandDriver();
      try {
        const read = async (path) =>
          (await driver.call('native_parse_and_reconcile', { spans: null, filePath: path, fileName: CHASE, forceOcr: false, tesseractPath: null }))
            .statement;
        const upright = await read(samplePath(CHASE));
        expect(upright.transactions).toHaveLength(44);
        expect(upright.reconciliation.reconciled).toBe(true);
        for (const degrees of [90, 180]) {
          const turned = await read(turnedChase(degrees));
          expect({ degrees, transactions: turned.transactions, reconciliation: turned.reconciliation }).toEqual({
            degrees,
            transactions: upright.transactions,
            reconciliation: upright.reconciliation,
          });
        }
      } finally {
        await driver.close();
      }
    },
    LONG_TEST_MS,
  );
});
