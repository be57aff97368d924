// The check of the open statement: the verdict, the equation from beginning to ending balance with the two
// header balances editable, the way to the first flagged row, and after a merge the balance hand-over between
// the files and the possible duplicates.
import { useEffect, useRef, useState } from 'react';
import { formatCents, formatCentsInput, parseCentsInput } from '../pageText.js';
import {
  CARD_STATUS_SET,
  badgeText,
  cardState,
  cardStatusText,
  continuityLine,
  duplicateHintsLine,
  reconciliationAnnouncement,
} from '../statement/reconciliationText.js';
import { useAnnounce } from './LiveAnnouncer.jsx';

// `label` names the balance in the button's title, `cellLabel` is the label shown above the value.
const HEADER_BALANCES = {
  beginning: { label: 'Beginning Balance', cellLabel: 'Beginning Balance', fieldLabel: 'Edit Beginning Balance' },
  ending: { label: 'Statement Ending Balance', cellLabel: 'Statement Ending', fieldLabel: 'Edit Statement Ending Balance' },
};

// The name a screen reader gives the balance button: the label shown above it, the value, and what it does.
const headerBalanceName = (which, cents) => `${HEADER_BALANCES[which].cellLabel} ${formatCents(cents)}, edit`;

// One header balance: a button showing the value, or while it is edited a field. The value is committed only
// when the field's text was changed: the shown value may be a stand-in (0, or the computed ending) for a
// balance the statement does not print, and writing it back unasked would invent a printed balance. A field
// closed with Enter or Escape gives the keyboard back to the button; one left by moving elsewhere does not.
function HeaderBalance({ which, cents, editing, onStartEdit, onStopEdit, onCommit }) {
  const [text, setText] = useState('');
  const changed = useRef(false);
  const open = useRef(false);
  const focusButton = useRef(false);
  const { label, fieldLabel } = HEADER_BALANCES[which];

  const close = (commit, byKey) => {
    if (!open.current) return;
    open.current = false;
    focusButton.current = byKey;
    if (commit && changed.current) {
      const parsed = parseCentsInput(text);
      if (parsed !== null) onCommit(which, parsed);
    }
    onStopEdit();
  };

  if (!editing) {
    return (
      <button
        ref={(button) => {
          if (button === null || !focusButton.current) return;
          focusButton.current = false;
          button.focus();
        }}
        type="button"
        className="equation-value equation-editable amount"
        title={`Click to edit ${label}`}
        aria-label={headerBalanceName(which, cents)}
        onClick={() => {
          setText(formatCentsInput(cents));
          changed.current = false;
          open.current = true;
          onStartEdit(which);
        }}
      >
        {formatCents(cents)}
      </button>
    );
  }
  return (
    <input
      className="equation-input amount"
      aria-label={fieldLabel}
      autoFocus
      inputMode="decimal"
      value={text}
      onChange={(event) => {
        changed.current = true;
        setText(event.target.value);
      }}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          close(true, true);
        } else if (event.key === 'Escape') {
          event.preventDefault();
          close(false, true);
        }
      }}
      onBlur={() => close(true, false)}
    />
  );
}

function EquationCell({ label, hint, tone, children }) {
  return (
    <div className={tone ? `equation-cell equation-cell-${tone}` : 'equation-cell'}>
      <span className="equation-label">
        {label}
        {hint ? <span className="equation-hint">{hint}</span> : null}
      </span>
      {children}
    </div>
  );
}

function ContinuityStrip({ continuityChecks, duplicateHints }) {
  if (continuityChecks.length === 0 && duplicateHints.length === 0) return null;
  return (
    <div className="continuity-strip">
      {continuityChecks.map((check, at) => {
        const line = continuityLine(check);
        return (
          <p key={at} className={check.continuous ? 'continuity-line' : 'continuity-line continuity-gap'}>
            {`${line.mark} ${line.route} `}
            <strong>{line.verdict}</strong>
          </p>
        );
      })}
      {duplicateHints.length > 0 ? (
        <p className="continuity-line continuity-duplicates">{duplicateHintsLine(duplicateHints.length)}</p>
      ) : null}
    </div>
  );
}

export default function ReconciliationCard({
  statement,
  continuityChecks,
  duplicateHints,
  onUpdateHeaderBalance,
  onJumpToDiscrepancy,
  onFilterDiscrepancies,
}) {
  const [editing, setEditing] = useState(null);
  const summary = statement.reconciliation;
  const announce = useAnnounce();
  // Every open and every correction brings a new reconciliation, and its verdict is read out.
  useEffect(() => {
    announce('reconciliation', reconciliationAnnouncement(summary));
  }, [announce, summary]);
  const state = cardState(summary);
  const flagged = summary.discrepancyRows ?? [];
  const varianceCorrect = summary.discrepancyCents === 0 && flagged.length === 0;
  const balance = (which, cents) => (
    <HeaderBalance
      which={which}
      cents={cents}
      editing={editing === which}
      onStartEdit={setEditing}
      onStopEdit={() => setEditing(null)}
      onCommit={onUpdateHeaderBalance}
    />
  );

  return (
    <section
      className={`reconciliation-card card ${CARD_STATUS_SET[state]}`}
      aria-label="Balance reconciliation"
      data-reconciled={summary.reconciled ? 'true' : 'false'}
      data-state={state}
    >
      <div className="reconciliation-head">
        <span className="status-badge amount">{badgeText(summary)}</span>
        <p className="reconciliation-status">{cardStatusText(summary.statusMessage)}</p>
        {!summary.reconciled && flagged.length > 0 ? (
          <div className="reconciliation-actions">
            <button type="button" className="button" onClick={() => onJumpToDiscrepancy(flagged[0].rowIndex)}>
              {`Go to Row ${flagged[0].rowIndex + 1} (Page ${flagged[0].page})`}
            </button>
            <button type="button" className="button" onClick={onFilterDiscrepancies}>
              {`Show Only Flagged Rows (${flagged.length})`}
            </button>
          </div>
        ) : null}
      </div>
      <div className="equation">
        <EquationCell label="Beginning Balance " hint="Edit">
          {balance('beginning', summary.beginningBalanceCents)}
        </EquationCell>
        <EquationCell label="+ Total Credits" tone="credit">
          <span className="equation-value amount">{formatCents(summary.totalCreditsCents, true)}</span>
        </EquationCell>
        <EquationCell label={'\u2212 Total Debits'} tone="debit">
          <span className="equation-value amount">{`-${formatCents(summary.totalDebitsCents)}`}</span>
        </EquationCell>
        <EquationCell label="= Computed Ending">
          <span className="equation-value amount">{formatCents(summary.computedEndingBalanceCents)}</span>
        </EquationCell>
        <EquationCell label="Statement Ending " hint="Edit">
          {balance('ending', summary.statementEndingBalanceCents)}
        </EquationCell>
        <EquationCell label="Variance" tone={varianceCorrect ? 'correct' : 'error'}>
          <span className="equation-value amount">{formatCents(summary.discrepancyCents, true)}</span>
        </EquationCell>
      </div>
      <ContinuityStrip continuityChecks={continuityChecks} duplicateHints={duplicateHints} />
    </section>
  );
}
