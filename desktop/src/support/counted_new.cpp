// The global operator new and delete, replaced so that a thread's allocations count to the account it carries
// (support/memory_account.h): the reading of a document is bounded in all the memory it takes, qpdf's and the
// standard library's included. Linked into each executable, never into the library, so that it is the one
// replacement of the program. Blocks come from malloc, so AddressSanitizer still watches every one of them.
#include <cstdlib>
#include <new>

#include "support/memory_account.h"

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
