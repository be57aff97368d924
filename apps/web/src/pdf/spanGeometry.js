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

// Where the text origin (e, f) of an item lands on the page measured from the top-left corner of its page box
// [xMin, yMin, xMax, yMax] (PDF user space): x = e − xMin, y = yMax − f. Only the box's position is taken out.
// A page's /Rotate turns the page for viewing, not the text in user space: the statement reads the same upright
// or turned, and the rows are found by where the text stands in user space, as the desktop program reads them.
export function boxPoint(pageBox, e, f) {
  const xMin = finiteOr(pageBox?.[0], 0);
  const yMax = finiteOr(pageBox?.[3], 0);
  return [e - xMin, yMax - f];
}

// The span of one text item, or null for an item that carries no text (a marked-content marker) or only
// white space.
export function spanFromTextItem(item, pageBox, pageNumber) {
  const text = item?.str;
  if (typeof text !== 'string' || text.trim() === '') return null;
  const transform = Array.isArray(item.transform) ? item.transform : [];
  const e = finiteOr(transform[4], 0);
  const f = finiteOr(transform[5], 0);
  const [x, y] = boxPoint(pageBox, e, f);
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
