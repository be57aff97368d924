// The sample statements shipped with the page, in the order the ingest screen shows them. Entries with a kicker
// are shown as cards, the others as links; paths are relative to the page.
export const SAMPLE_STATEMENTS = Object.freeze([
  {
    id: 'chase',
    title: 'Chase Business Checking',
    meta: '3 pages, 44 transactions. Ties out to $0.00.',
    kicker: 'Reconciles',
    files: ['./samples/chase-business-3p.pdf'],
  },
  {
    id: 'tampered',
    title: 'Statement With a $42.50 Error',
    meta: 'One amount is wrong. See the exact row flagged for correction.',
    kicker: 'Flags an error',
    files: ['./samples/tampered-discrepancy.pdf'],
    discrepancy: true,
  },
  {
    id: 'scanned',
    title: 'Scanned Chase Statement',
    meta: 'An image-only scan. Read with on-device OCR in the desktop app.',
    kicker: 'Scanned PDF',
    files: ['./samples/scanned-chase-image.pdf'],
    scan: true,
  },
  {
    id: 'bofa',
    title: 'Bank of America, Dec to Jan',
    meta: 'A statement that crosses a year end',
    files: ['./samples/bofa-crossyear-dec-jan.pdf'],
  },
  {
    id: 'wellsfargo',
    title: 'Wells Fargo, two columns',
    meta: 'Separate deposit and withdrawal columns with a running balance',
    files: ['./samples/wells-fargo-dualcol.pdf'],
  },
  {
    id: 'mercury',
    title: 'Mercury Checking',
    meta: 'Two pages with a single signed amount column',
    files: ['./samples/mercury-startup-checking.pdf'],
  },
  {
    id: 'merge',
    title: 'Two months merged',
    meta: 'January and February, checked for a continuous balance',
    files: ['./samples/month-01.pdf', './samples/month-02.pdf'],
  },
]);

export function sampleById(id) {
  return SAMPLE_STATEMENTS.find((entry) => entry.id === id) ?? null;
}
