// The two page-wide banners: the error (an alert, with "Dismiss") and the loading text (a status).

const IMAGE_ONLY_SCAN = 'image-only scanned pdf';

export default function Banners({ errorText, loadingText, webMode, onDismiss }) {
  return (
    <>
      {errorText ? (
        <div className="banner banner-error" role="alert">
          <p className="banner-text">{errorText}</p>
          <div className="banner-actions">
            {webMode && errorText.toLowerCase().includes(IMAGE_ONLY_SCAN) ? (
              <a className="button button-primary" href="/download/">
                Get the Desktop App
              </a>
            ) : null}
            <button type="button" className="button" onClick={onDismiss}>
              Dismiss
            </button>
          </div>
        </div>
      ) : null}
      {loadingText ? (
        <div className="banner banner-loading" role="status">
          <span className="banner-spinner" aria-hidden="true" />
          <p className="banner-text">{loadingText}</p>
        </div>
      ) : null}
    </>
  );
}
