// A PDF's bytes as standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) for the OCR command.

// Bytes go into the character text a slice at a time: a call with one argument per byte has a limit on its
// argument count, and a whole statement would exceed it.
const SLICE_BYTES = 32768;

export function bytesToBase64(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = '';
  for (let start = 0; start < view.length; start += SLICE_BYTES) {
    binary += String.fromCharCode.apply(null, view.subarray(start, start + SLICE_BYTES));
  }
  return btoa(binary);
}
