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

}  // namespace quorvel::page_memory
