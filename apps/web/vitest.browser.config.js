// Browser tests: Debian's Chromium, driven by playwright-core, against the built page served by `vite preview`
// on 127.0.0.1 with the window's content security policy.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.js'],
    globalSetup: ['tests/browser/previewServer.js'],
    // Limits in minutes: a browser, the built page and the engine start slowly on a busy machine, and that must
    // never fail a test. The page's own waits (tests/browser/harness.js) give up sooner and say what they awaited.
    testTimeout: 15 * 60_000,
    // A hook may wait for the command driver to finish an OCR run the test started.
    hookTimeout: 15 * 60_000,
    expect: { poll: { timeout: 3 * 60_000 } },
    maxWorkers: 2,
    minWorkers: 1,
  },
});
