// The screen shown while no statement is open: what the workbench does, the drop zone, the sample statements
// and a worked example of the check every statement goes through.
import { useEffect, useRef } from 'react';
import { SAMPLE_STATEMENTS } from '../samples.js';

export const DROP_ZONE_ID = 'drop-zone';

function DocumentIcon() {
  return (
    <svg className="drop-zone-icon" width="46" height="56" viewBox="0 0 46 56" aria-hidden="true" focusable="false">
      <path
        d="M4 3.5h26l12 12V52a1.5 1.5 0 0 1-1.5 1.5h-36A1.5 1.5 0 0 1 3 52V5a1.5 1.5 0 0 1 1-1.5z"
        fill="#fffefa"
        stroke="#0f4c3a"
        strokeWidth="2"
        strokeLinejoin="round"
      />
      <path d="M30 3.5V14a1.5 1.5 0 0 0 1.5 1.5H42" fill="none" stroke="#0f4c3a" strokeWidth="2" strokeLinejoin="round" />
      <path d="M10 24h22M10 31h17M10 38h12" stroke="#cbc5b4" strokeWidth="2.4" strokeLinecap="round" />
      <path
        d="M24 44.5l4 4 8-10"
        fill="none"
        stroke="#9a6b14"
        strokeWidth="3"
        strokeLinecap="round"
        strokeLinejoin="round"
      />
    </svg>
  );
}

// The zone is named by its title and its call to action, the words a user sees and says to a voice control;
// the note is its description (a button's content is not read as text in any case).
function DropZone({ engineReady, dragging, takeFocus, onDraggingChange, onFiles, onOpenPicker }) {
  const zone = useRef(null);
  useEffect(() => {
    if (takeFocus) zone.current?.focus();
  }, [takeFocus]);
  const classes = ['drop-zone'];
  if (dragging) classes.push('drop-zone-dragging');
  if (!engineReady) classes.push('drop-zone-starting');
  const stopDefault = (event) => {
    event.preventDefault();
    event.stopPropagation();
  };
  return (
    <div
      ref={zone}
      id={DROP_ZONE_ID}
      className={classes.join(' ')}
      role="button"
      tabIndex={0}
      aria-labelledby="drop-zone-title drop-zone-action"
      aria-describedby="drop-zone-note"
      aria-disabled={engineReady ? undefined : 'true'}
      onClick={onOpenPicker}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' && event.key !== ' ') return;
        event.preventDefault();
        onOpenPicker();
      }}
      onDragEnter={(event) => {
        stopDefault(event);
        onDraggingChange(true);
      }}
      onDragOver={(event) => {
        stopDefault(event);
        if (!dragging) onDraggingChange(true);
      }}
      onDragLeave={(event) => {
        stopDefault(event);
        // Moving between the zone's own children is not leaving it.
        if (event.currentTarget.contains(event.relatedTarget)) return;
        onDraggingChange(false);
      }}
      onDrop={(event) => {
        stopDefault(event);
        onDraggingChange(false);
        onFiles(event.dataTransfer?.files);
      }}
    >
      <DocumentIcon />
      <div className="drop-zone-text">
        <span id="drop-zone-title" className="drop-zone-title">
          Drop bank statement PDFs here
        </span>
        <span id="drop-zone-note" className="drop-zone-note">
          Add several months at once to merge them. Works with Chase, Bank of America, Wells Fargo, Mercury, Amex,
          Stripe, Wise, and most other bank layouts.
        </span>
      </div>
      <span id="drop-zone-action" className="button button-primary drop-zone-action">
        Select PDF Statements
      </span>
    </div>
  );
}

