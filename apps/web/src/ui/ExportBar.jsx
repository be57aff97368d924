// The five export buttons between the reconciliation card and the ledger, and the receipt of the last export.
import { EXPORT_FORMATS, RECEIPT_CLOSING, kilobytesText } from '../export/exportText.js';

export function ExportBar({ onExport }) {
  return (
    <section className="export-bar card" aria-label="Export to accounting software">
      <span className="export-bar-label">Export</span>
      <div className="export-bar-buttons">
        {EXPORT_FORMATS.map(({ format, label, primary }) => (
          <button
            key={format}
            type="button"
            className={primary ? 'button button-primary' : 'button'}
            data-format={format}
            onClick={() => onExport(format)}
          >
            {label}
          </button>
        ))}
      </div>
    </section>
  );
}

export function ExportReceipt({ receipt }) {
  if (!receipt) return null;
  return (
    <div className="export-receipt set-green" role="status" data-format={receipt.format}>
      <p className="export-receipt-line">
        <strong>Exported {receipt.filename}</strong>
        {' \u00b7 '}
        <span className="mono">
          {receipt.exportedCount}/{receipt.totalCount} rows
        </span>
        {' \u00b7 '}
        {kilobytesText(receipt.byteSize)}
        {' KB. '}
        {RECEIPT_CLOSING}
      </p>
      <p className="export-receipt-preview mono">{receipt.previewLine}</p>
    </div>
  );
}
