import { describe, expect, it } from 'vitest';
import { offerDownload } from '../../src/export/download.js';

// A page scope that records what the download does: the Blob behind the address, the link, the timer.
function recordingScope({ clickFails = false } = {}) {
  const log = [];
  const timers = [];
  const body = { children: [], append: (child) => body.children.push(child) };
  const scope = {
    URL: {
      createObjectURL: (blob) => {
        log.push(['create', blob.type, blob.size]);
        return 'blob:quorvel/1';
      },
      revokeObjectURL: (address) => log.push(['revoke', address]),
    },
    document: {
      body,
      createElement: (tag) => {
        const link = {
          tag,
          click() {
            log.push(['click', link.href, link.download, link.hidden, body.children.includes(link)]);
            if (clickFails) throw new Error('blocked');
          },
          remove() {
            body.children.splice(body.children.indexOf(link), 1);
            log.push(['remove']);
          },
        };
        return link;
      },
    },
    setTimeout: (run, delay) => timers.push({ run, delay }),
  };
  return { scope, log, timers, body };
}

describe('offerDownload', () => {
  it('clicks a temporary link to a Blob of the type and releases the address 1000 ms later', () => {
    const { scope, log, timers, body } = recordingScope();
    offerDownload(new Uint8Array([0xef, 0xbb, 0xbf, 0x41]), 'june.csv', 'text/csv;charset=utf-8', scope);
    expect(log).toEqual([
      ['create', 'text/csv;charset=utf-8', 4],
      ['click', 'blob:quorvel/1', 'june.csv', true, true],
      ['remove'],
    ]);
    expect(body.children).toEqual([]);
    expect(timers.map((timer) => timer.delay)).toEqual([1000]);
    timers[0].run();
    expect(log.at(-1)).toEqual(['revoke', 'blob:quorvel/1']);
  });

  it('removes the link and still releases the address when the click fails', () => {
    const { scope, log, timers, body } = recordingScope({ clickFails: true });
    expect(() => offerDownload(new Uint8Array(1), 'x.qbo', 'application/vnd.intu.qbo', scope)).toThrow('blocked');
    expect(body.children).toEqual([]);
    timers[0].run();
    expect(log.at(-1)).toEqual(['revoke', 'blob:quorvel/1']);
  });
});
