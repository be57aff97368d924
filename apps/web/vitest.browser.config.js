// Browser tests: Debian's Chromium, driven by playwright-core, against the built page served by `vite preview`
// on 127.0.0.1 with the window's content security policy.
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/browser/**/*.test.js'],
    globalSetup: ['tests/browser/previewServer.js'],
    testTimeout: 30_000,
    hookTimeout: 60_000,
    maxWorkers: 2,
    minWorkers: 1,
  },
});
