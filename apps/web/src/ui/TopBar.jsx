// The bar at the top of every screen: the brand, whether the local engine runs, whether anything left this
// device, and whether the page works offline.
import { useLayoutEffect, useRef } from 'react';
import BrandMark from './BrandMark.jsx';

// The bar's height as the page's scroll padding: it wraps onto more lines in a narrow window, and focus or a
// scroll must stop below it whatever its height.
function useScrollPaddingOf(barRef) {
  useLayoutEffect(() => {
    const bar = barRef.current;
    const root = document.documentElement;
    const follow = () => root.style.setProperty('--top-bar-height', `${Math.ceil(bar.getBoundingClientRect().height)}px`);
    follow();
    if (typeof ResizeObserver === 'undefined') return undefined;
    const observer = new ResizeObserver(follow);
    observer.observe(bar);
    return () => observer.disconnect();
  }, [barRef]);
}

export default function TopBar({ engineStatusReady, engineVersion, outboundBytes, online }) {
  const trafficSeen = outboundBytes > 0;
  const barRef = useRef(null);
  useScrollPaddingOf(barRef);
  return (
    <header className="top-bar" ref={barRef}>
      <div className="top-bar-brand">
        <BrandMark size={28} />
        <div className="top-bar-names">
          <span className="top-bar-title">Quorvel</span>
          <span className="top-bar-subtitle">Reconciliation Workbench</span>
        </div>
      </div>
      <div className="top-bar-status">
        <span
          className="engine-status"
          data-engine-ready={engineStatusReady ? 'true' : 'false'}
          data-engine-version={engineVersion}
        >
          <span className={engineStatusReady ? 'status-dot status-dot-ready' : 'status-dot status-dot-pending'} />
          {engineStatusReady ? 'Local Processing Active' : 'Starting Local Engine\u2026'}
        </span>
        <span className="top-bar-separator" aria-hidden="true">
          {'\u00b7'}
        </span>
        <span
          className={trafficSeen ? 'traffic-badge traffic-badge-attention' : 'traffic-badge'}
          data-outbound-bytes={String(outboundBytes)}
          title={
            trafficSeen
              ? 'This page fetched something from another address. Statement files are still read only on this device.'
              : 'No data has left this device in this session.'
          }
        >
          {trafficSeen ? 'Statements Stay on This Device' : 'Zero Cloud Uploads'}
        </span>
        <span className={online ? 'offline-hint' : 'offline-hint offline-hint-verified'} data-online={String(online)}>
          {online ? 'Turn off Wi-Fi to see it work offline' : 'Offline Verified \u00b7 Working Without Wi-Fi'}
        </span>
      </div>
    </header>
  );
}
