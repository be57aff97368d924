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

// A re-check hands back new row records, so the texts of one statement are lowered once, not at every keystroke.
const loweredFields = new WeakMap();

function fieldText(transaction) {
  let text = loweredFields.get(transaction);
  if (text === undefined) {
    text = [transaction.date, transaction.payee, transaction.description, transaction.section, transaction.fitid]
      .map((field) => field ?? '')
      .join(' ')
      .toLowerCase();
    loweredFields.set(transaction, text);
  }
  return text;
}

function matchesSearch(needle, transaction, discrepancy) {
  if (fieldText(transaction).includes(needle)) return true;
  return rowTagTexts(transaction, discrepancy).some((tag) => tag.text.toLowerCase().includes(needle));
}

// [{ transaction, index }] kept by the filter and the search text, in list order.
export function visibleRows(transactions, discrepancyRows, filter, search) {
  const byRow = discrepanciesByRow(discrepancyRows);
  const needle = (search ?? '').trim().toLowerCase();
  const rows = [];
  transactions.forEach((transaction, index) => {
    if (!passesFilter(filter, transaction, index, byRow)) return;
    if (needle !== '' && !matchesSearch(needle, transaction, byRow.get(index))) return;
    rows.push({ transaction, index });
  });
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
