// The page's one polite live region, through which results are read out to screen-reader users: the verdict of
// the reconciliation after an open or a correction, the number of ledger rows a filter or search shows, and the
// report of a watch-folder run. The region is there from the start of the page, because a region that appears
// together with its text is not read out; each channel keeps only its latest text.
import { createContext, useCallback, useContext, useState } from 'react';

export const LIVE_CHANNELS = Object.freeze(['reconciliation', 'rows', 'watch']);

const AnnounceContext = createContext(() => {});

// `announce(channel, text)` for the components inside; the region itself follows them.
export function LiveAnnouncer({ children }) {
  const [said, setSaid] = useState({});
  const announce = useCallback((channel, text) => {
    if (!LIVE_CHANNELS.includes(channel)) throw new Error(`No live channel "${channel}"`);
    // A new element for every text, so the same words said again (a second correction that leaves the verdict
    // as it was) are read again.
    setSaid((earlier) => ({ ...earlier, [channel]: { text: String(text), count: (earlier[channel]?.count ?? 0) + 1 } }));
  }, []);
  return (
    <AnnounceContext.Provider value={announce}>
      {children}
      <div className="visually-hidden" aria-live="polite" aria-relevant="additions text" data-live-region="">
        {LIVE_CHANNELS.map((channel) =>
          said[channel] ? (
            <p key={`${channel}-${said[channel].count}`} data-live-channel={channel}>
              {said[channel].text}
            </p>
          ) : null,
        )}
      </div>
    </AnnounceContext.Provider>
  );
}

// The `announce(channel, text)` of the page's live region (does nothing outside a LiveAnnouncer).
export const useAnnounce = () => useContext(AnnounceContext);
