// Code space lookups by binary search over the covered codes of each length.
#include "pdf/code_space.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace quorvel::pdf_ocr {

CodeSpace::CodeSpace(std::vector<CodespaceRange> ranges) : ranges_(std::move(ranges)) {
  ranges_.erase(std::remove_if(ranges_.begin(), ranges_.end(),
                               [](const CodespaceRange& range) {
                                 return range.length < 1 || range.length > 4 || range.low > range.high;
                               }),
                ranges_.end());
  for (const CodespaceRange& range : ranges_) {
    covered_[range.length - 1].push_back({range.low, range.high});
    shortest_ = std::min<size_t>(shortest_, range.length);
  }
  for (std::vector<Covered>& covered : covered_) {
    std::sort(covered.begin(), covered.end(), [](const Covered& a, const Covered& b) { return a.low < b.low; });
    // Overlapping and touching intervals become one, so that a code falls in at most one.
    size_t kept = 0;
    for (const Covered& next : covered) {
      if (kept > 0 && uint64_t{next.low} <= uint64_t{covered[kept - 1].high} + 1) {
        covered[kept - 1].high = std::max(covered[kept - 1].high, next.high);
      } else {
        covered[kept++] = next;
      }
    }
    covered.resize(kept);
    covered.shrink_to_fit();
  }
}

bool CodeSpace::covers(size_t length, uint32_t code) const {
  const std::vector<Covered>& covered = covered_[length - 1];
  // The last interval that starts at or below the code is the only one that can hold it.
  const auto after = std::upper_bound(covered.begin(), covered.end(), code,
                                      [](uint32_t wanted, const Covered& interval) { return wanted < interval.low; });
  return after != covered.begin() && code <= std::prev(after)->high;
}

size_t CodeSpace::code_length(std::string_view bytes, size_t at, size_t fallback) const {
  if (ranges_.empty()) return fallback;
  uint32_t value = 0;
  for (size_t length = 1; length <= 4 && at + length <= bytes.size(); ++length) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + length - 1]);
    if (covers(length, value)) return length;
  }
  return shortest_;
}

uint64_t CodeSpace::kept_bytes() const {
  uint64_t bytes = ranges_.capacity() * sizeof(CodespaceRange);
  for (const std::vector<Covered>& covered : covered_) bytes += covered.capacity() * sizeof(Covered);
  return bytes;
}

}  // namespace quorvel::pdf_ocr
