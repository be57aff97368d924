// The heap memory that the threads of one piece of work hold, counted as they allocate, against a bound.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quorvel::memory_account {

// Bytes held by the allocations made on the threads that carry the account (Carrying), less what those threads
// freed. memory_account.cpp replaces the global operator new and delete of every program that links it, so
// qpdf's allocations and the standard library's are counted too.
class Account {
 public:
  explicit Account(uint64_t limit_bytes)
      : limit_(static_cast<int64_t>(limit_bytes < kMostLimit ? limit_bytes : kMostLimit)) {}
  Account(const Account&) = delete;
  Account& operator=(const Account&) = delete;

  // True once an allocation took the held bytes past the limit: the work is to end with its bound's error.
  [[nodiscard]] bool exhausted() const { return exhausted_.load(std::memory_order_relaxed); }
  // Adds (or, negative, takes off) bytes held; false when the held bytes then pass `most`, which also leaves the
  // account exhausted once they pass the limit.
  [[nodiscard]] bool add(int64_t bytes, int64_t most) {
    const int64_t held = held_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (held <= limit_) return true;
    exhausted_.store(true, std::memory_order_relaxed);
    return held <= most;
  }
  [[nodiscard]] int64_t limit() const { return limit_; }

 private:
  static constexpr uint64_t kMostLimit = uint64_t{1} << 60;
  const int64_t limit_;
  // Signed: a block allocated before the account was carried may be freed under it.
  std::atomic<int64_t> held_{0};
  std::atomic<bool> exhausted_{false};
};

// While it lives, what the calling thread allocates and frees counts to `account` (to none when null), in place
// of the account it carried before. Made and destroyed on one thread, innermost first; the account outlives it.
class Carrying {
 public:
  explicit Carrying(Account* account);
  ~Carrying();
  Carrying(const Carrying&) = delete;
  Carrying& operator=(const Carrying&) = delete;

 private:
  Account* outer_;
};

// The account the calling thread carries; null when none. Threads started to help with a piece of work carry
// the account of the thread that started them (support/thread_jobs.h).
[[nodiscard]] Account* carried() noexcept;

}  // namespace quorvel::memory_account
