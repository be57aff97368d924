// Counts of form draws that saturate just past the per-page limit, so that forms multiplying each other's draws
// never overflow.
#pragma once

#include <algorithm>
#include <cstddef>

#include "pdf/qpdf_document.h"

namespace quorvel::pdf_ocr {

// What the page-level count of form draws passes once it is over the limit: every sum saturates here.
constexpr size_t kFormDrawsPastLimit = kMaxFormDrawsPerPage + 1;

inline size_t plus_draws(size_t a, size_t b) { return std::min(kFormDrawsPastLimit, a + b); }

inline size_t times_draws(size_t count, size_t each) {
  if (each == 0) return 0;
  if (count >= kFormDrawsPastLimit) return kFormDrawsPastLimit;
  return std::min(kFormDrawsPastLimit, count * each);
}

}  // namespace quorvel::pdf_ocr
