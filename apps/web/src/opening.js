// The page root's hold on the open routes: one opener for the life of the page, reading the latest page state
// and the started engine through the root's refs.
import { useRef } from 'react';
import { invokeCommand } from './desktop/commands.js';
import { extractPageSpans } from './pdf/pageSpans.js';
import { createStatementOpener } from './statementOpener.js';

export function useStatementOpening({ pageRef, update, engineRef }) {
  const opener = useRef(null);
  if (opener.current === null) {
    opener.current = createStatementOpener({
      pageState: () => pageRef.current,
      update,
      engine: () => engineRef.current,
      extractSpans: extractPageSpans,
      invoke: invokeCommand,
      fetchFile: (path) => fetch(path),
      now: () => performance.now(),
    });
  }
  return opener.current;
}
