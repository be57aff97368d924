// The page-wide state that WorkbenchApp holds for the life of the page (nothing survives a reload). Updates are
// patches merged into the current state, or functions of it that return a patch.

export function initialPageState(scope = globalThis) {
  const online = scope.navigator?.onLine;
  return {
    engineReady: false,
    engineVersion: '',
    runtimeInfo: null,
    activeStatement: null,
    // Counts the statements opened; the statement view starts afresh (no edit carried over) with each new one.
    statementSerial: 0,
    continuityChecks: [],
    duplicateHints: [],
    readTimeMs: null,
    ocrLabel: null,
    loadingText: null,
    errorText: null,
    ledgerFilter: 'all',
    highlightedRow: null,
    // The last "Go to Row" asked for ({ index, statementSerial }); a new object for every press, so a second
    // press on the same row scrolls to it again.
    ledgerJump: null,
    exportReceipt: null,
    saveToDiskEnabled: true,
    bankSlug: null,
    online: typeof online === 'boolean' ? online : true,
    outboundBytes: 0,
    dragging: false,
    parametersRead: false,
  };
}

export function applyPagePatch(state, patch) {
  const changes = typeof patch === 'function' ? patch(state) : patch;
  return changes ? { ...state, ...changes } : state;
}

export const isDesktopMode = (state) => state.runtimeInfo !== null;

// The engine counts as running for the top bar once the desktop side answered or the in-page engine started.
export const engineStatusReady = (state) => isDesktopMode(state) || state.engineReady;

export const shownEngineVersion = (state) =>
  isDesktopMode(state) ? String(state.runtimeInfo.engineVersion ?? '') : state.engineVersion;

export const engineStartFailureText = (error) =>
  `The local processing engine could not start. Reload the page to try again. (${String(error)})`;

export const handoffFailureText = (message) =>
  `The PDF you selected could not be opened: ${message}. Drop the file below to try again.`;

export const ENGINE_STILL_STARTING = 'The local engine is still starting. Try again in a moment.';
