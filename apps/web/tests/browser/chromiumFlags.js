// How Debian's Chromium is started for the page's browser tests and benchmarks: headless, and quiet on the
// network apart from the page under test.
export const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];
