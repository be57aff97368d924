// The memory one document may take while its text layer is read: decoded content and the spans kept.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace quorvel::pdf_ocr {

// A real statement of a thousand pages takes a few dozen megabytes; a small file whose streams inflate to
// gigabytes, or whose one large stream is drawn by every page, passes this long before the machine runs out.
inline constexpr uint64_t kDefaultReadingBudgetBytes = uint64_t{1} << 30;

// Shared by the threads that read one document. Once a charge passes the limit the budget stays exhausted.
class ReadingBudget {
 public:
  explicit ReadingBudget(uint64_t limit_bytes = kDefaultReadingBudgetBytes) : limit_(limit_bytes) {}
  ReadingBudget(const ReadingBudget&) = delete;
  ReadingBudget& operator=(const ReadingBudget&) = delete;

  // False when the bytes charged so far, these included, exceed the limit.
  [[nodiscard]] bool charge(uint64_t bytes) {
    const uint64_t before = used_.fetch_add(bytes, std::memory_order_relaxed);
    if (bytes <= limit_ && before <= limit_ - bytes) return true;
    exhausted_.store(true, std::memory_order_relaxed);
    return false;
  }
  [[nodiscard]] bool exhausted() const { return exhausted_.load(std::memory_order_relaxed); }
  [[nodiscard]] uint64_t limit() const { return limit_; }

 private:
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
  std::atomic<bool> exhausted_{false};
};

}  // namespace quorvel::pdf_ocr
