// Builds the page for the desktop window (served under its own scheme, so every address is relative) and for
// the preview server, which sends the same content security policy as the window.
import { readFileSync } from 'node:fs';
import { defineConfig } from 'vite';

// One line, shared with the window build: the page is tested under the very policy the window sends.
export const contentSecurityPolicy = readFileSync(new URL('./content-security-policy.txt', import.meta.url), 'utf8')
  .trim();

export default defineConfig({
  base: './',
  esbuild: { jsx: 'automatic' },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The PDF library awaits at the top level of its module.
    target: 'es2022',
    // Every asset stays a file of its own: the policy and the window's file table expect real paths.
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        manualChunks(id) {
          if (id.includes('/node_modules/pdfjs-dist/')) return 'pdfjs';
          return undefined;
        },
      },
    },
  },
  optimizeDeps: { esbuildOptions: { target: 'es2022' } },
  // The development server sends the policy too, so a violation shows while the page is being worked on.
  server: { headers: { 'Content-Security-Policy': contentSecurityPolicy } },
  preview: {
    host: '127.0.0.1',
    port: 4173,
    headers: { 'Content-Security-Policy': contentSecurityPolicy },
  },
  test: {
    environment: 'node',
    include: ['tests/unit/**/*.test.{js,jsx}'],
    // Some helpers' tests read real PDFs and load the in-page engine: on a machine busy with other builds that
    // takes far longer than usual, which must never fail a test. Limits are minutes.
    testTimeout: 5 * 60_000,
    hookTimeout: 5 * 60_000,
    expect: { poll: { timeout: 3 * 60_000 } },
  },
});
