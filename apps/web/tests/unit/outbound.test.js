import { describe, expect, it } from 'vitest';
import { outboundBytesOf, watchOutboundTraffic } from '../../src/startup/outbound.js';

const ORIGIN = 'http://127.0.0.1:4173';
const entry = (name, transferSize = 0, encodedBodySize = 0) => ({ name, transferSize, encodedBodySize });

describe('outboundBytesOf', () => {
  it.each([
    ['same origin', entry(`${ORIGIN}/assets/index.js`, 5000, 4000), 0],
    ['relative to the page', entry('./samples/month-01.pdf', 900, 900), 0],
    ['blob:', entry(`blob:${ORIGIN}/8d3c`, 10, 10), 0],
    ['data:', entry('data:image/png;base64,AAAA', 10, 10), 0],
    ['foreign with sizes 0 adds 1', entry('http://127.0.0.1:9/pixel.png'), 1],
    ['foreign, transfer size larger', entry('https://example.com/a', 700, 512), 700],
    ['foreign, body size larger', entry('https://example.com/a', 300, 512), 512],
    ['unresolvable', entry('http://[bad'), 0],
  ])('%s', (_, resourceEntry, bytes) => {
    expect(outboundBytesOf(resourceEntry, ORIGIN, `${ORIGIN}/index.html`)).toBe(bytes);
  });

  it('counts nothing of the page itself under an opaque origin', () => {
    expect(outboundBytesOf(entry('quorvel://app/assets/a.js', 10), 'null', 'quorvel://app/index.html')).toBe(0);
    expect(outboundBytesOf(entry('https://example.com/', 10), 'null', 'quorvel://app/index.html')).toBe(10);
  });
});

describe('watchOutboundTraffic', () => {
  it('counts the recorded entries, then later ones, and stops when asked', () => {
    let observed = null;
    let disconnected = false;
    class FakeObserver {
      constructor(callback) {
        observed = callback;
      }
      observe(options) {
        expect(options).toEqual({ type: 'resource' });
      }
      disconnect() {
        disconnected = true;
      }
    }
    const scope = {
      location: { origin: ORIGIN, href: `${ORIGIN}/` },
      PerformanceObserver: FakeObserver,
      performance: {
        getEntriesByType: (type) =>
          type === 'resource' ? [entry(`${ORIGIN}/a.js`, 10), entry('https://x.test/')] : [],
      },
    };
    const totals = [];
    const stop = watchOutboundTraffic((total) => totals.push(total), scope);
    observed({ getEntries: () => [entry('https://x.test/b', 40), entry(`${ORIGIN}/c.js`, 99)] });
    observed({ getEntries: () => [entry(`blob:${ORIGIN}/1`, 5)] });
    stop();
    expect(totals).toEqual([1, 41]);
    expect(disconnected).toBe(true);
  });

  it('does nothing where the browser has no performance observer', () => {
    const stop = watchOutboundTraffic(() => {
      throw new Error('not called');
    }, { location: { origin: ORIGIN, href: ORIGIN } });
    expect(stop()).toBeUndefined();
  });
});
