// The Base64 text the OCR command decodes: the standard alphabet with padding, across slice boundaries.
import { randomBytes } from 'node:crypto';
import { describe, expect, it } from 'vitest';
import { bytesToBase64 } from '../../src/base64.js';

const sequence = (length) => Uint8Array.from({ length }, (_, at) => (at * 151 + 7) % 256);

describe('bytesToBase64', () => {
  it.each([0, 1, 2, 3, 32767, 32768, 32769, 65537])('equals Node\u2019s Base64 for %d bytes', (length) => {
    const bytes = sequence(length);
    expect(bytesToBase64(bytes)).toBe(Buffer.from(bytes).toString('base64'));
  });

  it('equals Node\u2019s Base64 for 100,000 random bytes, given as a buffer or a view', () => {
    const bytes = new Uint8Array(randomBytes(100_000));
    const expected = Buffer.from(bytes).toString('base64');
    expect(bytesToBase64(bytes)).toBe(expected);
    expect(bytesToBase64(bytes.buffer)).toBe(expected);
  });

  it('covers every byte value', () => {
    const all = Uint8Array.from({ length: 256 }, (_, at) => at);
    expect(bytesToBase64(all)).toBe(Buffer.from(all).toString('base64'));
  });
});
