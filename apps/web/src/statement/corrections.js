// A user's corrections to the active statement: the checks on a row edit before it is saved, and the changes
// a saved edit, a direction switch or a header balance make. The page re-checks the changed statement with the
// in-page engine afterwards; these functions only change the records.
import { rejectionText } from '../desktop/commands.js';
import { ENGINE_STILL_STARTING } from '../pageState.js';
import { humanizeMessage, parseCentsInput } from '../pageText.js';
import { FIGURE_BEYOND_PAGE_TEXTS, FigureBeyondPageError } from './exactFigures.js';

export const CORRECTION_MESSAGES = {
  amount: 'Enter an amount such as -162.50 or 500.00.',
  date: 'Enter the date as YYYY-MM-DD.',
  description: 'Enter a description.',
};

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

function daysInMonth(year, month) {
  if (month === 2) return (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0 ? 29 : 28;
  return [4, 6, 9, 11].includes(month) ? 30 : 31;
}

// A real calendar date between 1900-01-01 and 2100-12-31 written YYYY-MM-DD: the dates the engine itself makes
// and the export writers read back.
export function isStatementDate(text) {
  const match = ISO_DATE.exec(text);
  if (match === null) return false;
  const [year, month, day] = match.slice(1).map(Number);
  return year >= 1900 && year <= 2100 && month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// The edit texts checked in order (amount, date, description), stopping at the first failure:
// { error } or { correction: { date, description, amountCents } } with the texts trimmed.
export function checkRowEdit({ date, description, amount }) {
  const amountCents = parseCentsInput(amount);
  if (amountCents === null) return { error: CORRECTION_MESSAGES.amount };
  const trimmedDate = String(date ?? '').trim();
  if (!isStatementDate(trimmedDate)) return { error: CORRECTION_MESSAGES.date };
  const trimmedDescription = String(description ?? '').trim();
  if (trimmedDescription === '') return { error: CORRECTION_MESSAGES.description };
  return { correction: { date: trimmedDate, description: trimmedDescription, amountCents } };
}

const directionOf = (amountCents) => (amountCents >= 0 ? 'credit' : 'debit');

function withRow(statement, index, change) {
  const transactions = statement.transactions.map((row, at) => (at === index ? { ...row, ...change(row) } : row));
  return { ...statement, transactions };
}

// The row at `index` takes the corrected date, description and amount; its direction follows the amount.
export function applyRowCorrection(statement, index, correction) {
  return withRow(statement, index, () => ({
    date: correction.date,
    description: correction.description,
    amountCents: correction.amountCents,
    direction: directionOf(correction.amountCents),
    edited: true,
  }));
}

// The row at `index` changes between money in and money out: its amount is negated (zero stays zero).
export function flipRowDirection(statement, index) {
  return withRow(statement, index, (row) => {
    const amountCents = row.amountCents === 0 ? 0 : -row.amountCents;
    return { amountCents, direction: directionOf(amountCents), edited: true };
  });
}

// `which` is "beginning" or "ending".
export function setHeaderBalance(statement, which, cents) {
  const key = which === 'beginning' ? 'beginningBalanceCents' : 'endingBalanceCents';
  return { ...statement, metadata: { ...statement.metadata, [key]: cents } };
}

export const changeNotCheckedText = (message) => `This change could not be checked. ${humanizeMessage(message)}`;

// The page patch for `change` (statement → changed statement, or null for no change) applied to the page
// state of that moment: the re-checked statement with the export receipt cleared, or, when the in-page engine
// is not running or cannot check it, or its figures pass what the page holds exactly, the statement left as it
// was and the reason in the error banner.
export function recheckedPatch(state, engine, change) {
  if (state.activeStatement === null) return null;
  if (!state.engineReady || !engine) return { errorText: changeNotCheckedText(ENGINE_STILL_STARTING) };
  const changed = change(state.activeStatement);
  if (changed === null) return null;
  try {
    return { activeStatement: engine.reconcileStatement(changed), exportReceipt: null };
  } catch (error) {
    if (error instanceof FigureBeyondPageError) return { errorText: FIGURE_BEYOND_PAGE_TEXTS.change };
    return { errorText: changeNotCheckedText(rejectionText(error)) };
  }
}
