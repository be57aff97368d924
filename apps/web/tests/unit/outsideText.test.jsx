// Texts from outside (PDF and file names, parameters, command answers, engine errors) appear as text only.
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import Banners from '../../src/ui/Banners.jsx';
import TopBar from '../../src/ui/TopBar.jsx';
import { ExportReceipt } from '../../src/ui/ExportBar.jsx';
import WatchFolderPanel from '../../src/ui/WatchFolderPanel.jsx';

const HOSTILE = '<img src=x onerror="alert(1)"> & <b>bold</b>';

describe('outside texts render as text', () => {
  it('in the error and loading banners', () => {
    const markup = renderToStaticMarkup(
      <Banners errorText={HOSTILE} loadingText={`Reading ${HOSTILE}`} webMode onDismiss={() => {}} />,
    );
    expect(markup).not.toContain('<img');
    expect(markup).not.toContain('<b>');
    expect(markup).toContain('&lt;img src=x onerror=&quot;alert(1)&quot;&gt; &amp; &lt;b&gt;bold&lt;/b&gt;');
  });

  it('in the engine version the desktop side reports', () => {
    const markup = renderToStaticMarkup(
      <TopBar engineStatusReady engineVersion={`"><script>x()</script>`} outboundBytes={0} online />,
    );
    expect(markup).not.toContain('<script>');
    expect(markup).toContain('data-engine-version="&quot;&gt;&lt;script&gt;x()&lt;/script&gt;"');
  });

  it('offers the desktop app for an image-only scan in web mode only', () => {
    const text = 'This PDF could not be read. scan.pdf is an Image-Only Scanned PDF with no selectable text.';
    const web = renderToStaticMarkup(<Banners errorText={text} webMode onDismiss={() => {}} />);
    const desktop = renderToStaticMarkup(<Banners errorText={text} webMode={false} onDismiss={() => {}} />);
    expect(web).toContain('<a class="button button-primary" href="/download/">Get the Desktop App</a>');
    expect(desktop).not.toContain('Get the Desktop App');
  });

  it('in the export receipt and the watch-folder report', () => {
    const receipt = renderToStaticMarkup(
      <ExportReceipt
        receipt={{ format: 'csv', filename: HOSTILE, exportedCount: 1, totalCount: 1, previewLine: HOSTILE, byteSize: 9 }}
      />,
    );
    const entry = { fileName: HOSTILE, status: 'error', transactionCount: 0, usedOcr: false, message: HOSTILE };
    const panel = renderToStaticMarkup(
      <WatchFolderPanel
        runtimeInfo={{ os: 'linux', arch: 'x86_64' }}
        inboxFolder={HOSTILE}
        outputFolder=""
        tesseractLocation=""
        exportFormats={['qbo']}
        status={null}
        report={{ manifestPath: HOSTILE, manifest: { totalFiles: 1, reconciledCount: 0, needsReviewCount: 0, entries: [entry] } }}
        busy={false}
        error={HOSTILE}
      />,
    );
    for (const markup of [receipt, panel]) {
      expect(markup).not.toContain('<img');
      expect(markup).not.toContain('<b>');
    }
    expect(panel.split('&lt;img src=x').length - 1).toBe(5);
  });
});
