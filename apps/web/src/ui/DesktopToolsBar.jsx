// The desktop window's tools: the OCR engine it runs, the native open route, the switch that sends exports to a
// folder, and the watch folder. The watch status lives in the desktop program; the bar asks for it at once and
// every three seconds while it is shown. The panel's settings live here, so they outlast closing the panel.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeCommand, rejectionText } from '../desktop/commands.js';
import {
  DEFAULT_WATCH_FORMATS,
  FOLDERS_MISSING,
  STATUS_POLL_INTERVAL_MS,
  foldersChosen,
  optionalLocation,
  reportOrder,
  toggleWatchFormat,
  watchFolderConfig,
} from '../watch/watchFolder.js';
import WatchFolderPanel from './WatchFolderPanel.jsx';

const isRecord = (value) => typeof value === 'object' && value !== null;

function useWatchStatusPolling(shownRef, receiveStatus, order) {
  useEffect(() => {
    const poll = () => {
      const asked = order.pollAsked();
      return invokeCommand('get_watch_folder_status').then(
        (status) => {
          if (shownRef.current && isRecord(status)) receiveStatus(status, asked);
        },
        () => {},
      );
    };
    poll();
    const timer = setInterval(poll, STATUS_POLL_INTERVAL_MS);
    return () => clearInterval(timer);
  }, [shownRef, receiveStatus, order]);
}

export default function DesktopToolsBar({ runtimeInfo, saveToDiskEnabled, onToggleSaveToDisk, onOpenNativePdf }) {
  const [panelOpen, setPanelOpen] = useState(false);
  const [inboxFolder, setInboxFolder] = useState('');
  const [outputFolder, setOutputFolder] = useState('');
  const [tesseractLocation, setTesseractLocation] = useState('');
  const [exportFormats, setExportFormats] = useState(() => [...DEFAULT_WATCH_FORMATS]);
  const [status, setStatus] = useState(null);
  const [report, setReport] = useState(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState(null);
  const shownRef = useRef(true);
  // The panel's buttons stay focusable while a command runs (marked busy, not disabled), so a press then is
  // ignored here.
  const busyRef = useRef(false);
  const toggleRef = useRef(null);
  useEffect(() => {
    shownRef.current = true;
    return () => {
      shownRef.current = false;
    };
  }, []);

  // A status replaces the shown one; its report and its error, when it carries them, replace the shown ones (the
  // report only when the poll was asked after the last run or start answered).
  const [order] = useState(reportOrder);
  const receiveStatus = useCallback(
    (next, asked) => {
      setStatus(next);
      if (isRecord(next.lastReport) && order.pollMayReplaceReport(asked)) setReport(next.lastReport);
      if (next.lastError !== null && next.lastError !== undefined) setError(String(next.lastError));
    },
    [order],
  );
  useWatchStatusPolling(shownRef, receiveStatus, order);

  const running = status?.running === true;
  const settings = { inboxFolder, outputFolder, tesseractLocation, exportFormats };

  // One panel command at a time: busy from the call to its answer, the answer or the refusal applied after.
  const runBusy = async (command, args, onAnswer) => {
    busyRef.current = true;
    setBusy(true);
    try {
      const answer = await invokeCommand(command, args);
      if (shownRef.current) onAnswer(answer);
    } catch (failure) {
      if (shownRef.current) setError(rejectionText(failure));
    } finally {
      busyRef.current = false;
      if (shownRef.current) setBusy(false);
    }
  };

  const processInbox = () => {
    if (busyRef.current) return;
    if (!foldersChosen(settings)) {
      setError(FOLDERS_MISSING);
      return;
    }
    setError(null);
    runBusy('watch_folder_process_once', { config: watchFolderConfig(settings) }, (answer) => {
      order.runAnswered();
      if (isRecord(answer)) setReport(answer);
    });
  };

  const startOrStopWatching = () => {
    if (busyRef.current) return;
    if (running) {
      runBusy('stop_watch_folder', {}, (answer) => {
        if (isRecord(answer)) setStatus(answer);
      });
      return;
    }
    if (!foldersChosen(settings)) {
      setError(FOLDERS_MISSING);
      return;
    }
    setError(null);
    runBusy('start_watch_folder', { config: watchFolderConfig(settings) }, (answer) => {
      order.runAnswered();
      if (!isRecord(answer)) return;
      setStatus(answer);
      if (isRecord(answer.lastReport)) setReport(answer.lastReport);
    });
  };

  // A folder dialog that is cancelled or refused leaves the field as it was.
  const browse = async (title, setFolder) => {
    try {
      const path = await invokeCommand('pick_directory', { title });
      if (shownRef.current && typeof path === 'string') setFolder(path);
    } catch {
      // nothing to show: the field keeps its value
    }
  };

  const openNative = (forceOcr) => onOpenNativePdf(forceOcr, optionalLocation(tesseractLocation));

  return (
    <>
      <section className="desktop-tools card" aria-label="Desktop app tools">
        <span className="desktop-badge">Desktop App</span>
        <span className="desktop-ocr" title={`${runtimeInfo.os} ${runtimeInfo.arch}`}>
          On-device OCR: {runtimeInfo.ocrEngine}
        </span>
        <div className="desktop-tools-actions">
          <button type="button" className="button" onClick={() => openNative(false)}>
            Open PDF{'\u2026'}
          </button>
          <button
            type="button"
            className="button"
            title="Read a scanned, image-only statement with on-device OCR"
            onClick={() => openNative(true)}
          >
            Open Scanned PDF (OCR){'\u2026'}
          </button>
          <label className="save-switch">
            <input
              type="checkbox"
              checked={saveToDiskEnabled}
              onChange={(event) => onToggleSaveToDisk(event.target.checked)}
            />
            Save exports straight to a folder
          </label>
          <button
            ref={toggleRef}
            type="button"
            className={running ? 'button button-accent watch-toggle' : 'button watch-toggle'}
            aria-expanded={panelOpen}
            data-running={String(running)}
            onClick={() => setPanelOpen((open) => !open)}
          >
            {running ? 'Watch Folder Is On' : 'Watch Folder'}
          </button>
        </div>
      </section>
      {panelOpen ? (
        <WatchFolderPanel
          runtimeInfo={runtimeInfo}
          inboxFolder={inboxFolder}
          outputFolder={outputFolder}
          tesseractLocation={tesseractLocation}
          exportFormats={exportFormats}
          status={status}
          report={report}
          busy={busy}
          error={error}
          onInboxFolder={setInboxFolder}
          onOutputFolder={setOutputFolder}
          onTesseractLocation={setTesseractLocation}
          onToggleFormat={(format) => setExportFormats((chosen) => toggleWatchFormat(chosen, format))}
          onBrowse={browse}
          onProcessInbox={processInbox}
          onStartOrStop={startOrStopWatching}
          onDismissError={() => setError(null)}
          onClose={() => {
            setPanelOpen(false);
            toggleRef.current?.focus();
          }}
        />
      ) : null}
    </>
  );
}
