// How large a page may be rendered for recognition, shared by the recogniser in memory and the pdftoppm route.
#pragma once

#include <algorithm>
#include <cmath>

namespace quorvel::pdf_ocr {

// The largest bitmap a page may be rendered into for recognition.
inline constexpr double kMaxRenderPixels = 100'000'000;
inline constexpr double kPreferredResolution = 300;

// Pixels along a side of `points` rendered at `dots_per_inch`, as the renderers round it (up).
inline double pixels_at(double points, double dots_per_inch) { return std::ceil(points * dots_per_inch / 72.0); }

// 300 dots per inch, or the resolution at which a page of `width` x `height` points (positive and finite) stays
// within `max_pixels`, so that a hostile page size cannot exhaust memory.
inline double bounded_resolution(double width, double height, double max_pixels = kMaxRenderPixels) {
  const auto fits = [&](double dots_per_inch) {
    // One pixel of slack per side: the renderer may round a side up.
    return (pixels_at(width, dots_per_inch) + 1) * (pixels_at(height, dots_per_inch) + 1) <= max_pixels;
  };
  if (fits(kPreferredResolution)) return kPreferredResolution;
  // Square roots apart, so that the product of two huge sides cannot overflow; a side is at least one pixel,
  // so neither side may take more than half the bound.
  double dots_per_inch = std::min({72.0 * std::sqrt(max_pixels / width) / std::sqrt(height),
                                   72.0 * (max_pixels / 2) / width, 72.0 * (max_pixels / 2) / height});
  while (dots_per_inch > 0 && !fits(dots_per_inch)) dots_per_inch *= 0.99;
  return dots_per_inch;
}

}  // namespace quorvel::pdf_ocr
