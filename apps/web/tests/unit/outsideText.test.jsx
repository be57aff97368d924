// Texts from outside (PDF and file names, parameters, command answers, engine errors) appear as text only.
import { renderToStaticMarkup } from 'react-dom/server';
import { describe, expect, it } from 'vitest';
import Banners from '../../src/ui/Banners.jsx';
import TopBar from '../../src/ui/TopBar.jsx';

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
});
