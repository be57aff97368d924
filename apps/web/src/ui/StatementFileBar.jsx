// The bar above an open statement: which file it is, the bank, account and period, how it was read, and the
// buttons that open another statement or close this one.
import { useEffect, useRef } from 'react';
import { SAMPLE_STATEMENTS } from '../samples.js';

// The file name heading takes focus (from script only) when a statement opens.
export const STATEMENT_HEADING_ID = 'statement-heading';

export function readingSummary(metadata, transactionCount, readTimeMs, ocrLabel) {
  const pages = metadata.pageCount;
  let summary = `${pages} ${pages === 1 ? 'page' : 'pages'} \u00b7 ${transactionCount} transactions`;
  if (metadata.filteredNoiseLines > 0) summary += ` \u00b7 ${metadata.filteredNoiseLines} header and footer lines skipped`;
  if (readTimeMs !== null && readTimeMs !== undefined) summary += ` \u00b7 read in ${readTimeMs} ms`;
  if (ocrLabel) summary += ` \u00b7 ${ocrLabel}`;
  return summary;
}

// `openSerial` changes with every statement opened: the control that opened it (a sample card, the drop zone)
// may be gone, so keyboard focus goes to the new statement's name.
export default function StatementFileBar({ statement, openSerial, readTimeMs, ocrLabel, onOpenPicker, onOpenSample, onClose }) {
  const { metadata } = statement;
  const heading = useRef(null);
  useEffect(() => {
    heading.current?.focus();
  }, [openSerial]);
  return (
    <section className="file-bar card" aria-label="Active statement">
      <div className="file-bar-facts">
        {/* The statement view's main heading, as the ingest screen's title is that screen's. */}
        <h1 ref={heading} id={STATEMENT_HEADING_ID} className="file-bar-name" tabIndex={-1}>
          {metadata.fileName}
        </h1>
        <div className="file-bar-chips">
          <span className="chip chip-bank">{metadata.bankName}</span>
          <span className="chip mono">{`${metadata.accountLabel} \u00b7 ****${metadata.accountLast4}`}</span>
          {metadata.periodStart && metadata.periodEnd ? (
            <span className="chip mono">{`${metadata.periodStart} \u2192 ${metadata.periodEnd}`}</span>
          ) : null}
          <span className="chip file-bar-summary">
            {readingSummary(metadata, statement.transactions.length, readTimeMs, ocrLabel)}
          </span>
        </div>
      </div>
      <div className="file-bar-actions">
        <button type="button" className="button" onClick={onOpenPicker}>
          Open or Merge PDFs{'\u2026'}
        </button>
        <button type="button" className="button" onClick={() => onOpenSample(SAMPLE_STATEMENTS[0])}>
          Chase sample
        </button>
        <button type="button" className="button" onClick={() => onOpenSample(SAMPLE_STATEMENTS[1])}>
          $42.50 error sample
        </button>
        <button type="button" className="button" onClick={onClose}>
          Close Statement
        </button>
      </div>
    </section>
  );
}
