// Files handed over by another page of this origin through IndexedDB. The record is deleted in the same
// transaction that reads it, so a reload never opens the same files again.

export const HANDOFF_DATABASE = 'quorvel_handoff';
export const HANDOFF_STORE = 'pending_files';
export const HANDOFF_KEY = 'latest';

// Reads and deletes the hand-off record; resolves with the value read (undefined when there is none). The
// database is closed however the steps end.
export function readHandoffFiles(factory = globalThis.indexedDB) {
  return new Promise((resolve, reject) => {
    if (!factory) {
      reject(new Error('IndexedDB is unavailable in this browser context'));
      return;
    }
    let database = null;
    let settled = false;
    const settle = (outcome) => {
      if (settled) return;
      settled = true;
      try {
        database?.close();
      } catch {
        // The outcome stands whether or not the connection closes cleanly.
      }
      outcome();
    };
    const fail = (error, fallback) => settle(() => reject(error ?? new Error(fallback)));

    let opening;
    try {
      opening = factory.open(HANDOFF_DATABASE, 1);
    } catch (error) {
      fail(error, 'Failed to open handoff database');
      return;
    }
    opening.onupgradeneeded = () => {
      const upgrading = opening.result;
      if (!upgrading.objectStoreNames.contains(HANDOFF_STORE)) upgrading.createObjectStore(HANDOFF_STORE);
    };
    opening.onerror = () => fail(opening.error, 'Failed to open handoff database');
    opening.onsuccess = () => {
      database = opening.result;
      let value;
      try {
        const transaction = database.transaction(HANDOFF_STORE, 'readwrite');
        const store = transaction.objectStore(HANDOFF_STORE);
        const reading = store.get(HANDOFF_KEY);
        reading.onsuccess = () => {
          value = reading.result;
          store.delete(HANDOFF_KEY);
        };
        reading.onerror = () => fail(reading.error, 'Failed to read handoff entry');
        transaction.oncomplete = () => settle(() => resolve(value));
        transaction.onerror = () => fail(transaction.error, 'Failed to clear handoff entry');
        transaction.onabort = () => fail(transaction.error, 'Handoff transaction aborted');
      } catch (error) {
        fail(error, 'Failed to read handoff entry');
      }
    };
  });
}

const isArrayBuffer = (value) => Object.prototype.toString.call(value) === '[object ArrayBuffer]';

// The file items of a hand-off record, or null when nothing usable was handed over. A blank name becomes
// "statement.pdf"; an element without bytes is skipped; a typed view is copied into a buffer of its own.
export function handedOverFiles(record) {
  if (typeof record !== 'object' || record === null || !Array.isArray(record.files)) return null;
  const files = [];
  for (const element of record.files) {
    if (typeof element !== 'object' || element === null) continue;
    const { name, buffer } = element;
    let bytes = null;
    if (isArrayBuffer(buffer) && buffer.byteLength > 0) {
      bytes = buffer;
    } else if (ArrayBuffer.isView(buffer) && buffer.byteLength > 0) {
      bytes = new Uint8Array(buffer.buffer, buffer.byteOffset, buffer.byteLength).slice().buffer;
    }
    if (bytes === null) continue;
    files.push({ name: typeof name === 'string' && name.trim() !== '' ? name.trim() : 'statement.pdf', bytes });
  }
  if (files.length === 0) return null;
  const bankSlug = typeof record.bankSlug === 'string' && record.bankSlug !== '' ? record.bankSlug : null;
  return { files, bankSlug };
}

// The page address without its `handoff` parameter: same path, the other parameters as written, same fragment.
export function addressWithoutHandoff({ pathname, search, hash }) {
  const kept = search
    .replace(/^\?/, '')
    .split('&')
    .filter((pair) => pair !== '' && decodedKey(pair) !== 'handoff');
  return pathname + (kept.length > 0 ? '?' + kept.join('&') : '') + hash;
}

function decodedKey(pair) {
  return new URLSearchParams(pair).keys().next().value ?? '';
}
