// Which rows the ledger shows and how many each filter tab counts. Rows are always addressed by their index in
// the statement's full list, also while a filtered subset is shown.
import { formatCents } from '../pageText.js';

export const LEDGER_FILTERS = ['all', 'discrepancies', 'credits', 'debits'];

const isCredit = (transaction) => transaction.amountCents >= 0;

// Row index → its discrepancy; when several name the same row, the last one stands.
export function discrepanciesByRow(discrepancyRows) {
  const byRow = new Map();
  for (const discrepancy of discrepancyRows ?? []) byRow.set(discrepancy.rowIndex, discrepancy);
  return byRow;
}

function passesFilter(filter, transaction, index, byRow) {
  switch (filter) {
    case 'discrepancies':
      return byRow.has(index);
    case 'credits':
      return isCredit(transaction);
    case 'debits':
      return !isCredit(transaction);
    default:
      return true;
  }
}

// The small tags under a row's description, as printed: a search finds a row by them too, so "Check #1081"
// finds the check the tag shows.
export function rowTagTexts(transaction, discrepancy) {
  const tags = [];
  if (transaction.section) tags.push({ kind: 'section', text: transaction.section });
  tags.push({ kind: 'page', text: `p.${transaction.page}` });
  if (transaction.checkNumber) tags.push({ kind: 'check', text: `Check #${transaction.checkNumber}` });
  if (transaction.reference) tags.push({ kind: 'reference', text: `Ref ${transaction.reference}` });
  if (transaction.edited) tags.push({ kind: 'edited', text: 'Edited' });
  if (discrepancy) tags.push({ kind: 'mismatch', text: `Balance Mismatch (${formatCents(discrepancy.deltaCents, true)})` });
  return tags;
}

// A re-check hands back new row records, so the texts of one statement are lowered once, not at every
// keystroke: the fields joined by blanks, then each tag the row prints (the mismatch tag aside, which depends
// on the reconciliation) on a line of its own, so that a search never matches across two tags.
const searchTexts = new WeakMap();

function searchText(transaction) {
  let text = searchTexts.get(transaction);
  if (text === undefined) {
    const { date, payee, description, section, fitid } = transaction;
    text = `${date ?? ''} ${payee ?? ''} ${description ?? ''} ${section ?? ''} ${fitid ?? ''}`;
    for (const tag of rowTagTexts(transaction, undefined)) text += `\n${tag.text}`;
    text = text.toLowerCase();
    searchTexts.set(transaction, text);
  }
  return text;
}

// The search texts of a whole list by row index, kept per list: a keystroke then runs through plain strings.
// They are made a slice at a time (`more` says whether to go on), so that idle moments can make them before the
// first keystroke; a keystroke that comes earlier makes the rest at once.
const listTexts = new WeakMap();

export function prepareSearchTexts(transactions, more = () => true) {
  let texts = listTexts.get(transactions);
  if (texts === undefined) {
    texts = [];
    listTexts.set(transactions, texts);
  }
  const SLICE_ROWS = 500;
  while (texts.length < transactions.length) {
    const end = Math.min(transactions.length, texts.length + SLICE_ROWS);
    for (let index = texts.length; index < end; index += 1) texts.push(searchText(transactions[index]));
    if (texts.length < transactions.length && !more()) return false;
  }
  return true;
}

function searchTextsOf(transactions) {
  prepareSearchTexts(transactions);
  return listTexts.get(transactions);
}

function matchesMismatchTag(needle, transaction, discrepancy) {
  return discrepancy !== undefined && rowTagTexts(transaction, discrepancy).at(-1).text.toLowerCase().includes(needle);
}

// [{ transaction, index }] kept by the filter and the search text, in list order.
export function visibleRows(transactions, discrepancyRows, filter, search) {
  const byRow = discrepanciesByRow(discrepancyRows);
  const needle = (search ?? '').trim().toLowerCase();
  const texts = needle === '' ? null : searchTextsOf(transactions);
  const rows = [];
  for (let index = 0; index < transactions.length; index += 1) {
    const transaction = transactions[index];
    if (!passesFilter(filter, transaction, index, byRow)) continue;
    if (texts !== null && !texts[index].includes(needle) && !matchesMismatchTag(needle, transaction, byRow.get(index))) {
      continue;
    }
    rows.push({ transaction, index });
  }
  return rows;
}

// The tab counts, which do not depend on the search.
export function filterCounts(transactions, discrepancyRows) {
  const credits = transactions.filter(isCredit).length;
  return {
    all: transactions.length,
    discrepancies: (discrepancyRows ?? []).length,
    credits,
    debits: transactions.length - credits,
  };
}
