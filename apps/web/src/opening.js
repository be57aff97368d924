// Where statements enter the page: file items ({ name, bytes } with the PDF's bytes as an ArrayBuffer) from a
// drop, the picker, a sample or a hand-off. Every route shares the guard that the in-page engine must be running
// first; `engineRef.current` holds the started engine, `pageRef.current` the latest page state.
import { useCallback } from 'react';
import { ENGINE_STILL_STARTING } from './pageState.js';

export function useStatementOpening({ pageRef, update, engineRef }) {
  const openStatementFiles = useCallback(
    async (items) => {
      if (!pageRef.current.engineReady) {
        update({ errorText: ENGINE_STILL_STARTING });
        return;
      }
      if (!Array.isArray(items) || items.length === 0) return;
      // Reading the files' text and parsing them is the ingest flow's work, built on this entry.
    },
    [pageRef, update],
  );

  const openSample = useCallback(
    async (entry) => {
      if (!pageRef.current.engineReady) {
        update({ errorText: ENGINE_STILL_STARTING });
        return;
      }
      if (!entry) return;
      // Fetching the sample's files belongs to the same ingest flow.
    },
    [pageRef, update],
  );

  return { openStatementFiles, openSample };
}
