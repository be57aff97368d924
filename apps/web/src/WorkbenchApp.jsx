// The page's root: starts the in-page engine and the PDF worker, finds out whether it runs in the desktop
// window, reads its parameters and any handed-over files once, and lays out the top bar, banners and screen.
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { loadQuorvelEngine } from './engine/quorvelEngine.js';
import { preparePdfWorker } from './pdf/pdfWorker.js';
import { desktopBridge, invokeCommand, rejectionText } from './desktop/commands.js';
import { readPageParameters } from './startup/parameters.js';
import { addressWithoutHandoff, handedOverFiles, readHandoffFiles } from './startup/handoff.js';
import { watchOutboundTraffic } from './startup/outbound.js';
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
import TopBar from './ui/TopBar.jsx';
import Banners from './ui/Banners.jsx';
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
  const { openStatementFiles, openSample, openNativePdf } = useStatementOpening({ pageRef, update, engineRef });
  const exportActiveStatement = useStatementExport({ pageRef, update, engineRef, shownRef });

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

  const desktopMode = isDesktopMode(page);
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
            onOpenNativePdf={(forceOcr, tesseractPath) => openNativePdf?.(forceOcr, tesseractPath)}
          />
        ) : null}
        <Banners
          errorText={page.errorText}
          loadingText={page.loadingText}
          webMode={!desktopMode}
          onDismiss={() => update({ errorText: null })}
        />
        {page.activeStatement ? (
          <>
            <ExportBar onExport={exportActiveStatement} />
            <ExportReceipt receipt={page.exportReceipt} />
          </>
        ) : null}
      </main>
    </div>
  );
}
