// The page's root: starts the in-page engine and the PDF worker, finds out whether it runs in the desktop
// window, reads its parameters and any handed-over files once, and lays out the top bar, banners and screen.
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { loadQuorvelEngine } from './engine/quorvelEngine.js';
import { preparePdfWorker } from './pdf/pdfWorker.js';
import { desktopBridge, invokeCommand, rejectionText } from './desktop/commands.js';
import { readPageParameters } from './startup/parameters.js';
import { addressWithoutHandoff, handedOverFiles, readHandoffFiles } from './startup/handoff.js';
import { watchOutboundTraffic } from './startup/outbound.js';
import { refuseDropsOutsideZone } from './documentDrops.js';
import {
  applyPagePatch,
  engineStartFailureText,
  engineStatusReady,
  handoffFailureText,
  initialPageState,
  isDesktopMode,
  shownEngineVersion,
} from './pageState.js';
import { useStatementOpening } from './opening.js';
import { applyRowCorrection, flipRowDirection, recheckedPatch, setHeaderBalance } from './statement/corrections.js';
import TopBar from './ui/TopBar.jsx';
import Banners from './ui/Banners.jsx';
import FilePicker from './ui/FilePicker.jsx';
import IngestScreen, { DROP_ZONE_ID } from './ui/IngestScreen.jsx';
import StatementFileBar, { STATEMENT_HEADING_ID } from './ui/StatementFileBar.jsx';
import { focusById } from './ui/focusReturn.js';
import ReconciliationCard from './ui/ReconciliationCard.jsx';
import LedgerTable from './ui/LedgerTable.jsx';
import DesktopToolsBar from './ui/DesktopToolsBar.jsx';
import { ExportBar, ExportReceipt } from './ui/ExportBar.jsx';
import { useStatementExport } from './export/useStatementExport.js';