function SampleChoices({ engineReady, onOpenSample }) {
  const cards = SAMPLE_STATEMENTS.filter((entry) => entry.kicker);
  const links = SAMPLE_STATEMENTS.filter((entry) => !entry.kicker);
  return (
    <section className="samples" aria-label="Sample statements">
      <p className="ingest-label">No statement handy? Open a sample</p>
      <div className="sample-cards">
        {cards.map((entry) => {
          const classes = ['sample-card'];
          if (entry.discrepancy) classes.push('sample-card-discrepancy');
          if (entry.scan) classes.push('sample-card-scan');
          return (
            <button
              key={entry.id}
              type="button"
              className={classes.join(' ')}
              data-sample={entry.id}
              disabled={!engineReady}
              onClick={() => onOpenSample(entry)}
            >
              <span className="sample-card-kicker">{entry.kicker}</span>
              <span className="sample-card-title">{entry.title}</span>
              <span className="sample-card-meta">{entry.meta}</span>
            </button>
          );
        })}
      </div>
      <p className="sample-links">
        <span>More samples:</span>
        {links.map((entry) => (
          <button
            key={entry.id}
            type="button"
            className="link-button"
            data-sample={entry.id}
            title={entry.meta}
            disabled={!engineReady}
            onClick={() => onOpenSample(entry)}
          >
            {entry.title}
          </button>
        ))}
      </p>
    </section>
  );
}

const WORKED_EXAMPLE = [
  { sign: '', label: 'Beginning balance', value: '$42,500.00' },
  { sign: '+', label: 'Deposits and credits', value: '$70,759.95' },
  { sign: '\u2212', label: 'Withdrawals and debits', value: '$58,711.95' },
  { sign: '=', label: 'Computed ending balance', value: '$54,548.00', total: true },
  { sign: '', label: 'Ending balance on statement', value: '$54,548.00' },
];

const EXPORT_CHIPS = [
  ['QuickBooks', '.QBO'],
  ['QB Desktop', '.IIF'],
  ['Xero', '.CSV'],
  ['Excel', '.XLSX'],
  ['Standard', '.CSV'],
];

function WorkedExample() {
  return (
    <aside className="worked-example panel" aria-labelledby="worked-example-heading">
      <h2 id="worked-example-heading" className="worked-example-heading">
        How every statement is checked
      </h2>
      <p className="worked-example-note">Figures from the Chase sample statement</p>
      <dl className="worked-equation">
        {WORKED_EXAMPLE.map((row) => (
          <div key={row.label} className={row.total ? 'worked-row worked-row-total' : 'worked-row'}>
            <dt>
              <span className="worked-sign" aria-hidden={row.sign === '' ? 'true' : undefined}>
                {row.sign}
              </span>
              {row.label}
            </dt>
            <dd className="amount">{row.value}</dd>
          </div>
        ))}
      </dl>
      <p className="worked-result">
        <strong>Reconciled</strong>
        <span className="amount">$0.00 variance</span>
      </p>
      <p className="worked-example-note">
        If a row breaks the math, it is flagged in red with the amount it is off by, so you can correct it before
        anything is exported.
      </p>
      <p className="ingest-label">Then export to</p>
      <ul className="export-chips">
        {EXPORT_CHIPS.map(([program, extension]) => (
          <li key={program} className="export-chip">
            {`${program} `}
            <b>{extension}</b>
          </li>
        ))}
      </ul>
    </aside>
  );
}

// `focusDropZone`: the screen comes back after a statement was closed, and the drop zone takes the keyboard
// focus that the closing button held.
export default function IngestScreen({
  bankSlug,
  engineReady,
  focusDropZone,
  dragging,
  onDraggingChange,
  onFiles,
  onOpenPicker,
  onOpenSample,
}) {
  return (
    <div className="ingest">
      <div className="ingest-main">
        <section className="ingest-intro" aria-labelledby="ingest-title">
          <p className="ingest-kicker">Bank statement reconciliation</p>
          <h1 id="ingest-title" className="display-title">
            Convert bank statement PDFs to QuickBooks, Xero, and Excel
          </h1>
          <p className="ingest-lead">
            Every statement is checked to the cent before you export. Files are read on this computer and never
            uploaded.
            {bankSlug ? ` Ready for your ${bankSlug.replaceAll('-', ' ')} statement.` : ''}
          </p>
        </section>
        <DropZone
          engineReady={engineReady}
          dragging={dragging}
          takeFocus={focusDropZone}
          onDraggingChange={onDraggingChange}
          onFiles={onFiles}
          onOpenPicker={onOpenPicker}
        />
        <SampleChoices engineReady={engineReady} onOpenSample={onOpenSample} />
      </div>
      <WorkedExample />
    </div>
  );
}
