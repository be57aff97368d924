// The page's one way to call the desktop program: a named command with one argument object, answered by the
// window's call bridge with the decoded answer or rejected with the command's error text.

export const DESKTOP_BRIDGE_NAME = '__QUORVEL_DESKTOP__';

// Every argument each command receives, with the value sent when the caller leaves it out: the desktop side
// reads a fixed set of keys, so an absent optional value travels as null rather than missing.
const COMMAND_ARGUMENTS = {
  desktop_runtime_info: {},
  native_parse_and_reconcile: { spans: null, filePath: null, fileName: null, forceOcr: false, tesseractPath: null },
  native_ocr_pdf_spans: { pdfPath: null, pdfBytesBase64: null, tesseractPath: null },
  native_save_export: { statementJson: null, format: null, outputPath: null },
  pick_pdf_file: {},
  pick_directory: { title: null },
  pick_save_path: { defaultFilename: null, extension: null },
  watch_folder_process_once: { config: null },
  start_watch_folder: { config: null },
  stop_watch_folder: {},
  get_watch_folder_status: {},
};

export const DESKTOP_COMMANDS = Object.freeze(Object.keys(COMMAND_ARGUMENTS));

// The window's call bridge when the page runs inside the desktop window, else null.
export function desktopBridge(scope = globalThis) {
  const bridge = scope[DESKTOP_BRIDGE_NAME];
  return typeof bridge === 'object' && bridge !== null ? bridge : null;
}

// The argument object sent for `command`: exactly the command's keys, each given value or its default.
export function commandArguments(command, given = {}) {
  const defaults = COMMAND_ARGUMENTS[command];
  const sent = {};
  for (const [key, fallback] of Object.entries(defaults)) {
    const value = given?.[key];
    sent[key] = value === undefined || value === null ? fallback : value;
  }
  return sent;
}

// Calls one command. The promise resolves with the decoded answer and rejects with the bridge's value, which is
// the command's error text; `rejectionText` turns any rejection into display text.
export function invokeCommand(command, args = {}, scope = globalThis) {
  if (!Object.hasOwn(COMMAND_ARGUMENTS, command)) {
    return Promise.reject(`Unknown desktop command: ${command}`);
  }
  const bridge = desktopBridge(scope);
  if (bridge === null || typeof bridge.invoke !== 'function') {
    return Promise.reject('The desktop program is not available in this browser');
  }
  try {
    return Promise.resolve(bridge.invoke(command, commandArguments(command, args)));
  } catch (error) {
    return Promise.reject(error);
  }
}

// Display text of a rejection or failure: an error's message, otherwise the value as text.
export function rejectionText(value) {
  if (typeof value === 'object' && value !== null && typeof value.message === 'string') return value.message;
  return String(value);
}
