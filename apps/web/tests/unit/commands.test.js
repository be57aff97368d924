import { describe, expect, it } from 'vitest';
import {
  DESKTOP_COMMANDS,
  commandArguments,
  desktopBridge,
  invokeCommand,
  rejectionText,
} from '../../src/desktop/commands.js';

// A bridge that records what it was handed and answers from a table.
function recordingScope(answer) {
  const calls = [];
  return {
    calls,
    scope: {
      __QUORVEL_DESKTOP__: {
        invoke(command, args) {
          calls.push([command, args]);
          return answer(command, args);
        },
      },
    },
  };
}

describe('invokeCommand', () => {
  it('sends every argument key of each command, absent values as null', () => {
    expect(
      Object.fromEntries(DESKTOP_COMMANDS.map((command) => [command, commandArguments(command, {})])),
    ).toEqual({
      desktop_runtime_info: {},
      native_parse_and_reconcile: {
        spans: null,
        filePath: null,
        fileName: null,
        forceOcr: false,
        tesseractPath: null,
      },
      native_ocr_pdf_spans: { pdfPath: null, pdfBytesBase64: null, tesseractPath: null },
      native_save_export: { statementJson: null, format: null, outputPath: null },
      pick_pdf_file: {},
      pick_directory: { title: null },
      pick_save_path: { defaultFilename: null, extension: null },
      watch_folder_process_once: { config: null },
      start_watch_folder: { config: null },
      stop_watch_folder: {},
      get_watch_folder_status: {},
    });
  });

  it('passes given values through and nothing the command does not take', async () => {
    const { calls, scope } = recordingScope(() => Promise.resolve({ statement: {} }));
    const spans = [{ page: 1, x: 0, y: 0, width: 1, height: 1, text: 'A' }];
    await invokeCommand('native_parse_and_reconcile', { spans, fileName: 'a.pdf', extra: 1 }, scope);
    await invokeCommand('pick_pdf_file', undefined, scope);
    expect(calls).toEqual([
      [
        'native_parse_and_reconcile',
        { spans, filePath: null, fileName: 'a.pdf', forceOcr: false, tesseractPath: null },
      ],
      ['pick_pdf_file', {}],
    ]);
  });

  it('resolves with the answer and rejects with the command error text unchanged', async () => {
    const { scope } = recordingScope((command) =>
      command === 'stop_watch_folder' ? Promise.reject('Watch folder is not running') : Promise.resolve({ ok: 1 }),
    );
    await expect(invokeCommand('get_watch_folder_status', {}, scope)).resolves.toEqual({ ok: 1 });
    await expect(invokeCommand('stop_watch_folder', {}, scope)).rejects.toBe('Watch folder is not running');
  });

  it('rejects without calling the bridge for an unknown command, and outside the window', async () => {
    const { calls, scope } = recordingScope(() => Promise.resolve(null));
    await expect(invokeCommand('format_disk', {}, scope)).rejects.toBe('Unknown desktop command: format_disk');
    expect(calls).toEqual([]);
    await expect(invokeCommand('pick_pdf_file', {}, {})).rejects.toBeTypeOf('string');
  });

  it('turns a bridge that throws into a rejection', async () => {
    const scope = {
      __QUORVEL_DESKTOP__: {
        invoke() {
          throw new Error('bridge gone');
        },
      },
    };
    await expect(invokeCommand('pick_pdf_file', {}, scope)).rejects.toThrow('bridge gone');
  });
});

describe('desktopBridge', () => {
  it.each([
    [{ __QUORVEL_DESKTOP__: { invoke() {} } }, true],
    [{ __QUORVEL_DESKTOP__: null }, false],
    [{ __QUORVEL_DESKTOP__: 'yes' }, false],
    [{}, false],
  ])('%j is a desktop candidate: %s', (scope, candidate) => {
    expect(desktopBridge(scope) !== null).toBe(candidate);
  });
});

describe('rejectionText', () => {
  it.each([
    ['Failed to save export to \'/x\': denied', 'Failed to save export to \'/x\': denied'],
    [new Error('disk full'), 'disk full'],
    [new TypeError('bad'), 'bad'],
    [{ message: 'from another realm' }, 'from another realm'],
    [42, '42'],
    [null, 'null'],
    [undefined, 'undefined'],
    [{ code: 1 }, '[object Object]'],
  ])('%j shows %j', (value, text) => {
    expect(rejectionText(value)).toBe(text);
  });
});
