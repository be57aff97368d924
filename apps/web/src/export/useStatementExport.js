// The export bar's click handler: takes the active statement once, runs the export and puts its receipt or its
// error text into the page-wide state. A failed or cancelled export leaves the earlier receipt in place.
import { useCallback } from 'react';
import { invokeCommand } from '../desktop/commands.js';
import { isDesktopMode } from '../pageState.js';
import { offerDownload } from './download.js';
import { LAST_EXPORT_GLOBAL, exportStatement } from './exportStatement.js';

const publishLastExport = (record) => {
  globalThis[LAST_EXPORT_GLOBAL] = record;
};

export function useStatementExport({ pageRef, update, engineRef, shownRef }) {
  return useCallback(
    async (format) => {
      const page = pageRef.current;
      const outcome = await exportStatement(format, {
        statement: page.activeStatement,
        engineReady: page.engineReady,
        saveToFolder: isDesktopMode(page) && page.saveToDiskEnabled,
        invoke: invokeCommand,
        engine: engineRef.current,
        offerDownload: (bytes, filename, mimeType) => offerDownload(bytes, filename, mimeType),
        publishLastExport,
      });
      if (!shownRef.current) return;
      if (outcome.receipt !== null) update({ exportReceipt: outcome.receipt });
      if (outcome.errorText !== null) update({ errorText: outcome.errorText });
    },
    [pageRef, update, engineRef, shownRef],
  );
}