export default function WorkbenchApp() {
  const [page, update] = useReducer(applyPagePatch, undefined, () => initialPageState());
  // The latest state for callbacks that run after awaiting, and whether the page is still shown.
  const pageRef = useRef(page);
  pageRef.current = page;
  const shownRef = useRef(true);
  const engineRef = useRef(null);
  const parametersReadRef = useRef(false);
  const pickerRef = useRef(null);
  const { acceptSelectedFiles, openStatementFiles, openSample, openNativePdf } = useStatementOpening({
    pageRef,
    update,
    engineRef,
  });
  const exportActiveStatement = useStatementExport({ pageRef, update, engineRef, shownRef });
  const openPicker = useCallback(() => pickerRef.current?.click(), []);

  useEffect(() => {
    shownRef.current = true;
    return () => {
      shownRef.current = false;
    };
  }, []);

  // Desktop mode begins with the first answer of the desktop side; a refusal or silence leaves web mode.
  useEffect(() => {
    if (desktopBridge() === null) return;
    invokeCommand('desktop_runtime_info').then(
      (info) => {
        if (shownRef.current && typeof info === 'object' && info !== null) update({ runtimeInfo: info });
      },
      () => {},
    );
  }, []);

  useEffect(() => {
    Promise.all([loadQuorvelEngine(), preparePdfWorker()]).then(
      ([engine]) => {
        engineRef.current = engine;
        if (shownRef.current) update({ engineReady: true, engineVersion: engine.version });
      },
      (error) => {
        if (shownRef.current) update({ errorText: engineStartFailureText(error) });
      },
    );
  }, []);

  useEffect(() => {
    const goOnline = () => update({ online: true });
    const goOffline = () => update({ online: false });
    window.addEventListener('online', goOnline);
    window.addEventListener('offline', goOffline);
    return () => {
      window.removeEventListener('online', goOnline);
      window.removeEventListener('offline', goOffline);
    };
  }, []);

  useEffect(() => watchOutboundTraffic((total) => update({ outboundBytes: total })), []);

  useEffect(() => refuseDropsOutsideZone(document), []);

  const openHandedOverFiles = useCallback(
    async (bankFromAddress) => {
      let handed;
      try {
        handed = handedOverFiles(await readHandoffFiles(globalThis.indexedDB));
      } catch (error) {
        if (shownRef.current) update({ errorText: handoffFailureText(rejectionText(error)) });
        return;
      }
      if (!shownRef.current) return;
      window.history.replaceState(window.history.state, '', addressWithoutHandoff(window.location));
      if (handed === null) return;
      if (handed.bankSlug !== null && bankFromAddress === null) update({ bankSlug: handed.bankSlug });
      openStatementFiles(handed.files);
    },
    [openStatementFiles],
  );

  // The parameters and the hand-off are read once, the first time the engine is ready.
  useEffect(() => {
    if (!page.engineReady || parametersReadRef.current) return;
    parametersReadRef.current = true;
    update({ parametersRead: true });
    let parameters;
    try {
      parameters = readPageParameters(window.location.search);
    } catch {
      return;
    }
    if (parameters.bankSlug !== null) update({ bankSlug: parameters.bankSlug });
    if (parameters.handoff) {
      openHandedOverFiles(parameters.bankSlug);
    } else if (parameters.sample !== null) {
      openSample(parameters.sample);
    }
  }, [page.engineReady, openHandedOverFiles, openSample]);

  // A correction changes the statement of the moment it is applied (the reducer's state, never one captured
  // earlier) and is kept only when the in-page engine re-checked it; otherwise the statement stays as it was.
  const recheckWith = useCallback((change) => {
    update((state) => recheckedPatch(state, engineRef.current, change));
  }, []);

  const rowChange = (change) => (index, ...rest) =>
    recheckWith((statement) =>
      Number.isInteger(index) && index >= 0 && index < statement.transactions.length
        ? change(statement, index, ...rest)
        : null,
    );
  const onSaveTransaction = useCallback(rowChange(applyRowCorrection), [recheckWith]);
  const onFlipDirection = useCallback(rowChange(flipRowDirection), [recheckWith]);
  const onUpdateHeaderBalance = useCallback(
    (which, cents) => recheckWith((statement) => setHeaderBalance(statement, which, cents)),
    [recheckWith],
  );

  // The ledger scrolls to the row and focuses it itself: in a long statement the row is drawn only once the
  // ledger brings it into view.
  const onJumpToDiscrepancy = useCallback((index) => {
    update((state) => ({
      ledgerFilter: 'all',
      highlightedRow: index,
      ledgerJump: { index, statementSerial: state.statementSerial },
    }));
  }, []);
  const onLedgerFilterChange = useCallback((filter) => update({ ledgerFilter: filter }), []);

  const closeStatement = useCallback(() => {
    update((state) => ({
      activeStatement: null,
      continuityChecks: [],
      duplicateHints: [],
      exportReceipt: null,
      statementSerial: state.statementSerial + 1,
    }));
  }, []);

  const desktopMode = isDesktopMode(page);
  const statement = page.activeStatement;
  return (
    <div className="workbench" data-mode={desktopMode ? 'desktop' : 'web'}>
      <TopBar
        engineStatusReady={engineStatusReady(page)}
        engineVersion={shownEngineVersion(page)}
        outboundBytes={page.outboundBytes}
        online={page.online}
      />
      <main className="workspace">
        {desktopMode ? (
          <DesktopToolsBar
            runtimeInfo={page.runtimeInfo}
            saveToDiskEnabled={page.saveToDiskEnabled}
            onToggleSaveToDisk={(enabled) => update({ saveToDiskEnabled: enabled })}
            onOpenNativePdf={openNativePdf}
          />
        ) : null}
        <Banners
          errorText={page.errorText}
          loadingText={page.loadingText}
          webMode={!desktopMode}
          onDismiss={() => update({ errorText: null })}
          focusFallback={focusScreenStart}
        />
        <FilePicker ref={pickerRef} onFiles={acceptSelectedFiles} />
        {statement !== null ? (
          <>
            <StatementFileBar
              statement={statement}
              openSerial={page.statementSerial}
              readTimeMs={page.readTimeMs}
              ocrLabel={page.ocrLabel}
              onOpenPicker={openPicker}
              onOpenSample={openSample}
              onClose={closeStatement}
            />
            <ReconciliationCard
              key={`card-${page.statementSerial}`}
              statement={statement}
              continuityChecks={page.continuityChecks}
              duplicateHints={page.duplicateHints}
              onUpdateHeaderBalance={onUpdateHeaderBalance}
              onJumpToDiscrepancy={onJumpToDiscrepancy}
              onFilterDiscrepancies={() => update({ ledgerFilter: 'discrepancies' })}
            />
            <ExportBar onExport={exportActiveStatement} />
            <ExportReceipt receipt={page.exportReceipt} />
            <LedgerTable
              key={`ledger-${page.statementSerial}`}
              transactions={statement.transactions}
              discrepancyRows={statement.reconciliation.discrepancyRows}
              hasRunningBalance={statement.reconciliation.hasRunningBalance}
              filter={page.ledgerFilter}
              onFilterChange={onLedgerFilterChange}
              highlightedRowIndex={page.highlightedRow}
              jumpRequest={page.ledgerJump?.statementSerial === page.statementSerial ? page.ledgerJump : null}
              onSaveTransaction={onSaveTransaction}
              onFlipDirection={onFlipDirection}
            />
          </>
        ) : (
          <IngestScreen
            bankSlug={page.bankSlug}
            engineReady={page.engineReady}
            // The ingest screen returns only when a statement is closed; it then takes the closing button's focus.
            focusDropZone={page.statementSerial > 0}
            dragging={page.dragging}
            onDraggingChange={(dragging) => update({ dragging })}
            onFiles={acceptSelectedFiles}
            onOpenPicker={openPicker}
            onOpenSample={openSample}
          />
        )}
      </main>
    </div>
  );
}

// Where keyboard focus goes when nothing better is left: the open statement's name, else the drop zone.
function focusScreenStart() {
  return focusById(STATEMENT_HEADING_ID) || focusById(DROP_ZONE_ID);
}
