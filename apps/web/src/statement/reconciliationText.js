// What the statement view says about a statement's reconciliation: the card's status set, its badge, the
// status sentence beside the badge, and the lines of the continuity strip after a merge.
import { formatCents, humanizeMessage } from '../pageText.js';

// "reconciled", "discrepancy" or "missing": which of the green, red and amber sets the card wears.
export function cardState(reconciliation) {
  if (!reconciliation.hasStatementBalances) return 'missing';
  return reconciliation.reconciled ? 'reconciled' : 'discrepancy';
}

export const CARD_STATUS_SET = { reconciled: 'set-green', discrepancy: 'set-red', missing: 'set-amber' };

export function badgeText(reconciliation) {
  if (reconciliation.reconciled) return 'RECONCILED \u00b7 $0.00';
  if (reconciliation.hasStatementBalances) {
    return `DISCREPANCY \u00b7 ${formatCents(reconciliation.discrepancyCents, true)}`;
  }
  return 'BALANCES NEEDED';
}

// The verdict word, an optional amount and the middle dot that the badge already shows.
const VERDICT_PREFIX = /^(?:RECONCILED|DISCREPANCY)(?:\s*[+-]?\$[0-9,.]+)?\s*\u00b7\s*/i;

// The status sentence in the page's wording, without the verdict that the badge already shows.
export function cardStatusText(statusMessage) {
  return humanizeMessage(statusMessage).replace(VERDICT_PREFIX, '');
}

// What is read out after an open or a correction: the badge, then the status sentence.
export function reconciliationAnnouncement(reconciliation) {
  const status = cardStatusText(reconciliation.statusMessage);
  return status === '' ? badgeText(reconciliation) : `${badgeText(reconciliation)}. ${status}`;
}

export function continuityLine(check) {
  return {
    mark: check.continuous ? '\u2713' : '\u26a0',
    route:
      `${check.fromFile} (${formatCents(check.prevEndingCents)}) \u2192 ` +
      `${check.toFile} (${formatCents(check.nextBeginningCents)}):`,
    verdict: check.continuous ? 'Continuous ($0.00 gap)' : `Gap ${formatCents(check.gapCents, true)}`,
  };
}

export function duplicateHintsLine(count) {
  return `\u26a0 ${count} possible duplicate ${count === 1 ? 'transaction' : 'transactions'} across the merged files`;
}
