// Storage that a long document's pages take on several threads and give back page by page, in about the order
// they were taken. The general heap keeps memory freed by a thread other than the one that took it in that
// thread's arena, where later work cannot reuse it; these blocks are carved from chunks mapped for them instead,
// and a chunk goes back to the system as soon as its last block goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel::page_memory {

struct Chunk;

// `size` bytes, aligned for any type, that stay where they are until the block goes. Move-only.
class Block {
 public:
  Block() = default;
  explicit Block(size_t size);
  Block(Block&& other) noexcept;
  Block& operator=(Block&& other) noexcept;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block();

  [[nodiscard]] std::byte* data() const { return data_; }
  [[nodiscard]] size_t size() const { return size_; }

 private:
  void release() noexcept;

  std::byte* data_ = nullptr;
  size_t size_ = 0;
  Chunk* chunk_ = nullptr;
};

// The bytes mapped for blocks at this moment, in every thread: blocks live, a thread's chunk still being carved
// from, and what their mappings round up to.
[[nodiscard]] uint64_t mapped_bytes();

// The chunk size blocks are carved from; a larger block gets a mapping of its own.
inline constexpr size_t kChunkBytes = size_t{256} * 1024;

// From this size on, an array of ArrayAllocator gets a mapping of its own.
inline constexpr size_t kMappedArrayBytes = size_t{1} << 20;

// Room for an array of `size` bytes and its release (the same size); mapped of its own from kMappedArrayBytes on.
[[nodiscard]] void* allocate_array(size_t size);
void free_array(void* array, size_t size) noexcept;
// Hands the front of an array of `size` bytes back to the system, where it lies in whole pages of a mapping of
// its own, as it is read: no byte before `to` is looked at again, and an earlier call went as far as `from`.
// Does nothing for a smaller array.
void give_back_array_part(void* array, size_t size, size_t from, size_t to) noexcept;

// Asks the system for the memory under [at, at + size) of an allocation, in whole pages, before it is first written:
// given a stretch at once, it comes faster than page by page as each page is first written. What the memory holds
// does not change. Does nothing where the system cannot do it.
void prepare_for_writing(void* at, size_t size) noexcept;

// For a long array read once from front to back, whose front can go back to the system as it is read.
template <class T>
struct ArrayAllocator {
  using value_type = T;
  ArrayAllocator() = default;
  template <class U>
  explicit ArrayAllocator(const ArrayAllocator<U>& /*other*/) noexcept {}
  [[nodiscard]] T* allocate(size_t count) { return static_cast<T*>(allocate_array(count * sizeof(T))); }
  void deallocate(T* array, size_t count) noexcept { free_array(array, count * sizeof(T)); }
  template <class U>
  bool operator==(const ArrayAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

}  // namespace quorvel::page_memory
