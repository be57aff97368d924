import { describe, expect, it } from 'vitest';
import { handedOverFiles, readHandoffFiles } from '../../src/startup/handoff.js';

const bytes = (...values) => new Uint8Array(values).buffer;

describe('handedOverFiles', () => {
  it.each([
    ['not an object', 'statement.pdf', null],
    ['null', null, null],
    ['files missing', {}, null],
    ['files not a list', { files: 'a.pdf' }, null],
    ['files empty', { files: [] }, null],
    ['every element skipped', { files: [null, 7, { name: 'a.pdf', buffer: bytes() }, { name: 'b.pdf' }] }, null],
  ])('%s: nothing was handed over', (_, record, expected) => {
    expect(handedOverFiles(record)).toBe(expected);
  });

  it('names a blank file "statement.pdf", trims names, skips zero-length and missing bytes', () => {
    const first = bytes(37, 80, 68, 70);
    const handed = handedOverFiles({
      files: [
        { name: '   ', buffer: first },
        { name: 'empty.pdf', buffer: new ArrayBuffer(0) },
        { name: 12, buffer: bytes(1) },
        { name: '  march.pdf ', buffer: bytes(2, 3) },
        { name: 'view.pdf', buffer: new Uint8Array(0) },
      ],
      bankSlug: 'chase',
    });
    expect(handed.bankSlug).toBe('chase');
    expect(handed.files.map((file) => [file.name, [...new Uint8Array(file.bytes)]])).toEqual([
      ['statement.pdf', [37, 80, 68, 70]],
      ['statement.pdf', [1]],
      ['march.pdf', [2, 3]],
    ]);
    expect(handed.files[0].bytes).toBe(first);
  });

  it('copies exactly the viewed bytes of a typed view into a buffer of its own', () => {
    const backing = new Uint8Array([9, 9, 1, 2, 3, 9]);
    const view = new Uint8Array(backing.buffer, 2, 3);
    const [file] = handedOverFiles({ files: [{ name: 'a.pdf', buffer: view }] }).files;
    expect(file.bytes).toBeInstanceOf(ArrayBuffer);
    expect(file.bytes).not.toBe(backing.buffer);
    expect([...new Uint8Array(file.bytes)]).toEqual([1, 2, 3]);
    backing[2] = 0;
    expect(new Uint8Array(file.bytes)[0]).toBe(1);
    const words = handedOverFiles({ files: [{ name: 'b.pdf', buffer: new DataView(bytes(4, 5)) }] });
    expect([...new Uint8Array(words.files[0].bytes)]).toEqual([4, 5]);
  });

  it.each([
    ['', null],
    ['  ', '  '],
    [' wells-fargo', ' wells-fargo'],
    [5, null],
    [undefined, null],
  ])('bank slug %j is taken as %j', (bankSlug, expected) => {
    expect(handedOverFiles({ files: [{ name: 'a.pdf', buffer: bytes(1) }], bankSlug }).bankSlug).toBe(expected);
  });
});

// A stand-in for the browser's IndexedDB: one store, callbacks fired in the browser's order, and a way to make
// each step fail with or without an error of its own.
function fakeIndexedDb({ stored, failAt = null, failure = null } = {}) {
  const log = [];
  const later = (step) => setTimeout(step, 0);
  const factory = {
    open(name, version) {
      log.push(`open ${name} ${version}`);
      const request = { result: null, error: null };
      later(() => {
        if (failAt === 'open') {
          request.error = failure;
          request.onerror();
          return;
        }
        const stores = new Set();
        const database = {
          objectStoreNames: { contains: (store) => stores.has(store) },
          createObjectStore: (store) => {
            log.push(`create ${store}`);
            stores.add(store);
          },
          close: () => log.push('close'),
          transaction(store, mode) {
            log.push(`transaction ${store} ${mode}`);
            const transaction = { error: null };
            const reading = { result: undefined, error: null };
            transaction.objectStore = () => ({
              get(key) {
                log.push(`get ${key}`);
                later(() => {
                  if (failAt === 'read') {
                    reading.error = failure;
                    reading.onerror();
                    transaction.error = failure;
                    transaction.onabort();
                    return;
                  }
                  reading.result = stored;
                  reading.onsuccess();
                  later(() => {
                    if (failAt === 'transaction') {
                      transaction.error = failure;
                      transaction.onerror();
                    } else if (failAt === 'abort') {
                      transaction.error = failure;
                      transaction.onabort();
                    } else {
                      transaction.oncomplete();
                    }
                  });
                });
                return reading;
              },
              delete: (key) => log.push(`delete ${key}`),
            });
            return transaction;
          },
        };
        request.result = database;
        request.onupgradeneeded();
        request.onsuccess();
      });
      return request;
    },
  };
  return { factory, log };
}

describe('readHandoffFiles', () => {
  it('reads then deletes "latest" in one read-write transaction and closes the database', async () => {
    const record = { files: [{ name: 'a.pdf', buffer: bytes(1) }] };
    const { factory, log } = fakeIndexedDb({ stored: record });
    await expect(readHandoffFiles(factory)).resolves.toBe(record);
    expect(log).toEqual([
      'open quorvel_handoff 1',
      'create pending_files',
      'transaction pending_files readwrite',
      'get latest',
      'delete latest',
      'close',
    ]);
  });

  it('answers nothing from an empty store', async () => {
    await expect(readHandoffFiles(fakeIndexedDb({ stored: undefined }).factory)).resolves.toBeUndefined();
  });

  it.each([
    ['open', null, 'Failed to open handoff database'],
    ['open', new Error('The database is locked'), 'The database is locked'],
    ['read', null, 'Failed to read handoff entry'],
    ['read', new Error('Data error'), 'Data error'],
    ['transaction', null, 'Failed to clear handoff entry'],
    ['abort', null, 'Handoff transaction aborted'],
    ['abort', new Error('Quota exceeded'), 'Quota exceeded'],
  ])('a failing %s step without its own error (%s) reads %j', async (failAt, failure, message) => {
    const { factory, log } = fakeIndexedDb({ stored: { files: [] }, failAt, failure });
    await expect(readHandoffFiles(factory)).rejects.toThrow(message);
    expect(log.filter((line) => line === 'close')).toHaveLength(failAt === 'open' ? 0 : 1);
  });

  it('names a browser without IndexedDB', async () => {
    await expect(readHandoffFiles(undefined)).rejects.toThrow('IndexedDB is unavailable in this browser context');
  });
});
