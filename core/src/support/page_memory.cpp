// Blocks carved from chunks of their own: each thread carves from its own chunk, a chunk counts the blocks it
// holds (and the thread still carving from it), and the last to go unmaps it.
#include "support/page_memory.h"

#include <atomic>
#include <cstddef>
#include <new>
#include <utility>

#if defined(__unix__) && !defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#define QUORVEL_PAGE_MEMORY_MAPPED 1
#endif

#if defined(__SANITIZE_ADDRESS__)
#define QUORVEL_PAGE_MEMORY_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORVEL_PAGE_MEMORY_ASAN 1
#endif
#endif

#ifdef QUORVEL_PAGE_MEMORY_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace quorvel::page_memory {

struct Chunk {
  std::atomic<size_t> users{1};
  size_t mapped = 0;  // the whole mapping, this header included
};

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t round_up(size_t n, size_t to) { return (n + to - 1) / to * to; }
constexpr size_t kHeader = round_up(sizeof(Chunk), kAlign);
constexpr size_t kSystemPage = 4096;
#ifdef QUORVEL_PAGE_MEMORY_ASAN
// Bytes left unaddressable after each block, so that running off its end is caught as on the general heap.
constexpr size_t kGap = 32;
void poison(const void* at, size_t size) { ASAN_POISON_MEMORY_REGION(at, size); }
void unpoison(const void* at, size_t size) { ASAN_UNPOISON_MEMORY_REGION(at, size); }
#else
constexpr size_t kGap = 0;
void poison(const void*, size_t) {}
void unpoison(const void*, size_t) {}
#endif

std::atomic<uint64_t> g_mapped{0};

Chunk* map_chunk(size_t size) {
#ifdef QUORVEL_PAGE_MEMORY_MAPPED
  void* at = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
#else
  void* at = ::operator new(size, std::align_val_t{kAlign});
#endif
  Chunk* chunk = new (at) Chunk;
  chunk->mapped = size;
  g_mapped.fetch_add(size, std::memory_order_relaxed);
  poison(static_cast<std::byte*>(at) + kHeader, size - kHeader);
  return chunk;
}

void drop(Chunk* chunk) noexcept {
  if (chunk->users.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  const size_t size = chunk->mapped;
  chunk->~Chunk();
  unpoison(chunk, size);  // the addresses may serve the general heap next
#ifdef QUORVEL_PAGE_MEMORY_MAPPED
  munmap(chunk, size);
#else
  ::operator delete(static_cast<void*>(chunk), std::align_val_t{kAlign});
#endif
  g_mapped.fetch_sub(size, std::memory_order_relaxed);
}

// The chunk this thread carves small blocks from; it lets go of it when the thread ends.
struct Carver {
  Chunk* chunk = nullptr;
  size_t used = 0;
  Carver() = default;
  Carver(const Carver&) = delete;
  Carver& operator=(const Carver&) = delete;
  ~Carver() {
    if (chunk != nullptr) drop(chunk);
  }
};

thread_local Carver carver;

}  // namespace

Block::Block(size_t size) : size_(size) {
  if (size == 0) return;
  const size_t room = round_up(size + kGap, kAlign);
  if (room > kChunkBytes / 4) {
    chunk_ = map_chunk(round_up(kHeader + room, kSystemPage));
    data_ = reinterpret_cast<std::byte*>(chunk_) + kHeader;
  } else {
    if (carver.chunk == nullptr || carver.used + room > kChunkBytes) {
      Chunk* fresh = map_chunk(kChunkBytes);
      if (carver.chunk != nullptr) drop(carver.chunk);
      carver.chunk = fresh;
      carver.used = kHeader;
    }
    chunk_ = carver.chunk;
    chunk_->users.fetch_add(1, std::memory_order_relaxed);
    data_ = reinterpret_cast<std::byte*>(chunk_) + carver.used;
    carver.used += room;
  }
  unpoison(data_, size);
}

Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      chunk_(std::exchange(other.chunk_, nullptr)) {}

Block& Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    chunk_ = std::exchange(other.chunk_, nullptr);
  }
  return *this;
}

Block::~Block() { release(); }

void Block::release() noexcept {
  if (chunk_ == nullptr) return;
  poison(data_, size_);
  drop(chunk_);
  data_ = nullptr;
  size_ = 0;
  chunk_ = nullptr;
}

uint64_t mapped_bytes() { return g_mapped.load(std::memory_order_relaxed); }

namespace {

size_t mapped_size(size_t size) { return round_up(size, kSystemPage); }

}  // namespace

void* allocate_array(size_t size) {
  static_assert(kMappedArrayBytes % kSystemPage == 0);
  if (size < kMappedArrayBytes) return ::operator new(size);
#ifdef QUORVEL_PAGE_MEMORY_MAPPED
  // Asked for at once: such an array is filled whole as soon as it is made, and faults page by page cost more.
  void* at =
      mmap(nullptr, mapped_size(size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (at == MAP_FAILED) throw std::bad_alloc();
  poison(static_cast<std::byte*>(at) + size, mapped_size(size) - size);
#else
  void* at = ::operator new(size);
#endif
  g_mapped.fetch_add(mapped_size(size), std::memory_order_relaxed);
  return at;
}

void free_array(void* array, size_t size) noexcept {
  if (size < kMappedArrayBytes) {
    ::operator delete(array);
    return;
  }
#ifdef QUORVEL_PAGE_MEMORY_MAPPED
  unpoison(array, mapped_size(size));
  munmap(array, mapped_size(size));
#else
  ::operator delete(array);
#endif
  g_mapped.fetch_sub(mapped_size(size), std::memory_order_relaxed);
}

void prepare_for_writing(void* at, size_t size) noexcept {
#if defined(QUORVEL_PAGE_MEMORY_MAPPED) && defined(MADV_POPULATE_WRITE)
  const uintptr_t first = (reinterpret_cast<uintptr_t>(at) + kSystemPage - 1) / kSystemPage * kSystemPage;
  const uintptr_t end = (reinterpret_cast<uintptr_t>(at) + size) / kSystemPage * kSystemPage;
  if (first < end) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)at;
  (void)size;
#endif
}

void give_back_array_part(void* array, size_t size, size_t from, size_t to) noexcept {
#ifdef QUORVEL_PAGE_MEMORY_MAPPED
  if (size < kMappedArrayBytes || to > size || from >= to) return;
  // Whole pages only: the bytes from `to` on are still read. The page `from` falls in was not whole before.
  const size_t first = from / kSystemPage * kSystemPage;
  const size_t end = to / kSystemPage * kSystemPage;
  if (first >= end) return;
  std::byte* const base = static_cast<std::byte*>(array);
  madvise(base + first, end - first, MADV_DONTNEED);
  poison(base + first, end - first);  // reading them again is a fault the sanitizer reports
#else
  (void)array;
  (void)size;
  (void)from;
  (void)to;
#endif
}

}  // namespace quorvel::page_memory
