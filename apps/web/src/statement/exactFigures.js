// The page holds cents as JavaScript numbers, which count every cent only up to ±(2^53 − 1). The engines count
// in 64 bits and may answer a figure beyond that (a huge balance plus the credits); decoded, it would be off by
// some cents without a sign of it. Such an answer is refused where it arrives, so no rounded figure is shown.
import { formatCents } from '../pageText.js';

const LARGEST_EXACT = formatCents(Number.MAX_SAFE_INTEGER);

export const FIGURE_BEYOND_PAGE_TEXTS = {
  read: `It holds an amount beyond \u00b1${LARGEST_EXACT}, the largest this page can show to the cent.`,
  change:
    `This change was not made: it would take an amount of the statement beyond \u00b1${LARGEST_EXACT}, ` +
    'the largest this page can show to the cent.',
};

// An engine answer holding a number the page cannot hold exactly.
export class FigureBeyondPageError extends Error {
  constructor() {
    super(FIGURE_BEYOND_PAGE_TEXTS.read);
    this.name = 'FigureBeyondPageError';
  }
}

// Whether a decoded answer holds a number beyond ±(2^53 − 1). Decoding rounds any whole number beyond it to a
// value of at least 2^53, so the decoded number tells.
export function holdsInexactFigure(value) {
  const pending = [value];
  while (pending.length > 0) {
    const next = pending.pop();
    if (typeof next === 'number') {
      if (Math.abs(next) > Number.MAX_SAFE_INTEGER) return true;
    } else if (Array.isArray(next)) {
      for (const element of next) pending.push(element);
    } else if (typeof next === 'object' && next !== null) {
      for (const key in next) pending.push(next[key]);
    }
  }
  return false;
}

// The answer itself, or a FigureBeyondPageError when it holds such a number.
export function exactAnswer(value) {
  if (holdsInexactFigure(value)) throw new FigureBeyondPageError();
  return value;
}

// The engines write whole numbers in plain digits right after the ":", "," or "[" before them, so one beyond
// 2^53 − 1 shows as such a character, perhaps a minus, and at least 16 digits.
const LONG_NUMBER = /[:,[]-?[0-9]{16}/;

// The JSON text of an engine answer decoded, or a FigureBeyondPageError. The text is looked at first: a long
// statement seldom holds such a run anywhere (a figure-like run inside a description may), and only then are
// the decoded numbers walked.
export function decodeExactAnswer(text) {
  const value = JSON.parse(text);
  return LONG_NUMBER.test(text) ? exactAnswer(value) : value;
}
