// Which rows the ledger shows and how many each filter tab counts. Rows are always addressed by their index in
// the statement's full list, also while a filtered subset is shown.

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

function searchableText(transaction) {
  return [transaction.date, transaction.payee, transaction.description, transaction.section, transaction.fitid]
    .map((field) => field ?? '')
    .join(' ')
    .toLowerCase();
}

// [{ transaction, index }] kept by the filter and the search text, in list order.
export function visibleRows(transactions, discrepancyRows, filter, search) {
  const byRow = discrepanciesByRow(discrepancyRows);
  const needle = (search ?? '').trim().toLowerCase();
  const rows = [];
  transactions.forEach((transaction, index) => {
    if (!passesFilter(filter, transaction, index, byRow)) return;
    if (needle !== '' && !searchableText(transaction).includes(needle)) return;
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
