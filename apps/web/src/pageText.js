// The page's only conversions between cents and text, and its rewording of engine and desktop texts before they
// are shown. Money stays in signed whole cents; these functions are pure.

const LARGEST_EXACT_CENTS = 9007199254740991n; // 2^53 - 1: the largest count of cents a page number holds exactly

// Exact integer arithmetic for any whole number of cents (a page number or a BigInt).
function centsAsBigInt(cents) {
  if (typeof cents === 'bigint') return cents;
  if (!Number.isInteger(cents)) throw new TypeError(`An amount must be whole cents, not ${String(cents)}`);
  return BigInt(cents);
}

function splitCents(cents) {
  const value = centsAsBigInt(cents);
  const magnitude = value < 0n ? -value : value;
  return {
    negative: value < 0n,
    positive: value > 0n,
    dollars: (magnitude / 100n).toString(),
    cents: (magnitude % 100n).toString().padStart(2, '0'),
  };
}

function groupThousands(digits) {
  let grouped = '';
  for (let end = digits.length; end > 0; end -= 3) {
    const start = Math.max(0, end - 3);
    grouped = digits.slice(start, end) + (grouped ? ',' + grouped : '');
  }
  return grouped;
}

// Display form: -$1,234.56; with `withPlus`, a positive amount reads +$0.05. Zero never carries a sign.
export function formatCents(cents, withPlus = false) {
  const parts = splitCents(cents);
  const sign = parts.negative ? '-' : parts.positive && withPlus ? '+' : '';
  return `${sign}$${groupThousands(parts.dollars)}.${parts.cents}`;
}

// Edit-field form: -162.50, 500.00 (no currency sign, no grouping, never a plus).
export function formatCentsInput(cents) {
  const parts = splitCents(cents);
  return `${parts.negative ? '-' : ''}${parts.dollars}.${parts.cents}`;
}

const PLAIN_AMOUNT = /^([0-9]+)(?:\.([0-9]{1,2}))?$/;

// What the user typed back into signed cents, or null when the text is not an amount. "$", "," and white space
// are ignored wherever they stand; "(…)" or a leading "-" makes the amount negative.
export function parseCentsInput(text) {
  if (typeof text !== 'string') return null;
  let rest = text.trim().replace(/[$,\s]/g, '');
  if (rest === '') return null;
  let negative = false;
  if (rest.length >= 2 && rest.startsWith('(') && rest.endsWith(')')) {
    negative = true;
    rest = rest.slice(1, -1);
  } else if (rest.startsWith('-')) {
    negative = true;
    rest = rest.slice(1);
  } else if (rest.startsWith('+')) {
    rest = rest.slice(1);
  }
  const match = PLAIN_AMOUNT.exec(rest);
  if (match === null) return null;
  // Counted in BigInt so that the bound is checked exactly, not on a rounded product.
  const cents = BigInt(match[1]) * 100n + BigInt((match[2] ?? '').padEnd(2, '0'));
  if (cents > LARGEST_EXACT_CENTS) return null;
  const value = Number(cents);
  return negative && value !== 0 ? -value : value;
}

// Engine and desktop texts in the page's wording: engine names become "local engine", a row delta reads
// "(off by …)", a spaced em dash starts a new sentence, and runs of white space close up.
export function humanizeMessage(text) {
  if (text === null || text === undefined || text === '') return '';
  return String(text)
    .replace(/\b(?:WASM|WebAssembly)\b/gi, 'local engine')
    .replace(/\(delta ([+-]?\$[0-9,.]+)\)/gi, '(off by $1)')
    .replace(/\brow\(s\)/gi, 'rows')
    .replace(/\s+\u2014\s+(\S)/gu, (_, next) => `. ${next.toUpperCase()}`)
    .replace(/\s{2,}/g, ' ')
    .trim();
}
