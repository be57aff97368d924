// Hands a finished file to the browser as a download: a Blob behind a temporary link, clicked once. The object
// address lives a second after the click, long enough for the browser to take the file, and is then released.
export const OBJECT_URL_LIFETIME_MS = 1000;

export function offerDownload(bytes, filename, mimeType, scope = globalThis) {
  const { document, URL } = scope;
  const address = URL.createObjectURL(new Blob([bytes], { type: mimeType }));
  const link = document.createElement('a');
  link.href = address;
  link.download = filename;
  link.hidden = true;
  document.body.append(link);
  try {
    link.click();
  } finally {
    link.remove();
    scope.setTimeout(() => URL.revokeObjectURL(address), OBJECT_URL_LIFETIME_MS);
  }
}
