// The watch-folder panel: two folders, the formats to write, an optional Tesseract location, one run on demand
// or a background watch, and the report of the last run. Its state belongs to the desktop tools bar. Escape
// inside it closes it; a report that arrives while it is open is read out.
import { useEffect, useRef } from 'react';
import {
  INBOX_DIALOG_TITLE,
  OUTPUT_DIALOG_TITLE,
  WATCH_FORMAT_CHOICES,
  asksForTesseract,
  entryDetail,
  entryStatusSet,
  reportHeadLine,
  runningNote,
  tesseractPlaceholder,
} from '../watch/watchFolder.js';
import { useAnnounce } from './LiveAnnouncer.jsx';
import { useFocusReturn } from './focusReturn.js';

// The Browse button is named by the folder it chooses (`browseName`), so the two read apart.
function FolderField({ id, label, browseName, placeholder, value, onChange, onBrowse }) {
  return (
    <div className="watch-field">
      <label htmlFor={id}>{label}</label>
      <div className="watch-field-row">
        <input
          id={id}
          className="text-input mono"
          type="text"
          spellCheck={false}
          placeholder={placeholder}
          value={value}
          onChange={(event) => onChange(event.target.value)}
        />
        <button type="button" className="button" aria-label={browseName} onClick={onBrowse}>
          Browse{'\u2026'}
        </button>
      </div>
    </div>
  );
}

function RunReport({ report }) {
  const entries = Array.isArray(report.manifest?.entries) ? report.manifest.entries : [];
  return (
    <div className="watch-report">
      <p className="watch-report-head mono">{reportHeadLine(report)}</p>
      {entries.length > 0 ? (
        <ul className="watch-entries">
          {entries.map((entry, index) => (
            <li key={index} className={`watch-entry ${entryStatusSet(entry.status)}`} data-status={entry.status}>
              <span className="watch-entry-title">
                <strong>{entry.fileName}</strong> {entryDetail(entry)}
              </span>
              <span className="watch-entry-message">{entry.message}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}

// Reads out each report that differs from the one shown before (polls bring the same report again and again).
function useReportAnnouncement(report) {
  const announce = useAnnounce();
  const shownKey = useRef(undefined);
  const key = report ? JSON.stringify(report) : null;
  useEffect(() => {
    const first = shownKey.current === undefined;
    if (key === shownKey.current) return;
    shownKey.current = key;
    if (!first && report) announce('watch', reportHeadLine(report));
  }, [announce, key, report]);
}

export default function WatchFolderPanel(props) {
  const { runtimeInfo, status, report, busy, error, exportFormats } = props;
  const running = status?.running === true;
  const processButton = useRef(null);
  const errorFocus = useFocusReturn(Boolean(error));
  useReportAnnouncement(report);
  return (
    <section
      className="watch-panel panel"
      aria-label="Watch folder"
      onKeyDown={(event) => {
        if (event.key !== 'Escape' || event.defaultPrevented) return;
        event.preventDefault();
        props.onClose();
      }}
    >
      <h2 className="watch-heading">Watch Folder: reconcile every statement dropped into a folder</h2>
      <p className="watch-intro">
        Statements that tie out to $0.00 are exported automatically, with an audit log saved beside them.
        Statements that do not balance are held for review and are never exported on their own.
      </p>
      <FolderField
        id="watch-inbox"
        label="Inbox folder (PDF statements)"
        browseName={'Browse\u2026 for the inbox folder'}
        placeholder="/path/to/statements/inbox"
        value={props.inboxFolder}
        onChange={props.onInboxFolder}
        onBrowse={() => props.onBrowse(INBOX_DIALOG_TITLE, props.onInboxFolder)}
      />
      <FolderField
        id="watch-output"
        label="Output folder (exports and audit log)"
        browseName={'Browse\u2026 for the output folder'}
        placeholder="/path/to/statements/reconciled-out"
        value={props.outputFolder}
        onChange={props.onOutputFolder}
        onBrowse={() => props.onBrowse(OUTPUT_DIALOG_TITLE, props.onOutputFolder)}
      />
      <fieldset className="watch-formats">
        <legend>Export formats:</legend>
        {WATCH_FORMAT_CHOICES.map(({ format, label }) => (
          <label key={format} className="watch-format">
            <input
              type="checkbox"
              value={format}
              checked={exportFormats.includes(format)}
              onChange={() => props.onToggleFormat(format)}
            />
            {label}
          </label>
        ))}
      </fieldset>
      {asksForTesseract(runtimeInfo) ? (
        <div className="watch-field">
          <label htmlFor="watch-tesseract">Tesseract OCR location (optional):</label>
          <input
            id="watch-tesseract"
            className="text-input mono"
            type="text"
            spellCheck={false}
            placeholder={tesseractPlaceholder(runtimeInfo?.os)}
            value={props.tesseractLocation}
            onChange={(event) => props.onTesseractLocation(event.target.value)}
          />
        </div>
      ) : null}
      <div className="watch-actions">
        <button
          ref={processButton}
          type="button"
          className="button button-primary"
          aria-disabled={busy ? 'true' : undefined}
          onClick={props.onProcessInbox}
        >
          {busy ? 'Processing\u2026' : 'Process Inbox Now'}
        </button>
        <button
          type="button"
          className="button"
          aria-disabled={busy ? 'true' : undefined}
          onClick={props.onStartOrStop}
        >
          {running ? 'Stop Watching' : 'Start Watching'}
        </button>
        {running ? <span className="watch-running-note">{runningNote(status.totalRuns)}</span> : null}
      </div>
      {error ? (
        <div className="banner banner-error" role="alert" onFocus={errorFocus.onFocus}>
          <p className="banner-text">{error}</p>
          <div className="banner-actions">
            <button
              type="button"
              className="button"
              onClick={() => {
                errorFocus.returnFocus(() => processButton.current?.focus());
                props.onDismissError();
              }}
            >
              Dismiss
            </button>
          </div>
        </div>
      ) : null}
      {report ? <RunReport report={report} /> : null}
    </section>
  );
}
