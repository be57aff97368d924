// Straightening a page image before recognition: a scan tilted by a degree puts a row's amount several points
// below its date, and no visual line holds the whole row.
#pragma once

#include <cstdint>
#include <string>

#include "support/result.h"

namespace quorvel::page_skew {

// The tilt searched for, either way. Scanners and phones tilt a page by a degree or two; a page turned further
// is a different fault (a page scanned sideways) that straightening would only make worse.
inline constexpr double kMaxCorrectionDegrees = 5;
// Below this a row's ends lie within a point of each other across the page: the page is left exactly as it is.
inline constexpr double kMinCorrectionDegrees = 0.1;
// Larger pages are recognised as they are: searching and turning them would hold several copies of an image that
// may already be a hundred megabytes, and a real scan of a statement page is far smaller.
inline constexpr uint64_t kMaxStraightenedPixels = 40'000'000;

// The angle a page was turned by, in degrees: 0 when it was left as it is.
struct Straightening {
  double degrees = 0;
};

// Finds the tilt of a grey page image (one byte per pixel, rows without padding) and turns the pixels in place
// by it, keeping the size and bringing in white at the edges. An upright page, a page whose tilt cannot be told
// with confidence, a tilt beyond kMaxCorrectionDegrees and a page past kMaxStraightenedPixels are left untouched.
[[nodiscard]] Result<Straightening> straighten_gray(uint8_t* pixels, uint32_t width, uint32_t height);

// The same for a grey PGM page image (as `pdftoppm -gray` writes it): the pixels of a page that is turned are
// written back in place, and an upright page is not written at all. A file that is not a grey PGM, or holds fewer
// pixels than its header says, is an error and is left as it is.
[[nodiscard]] Result<Straightening> straighten_image_file(const std::string& path);

}  // namespace quorvel::page_skew
