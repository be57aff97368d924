// Where a text item of the PDF library stands on its page, as a span the statement engine reads: the item's
// origin measured from the page's top-left corner (y growing downward), every number rounded to hundredths of
// a point as every other producer of spans rounds them.

const FALLBACK_HEIGHT = 10; // points, for an item that states neither a height nor a vertical scale
const WIDTH_PER_CHARACTER = 0.5; // of the height, for an item without a width

// v to two decimals: v × 100 to the nearest whole number, halves upward.
export function roundHundredths(value) {
  return Math.round(value * 100) / 100;
}

const finiteOr = (value, fallback) => (typeof value === 'number' && Number.isFinite(value) ? value : fallback);
const nonZero = (value) => typeof value === 'number' && Number.isFinite(value) && value !== 0;

// Where the text origin (e, f) of an item lands on the page seen upright from its top-left corner. The
// viewport's transform maps PDF user space to that view, so a page box that does not start at (0, 0) is
// allowed for; for a box at (0, 0) the result is x = e, y = page height − f.
export function viewportPoint(viewportTransform, e, f) {
  const [a, b, c, d, tx, ty] = viewportTransform;
  return [a * e + c * f + tx, b * e + d * f + ty];
}

// The span of one text item, or null for an item that carries no text (a marked-content marker) or only
// white space.
export function spanFromTextItem(item, viewportTransform, pageNumber) {
  const text = item?.str;
  if (typeof text !== 'string' || text.trim() === '') return null;
  const transform = Array.isArray(item.transform) ? item.transform : [];
  const e = finiteOr(transform[4], 0);
  const f = finiteOr(transform[5], 0);
  const [x, y] = viewportPoint(viewportTransform, e, f);
  let height = FALLBACK_HEIGHT;
  if (nonZero(item.height)) height = item.height;
  else if (nonZero(transform[3])) height = transform[3];
  height = Math.abs(height);
  const width = nonZero(item.width) ? item.width : text.length * height * WIDTH_PER_CHARACTER;
  return {
    page: pageNumber,
    x: roundHundredths(x),
    y: roundHundredths(y),
    width: roundHundredths(Math.max(width, 0)),
    height: roundHundredths(height),
    text,
  };
}
