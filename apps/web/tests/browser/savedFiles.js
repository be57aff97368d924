// Files the page or the desktop program wrote, read back by independent readers (read_exports.py: ofxparse,
// openpyxl and Python's csv module under Debian's Python) and by their SHA-256.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';

const READER = new URL('./read_exports.py', import.meta.url).pathname;

// One object of facts per path (see read_exports.py), keyed by the path.
export const readExports = (paths) =>
  JSON.parse(execFileSync('/usr/bin/python3', ['-W', 'ignore', READER, ...paths], { encoding: 'utf8' }));

export const sha256Of = (path) => createHash('sha256').update(readFileSync(path)).digest('hex');

// Throws unless `unzip -t` finds every member of the archive whole.
export const testZip = (path) => execFileSync('unzip', ['-tq', path]);
