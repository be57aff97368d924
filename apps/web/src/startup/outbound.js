// Counts bytes the page fetched from other origins, so the top bar can show that statements stay on this
// device. Everything the page reads comes from its own origin or from blob: and data: addresses.

// Bytes one resource entry adds to the outbound count: the largest of its sizes and 1 for a request to another
// origin (a cross-origin entry may report its sizes as 0), nothing for the page's own origin, blob: and data:.
export function outboundBytesOf(entry, pageOrigin, pageAddress = pageOrigin) {
  let url;
  try {
    url = new URL(entry.name, pageAddress);
  } catch {
    return 0;
  }
  if (url.protocol === 'blob:' || url.protocol === 'data:' || url.origin === pageOrigin) return 0;
  return Math.max(Number(entry.transferSize) || 0, Number(entry.encodedBodySize) || 0, 1);
}

// Counts the entries already recorded, then every later one, and reports each new total to `onTotal`; returns
// the function that stops the watch.
export function watchOutboundTraffic(onTotal, scope = globalThis) {
  const { performance, PerformanceObserver, location } = scope;
  if (typeof PerformanceObserver !== 'function' || !performance?.getEntriesByType) return () => {};
  let total = 0;
  const count = (entries) => {
    let bytes = 0;
    for (const entry of entries) bytes += outboundBytesOf(entry, location.origin, location.href);
    if (bytes === 0) return;
    total += bytes;
    onTotal(total);
  };
  const observer = new PerformanceObserver((list) => count(list.getEntries()));
  count(performance.getEntriesByType('resource'));
  observer.observe({ type: 'resource' });
  return () => observer.disconnect();
}
