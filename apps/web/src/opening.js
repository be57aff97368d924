// Where statements enter the page: file items (a name and the PDF's bytes) from a drop, the picker, a sample or
// a hand-off. Every route shares the guard that the in-page engine must be running first.
import { useCallback } from 'react';
import { ENGINE_STILL_STARTING } from './pageState.js';

export function useStatementOpening({ pageRef, update }) {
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
