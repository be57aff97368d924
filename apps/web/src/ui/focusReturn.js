// Where keyboard focus goes when an action removes the control that held it, so that it never falls back to
// the start of the page: a dismissed banner hands it back to the control that was in use when the banner
// appeared (or, when none was, the control from which focus came into the banner).
import { useEffect, useRef } from 'react';

// Focuses `element` when it is still in the page and can take focus; answers whether it did.
export function focusIfPossible(element) {
  if (!element || !element.isConnected || typeof element.focus !== 'function') return false;
  element.focus();
  return element.ownerDocument.activeElement === element;
}

// Focuses the element with `id` when there is one; answers whether it did.
export const focusById = (id) => focusIfPossible(document.getElementById(id));

// For a banner shown while `shown` is true: `onFocus` goes on the banner's element, and `returnFocus(fallback)`
// is called by its Dismiss before the banner goes, with the function that focuses the place to fall back to.
export function useFocusReturn(shown) {
  const origin = useRef(null);
  // Read after the whole change is drawn, so a control that takes focus in the same change counts.
  useEffect(() => {
    if (!shown) return;
    const active = document.activeElement;
    origin.current = active && active !== document.body ? active : null;
  }, [shown]);
  const onFocus = (event) => {
    const from = event.relatedTarget;
    if (origin.current === null && from && !event.currentTarget.contains(from)) origin.current = from;
  };
  const returnFocus = (fallback) => {
    const element = origin.current;
    origin.current = null;
    if (!focusIfPossible(element)) fallback?.();
  };
  return { onFocus, returnFocus };
}
