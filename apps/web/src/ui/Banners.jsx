// The two page-wide banners: the error (an alert, with "Dismiss") and the loading text (a status). Dismissing
// the error hands focus back to the control in use when it appeared.
import { useFocusReturn } from './focusReturn.js';

const IMAGE_ONLY_SCAN = 'image-only scanned pdf';

// `onDismiss` clears the error; `focusFallback` focuses the start of the screen when no control is left to
// return to.
export default function Banners({ errorText, loadingText, webMode, onDismiss, focusFallback }) {
  const { onFocus, returnFocus } = useFocusReturn(Boolean(errorText));
  return (
    <>
      {errorText ? (
        <div className="banner banner-error" role="alert" onFocus={onFocus}>
          <p className="banner-text">{errorText}</p>
          <div className="banner-actions">
            {webMode && errorText.toLowerCase().includes(IMAGE_ONLY_SCAN) ? (
              <a className="button button-primary" href="/download/">
                Get the Desktop App
              </a>
            ) : null}
            <button
              type="button"
              className="button"
              onClick={() => {
                returnFocus(focusFallback);
                onDismiss();
              }}
            >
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
