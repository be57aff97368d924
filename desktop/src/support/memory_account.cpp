// The account each thread carries, and the global operator new and delete, replaced so that a thread's
// allocations count to it in batches. In the same file as the thread's account so that the counting, on every
// allocation, is inlined; whatever links Carrying links the replacement with it, the one of the program. Blocks
// come from malloc, so AddressSanitizer still watches every one of them.
#include "support/memory_account.h"

#include <malloc.h>

#include <cstdlib>
#include <new>
#include <utility>

namespace quorvel::memory_account {
namespace {

// A thread settles with its account once it has allocated or freed this much since it last did: the account is
// shared by every thread that reads a document, and one atomic add per allocation would have them contend. The
// bound is passed by at most this much per thread before it is seen.
constexpr int64_t kBatchBytes = int64_t{256} << 10;

// Past the limit, a small block is still given while the held bytes stay within this margin: the code that
// unwinds from a refused block, reports the bound's error and releases the document allocates a little too, and
// a destructor that cannot allocate ends the program. A structure that grows by small blocks alone is refused at
// the margin.
constexpr int64_t kSmallBlockMarginBytes = int64_t{64} << 20;

struct Carrier {
  Account* account;
  int64_t unsettled;  // allocated less freed since the last settling
};

// Plain data, so that operator new reaches it without a thread-local wrapper call, whatever the thread.
thread_local Carrier carrier __attribute__((tls_model("initial-exec"))) = {nullptr, 0};

void settle(Carrier& on) {
  if (on.account == nullptr || on.unsettled == 0) return;
  // Settled bytes were allocated already: only the limit is noted, nothing is refused.
  static_cast<void>(on.account->add(std::exchange(on.unsettled, 0), INT64_MAX));
}

// False when `block`, just allocated, would take the account past its bound: it is then to be freed and refused.
inline bool count_allocation(void* block) noexcept {
  Carrier& on = carrier;
  if (on.account == nullptr) return true;
  const auto bytes = static_cast<int64_t>(malloc_usable_size(block));
  on.unsettled += bytes;
  if (on.unsettled < kBatchBytes) return true;
  const int64_t most = on.account->limit() + (bytes < kBatchBytes ? kSmallBlockMarginBytes : 0);
  if (on.account->add(std::exchange(on.unsettled, 0), most)) return true;
  static_cast<void>(on.account->add(-bytes, INT64_MAX));
  return false;
}

// Before `block` is freed.
inline void count_release(void* block) noexcept {
  Carrier& on = carrier;
  if (on.account == nullptr || block == nullptr) return;
  on.unsettled -= static_cast<int64_t>(malloc_usable_size(block));
  if (on.unsettled > -kBatchBytes) return;
  static_cast<void>(on.account->add(std::exchange(on.unsettled, 0), INT64_MAX));
}

}  // namespace

Carrying::Carrying(Account* account) : outer_(carrier.account) {
  settle(carrier);
  carrier.account = account;
}

Carrying::~Carrying() {
  settle(carrier);
  carrier.account = outer_;
}

Account* carried() noexcept { return carrier.account; }

}  // namespace quorvel::memory_account

namespace {

using quorvel::memory_account::count_allocation;
using quorvel::memory_account::count_release;

// Null when the block is refused, by its account or by the system after the new-handler gave up.
void* allocated(std::size_t size, std::size_t alignment) noexcept {
  if (size == 0) size = 1;
  for (;;) {
    void* block = alignment <= alignof(std::max_align_t)
                      ? std::malloc(size)
                      : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (block != nullptr) {
      if (count_allocation(block)) return block;
      std::free(block);
      return nullptr;  // past the account's bound: no new-handler frees that
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) return nullptr;
    try {
      handler();
    } catch (...) {
      return nullptr;
    }
  }
}

void* allocated_or_thrown(std::size_t size, std::size_t alignment) {
  void* block = allocated(size, alignment);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void released(void* block) noexcept {
  if (block == nullptr) return;
  count_release(block);
  std::free(block);
}

constexpr std::size_t kPlain = alignof(std::max_align_t);

}  // namespace

void* operator new(std::size_t size) { return allocated_or_thrown(size, kPlain); }
void* operator new[](std::size_t size) { return allocated_or_thrown(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocated_or_thrown(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocated_or_thrown(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocated(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocated(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocated(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocated(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept { released(block); }
void operator delete[](void* block) noexcept { released(block); }
void operator delete(void* block, std::size_t) noexcept { released(block); }
void operator delete[](void* block, std::size_t) noexcept { released(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { released(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { released(block); }
void operator delete(void* block, std::align_val_t) noexcept { released(block); }
void operator delete[](void* block, std::align_val_t) noexcept { released(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { released(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { released(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { released(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { released(block); }
