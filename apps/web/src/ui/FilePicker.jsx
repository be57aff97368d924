// The hidden file picker shared by the drop zone and the statement file bar. Its value is reset after every
// choice, so that choosing the same file again is noticed. It is out of sight and can never take keyboard
// focus: a web view may otherwise move Tab onto it when the control before it disappears.
import { forwardRef } from 'react';

const FilePicker = forwardRef(function FilePicker({ onFiles }, ref) {
  return (
    <input
      ref={ref}
      type="file"
      className="visually-hidden file-picker"
      accept="application/pdf,.pdf"
      multiple
      tabIndex={-1}
      aria-label="Select PDF bank statements"
      onChange={(event) => {
        const input = event.currentTarget;
        const files = Array.from(input.files ?? []);
        input.value = '';
        onFiles(files);
      }}
    />
  );
});

export default FilePicker;
