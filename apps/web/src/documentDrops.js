// Files dropped anywhere but on the drop zone are refused. The web view's own handling of such a drop is to
// open the file in place of the page, which would throw away the open statement and every correction made on
// it; opening it instead would replace the statement just as silently. Only the drop zone takes files.

// A dropped link would as well take the page to another address. Only text dragged into a text field keeps the
// web view's own handling.
const carriesFiles = (event) => Array.from(event.dataTransfer?.types ?? []).includes('Files');
const isTextField = (target) =>
  typeof target?.closest === 'function' && target.closest('input, textarea, [contenteditable="true"], [contenteditable=""]') !== null;

// A drag over the page outside the drop zone shows that nothing can be dropped there, and a drop that still
// arrives is cancelled. The zone cancels its own events first, which these handlers leave alone.
function refuseDrop(event) {
  if (event.defaultPrevented) return;
  if (!carriesFiles(event) && isTextField(event.target)) return;
  event.preventDefault();
  if (event.dataTransfer) event.dataTransfer.dropEffect = 'none';
}

// Installs the refusal on `target` (the document); returns the function that removes it.
export function refuseDropsOutsideZone(target) {
  target.addEventListener('dragover', refuseDrop);
  target.addEventListener('drop', refuseDrop);
  return () => {
    target.removeEventListener('dragover', refuseDrop);
    target.removeEventListener('drop', refuseDrop);
  };
}
