// The memory one document may take while its text layer is read: all that its reading threads hold, and the
// decoded content and spans it keeps.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "support/memory_account.h"

namespace quorvel::pdf_ocr {

// A real statement of a thousand pages takes a few dozen megabytes; a small file whose streams inflate to
// gigabytes, or whose one large stream is drawn by every page, passes this long before the machine runs out.
inline constexpr uint64_t kDefaultReadingBudgetBytes = uint64_t{1} << 30;

// Shared by the threads that read one document. Two measures are held to the limit: what those threads hold on
// the heap while they carry memory() (every allocation, the PDF library's included), and the explicit charges
// for what the reading keeps, made before it is built where it can be. Once either passes the limit the budget
// stays exhausted.
class ReadingBudget {
 public:
  explicit ReadingBudget(uint64_t limit_bytes = kDefaultReadingBudgetBytes)
      : limit_(limit_bytes), memory_(limit_bytes) {}
  ReadingBudget(const ReadingBudget&) = delete;
  ReadingBudget& operator=(const ReadingBudget&) = delete;

  // False when the bytes charged so far, these included, exceed the limit.
  [[nodiscard]] bool charge(uint64_t bytes) {
    const uint64_t before = used_.fetch_add(bytes, std::memory_order_relaxed);
    if (bytes <= limit_ && before <= limit_ - bytes) return true;
    exhausted_.store(true, std::memory_order_relaxed);
    return false;
  }
  [[nodiscard]] bool exhausted() const { return exhausted_.load(std::memory_order_relaxed) || memory_.exhausted(); }
  [[nodiscard]] uint64_t limit() const { return limit_; }
  // Carried by every thread while it reads the document: an allocation that would take it past the limit is
  // refused with std::bad_alloc, which the reading turns into the budget's error.
  [[nodiscard]] memory_account::Account& memory() { return memory_; }

 private:
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
  std::atomic<bool> exhausted_{false};
  memory_account::Account memory_;
};

}  // namespace quorvel::pdf_ocr
