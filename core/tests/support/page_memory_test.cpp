#include "support/page_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel::page_memory {
namespace {

// Blocks taken on a thread of their own, which lets go of its chunk when it ends, as a page worker does.
std::vector<Block> taken_on_a_thread(const std::vector<size_t>& sizes) {
  std::vector<Block> blocks;
  std::thread taker([&] {
    for (const size_t size : sizes) blocks.emplace_back(size);
  });
  taker.join();
  return blocks;
}

TEST(PageMemoryTest, BlocksAreAlignedWritableAndApart) {
  const std::vector<size_t> sizes = {1,    15,   16,   17,   100,  4096, kChunkBytes / 4 - 64, kChunkBytes / 4 + 1,
                                     1 << 20, 3,  7000, 48,   kChunkBytes / 2};
  std::vector<Block> blocks;
  for (const size_t size : sizes) blocks.emplace_back(size);
  for (size_t i = 0; i < blocks.size(); ++i) {
    ASSERT_NE(blocks[i].data(), nullptr) << sizes[i];
    EXPECT_EQ(blocks[i].size(), sizes[i]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i].data()) % alignof(std::max_align_t), 0u) << sizes[i];
    std::memset(blocks[i].data(), static_cast<int>(i + 1), blocks[i].size());
  }
  // Each block still holds what was written to it: none overlaps another.
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::byte* data = blocks[i].data();
    for (size_t at : {size_t{0}, blocks[i].size() / 2, blocks[i].size() - 1}) {
      EXPECT_EQ(data[at], static_cast<std::byte>(i + 1)) << sizes[i] << " at " << at;
    }
  }
}

TEST(PageMemoryTest, AnEmptyBlockHoldsNothing) {
  const uint64_t before = mapped_bytes();
  Block empty(0);
  EXPECT_EQ(empty.data(), nullptr);
  EXPECT_EQ(empty.size(), 0u);
  EXPECT_EQ(Block().data(), nullptr);
  EXPECT_EQ(mapped_bytes(), before);
}

TEST(PageMemoryTest, MovingHandsTheBlockOnAndAssigningLetsTheOldOneGo) {
  std::vector<Block> blocks = taken_on_a_thread({kChunkBytes / 2, kChunkBytes / 2});
  const std::byte* first = blocks[0].data();
  Block moved(std::move(blocks[0]));
  EXPECT_EQ(moved.data(), first);
  EXPECT_EQ(blocks[0].data(), nullptr);  // NOLINT(bugprone-use-after-move): a moved-from block is empty
  EXPECT_EQ(blocks[0].size(), 0u);
  // Large blocks have mappings of their own: assigning over one unmaps it at once.
  const uint64_t with_both = mapped_bytes();
  moved = std::move(blocks[1]);
  EXPECT_LT(mapped_bytes(), with_both);
  moved = Block();
  blocks.clear();
}

// What the layout relies on: pages laid out on worker threads and let go of in page order on another thread give
// their memory back as they go, not only when the last of them goes.
TEST(PageMemoryTest, MemoryGoesBackAsBlocksTakenElsewhereGo) {
  const uint64_t before = mapped_bytes();
  constexpr size_t kPageBlock = 14000;  // about what a statement page's lines, cells and texts take
  constexpr size_t kPages = 400;        // over twenty chunks
  std::vector<Block> pages = taken_on_a_thread(std::vector<size_t>(kPages, kPageBlock));
  const uint64_t held = mapped_bytes() - before;
  EXPECT_GE(held, kPages * kPageBlock);
  EXPECT_LE(held, kPages * kPageBlock + 2 * kChunkBytes);

  // Half the pages gone, in order: about half the memory is back while the other half is still in use.
  for (size_t page = 0; page < kPages / 2; ++page) pages[page] = Block();
  const uint64_t half = mapped_bytes() - before;
  EXPECT_LE(half, held / 2 + kChunkBytes);
  EXPECT_GE(half, held / 2 - kChunkBytes);

  pages.clear();
  EXPECT_EQ(mapped_bytes(), before);
}

// Blocks taken on several threads at once, freed on others in any order: every chunk goes back in the end.
TEST(PageMemoryTest, ThreadsTakingAndFreeingAtOnceLoseNothing) {
  const uint64_t before = mapped_bytes();
  constexpr size_t kThreads = 4;
  std::vector<std::vector<Block>> taken(kThreads);
  std::vector<std::thread> takers;
  for (size_t t = 0; t < kThreads; ++t) {
    takers.emplace_back([&taken, t] {
      for (size_t i = 0; i < 300; ++i) {
        taken[t].emplace_back(100 + (i * 37 + t * 11) % 9000);
        std::memset(taken[t].back().data(), static_cast<int>(t), taken[t].back().size());
      }
    });
  }
  for (std::thread& taker : takers) taker.join();
  // Freed from the end of one list and the start of another, on threads other than those that took them.
  std::vector<std::thread> freers;
  for (size_t t = 0; t < kThreads; ++t) {
    freers.emplace_back([&taken, t] {
      std::vector<Block>& blocks = taken[t];
      for (const Block& block : blocks) EXPECT_EQ(static_cast<size_t>(block.data()[0]), t);
      if (t % 2 == 0) {
        while (!blocks.empty()) blocks.pop_back();
      } else {
        for (Block& block : blocks) block = Block();
      }
    });
  }
  for (std::thread& freer : freers) freer.join();
  EXPECT_EQ(mapped_bytes(), before);
}

// Which of the system pages of [at, at + size) are resident.
std::vector<bool> resident_pages(const std::byte* at, size_t size) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> flags((size + page - 1) / page);
  EXPECT_EQ(mincore(const_cast<std::byte*>(at), size, flags.data()), 0);
  std::vector<bool> resident;
  for (const unsigned char flag : flags) resident.push_back((flag & 1) != 0);
  return resident;
}

// What a long statement's list of lines relies on: as it is read, the part read leaves memory, in whole pages,
// and the rest is untouched.
TEST(PageMemoryTest, AnArrayReadFromTheFrontGivesTheReadPagesBack) {
  const uint64_t before = mapped_bytes();
  constexpr size_t kSize = 4 * kMappedArrayBytes + 100;
  auto* const array = static_cast<std::byte*>(allocate_array(kSize));
  EXPECT_EQ(mapped_bytes() - before, (kSize + 4095) / 4096 * 4096);
  std::memset(array, 7, kSize);
  ASSERT_EQ(resident_pages(array, kSize), std::vector<bool>((kSize + 4095) / 4096, true));

  // Read as far as the middle of a page, then further: each call gives back the whole pages before its end, the
  // page it ends in included only once it is read to its end.
  give_back_array_part(array, kSize, 0, 10000);
  give_back_array_part(array, kSize, 10000, 3 * 4096 + 1);
  const std::vector<bool> resident = resident_pages(array, kSize);
  for (size_t page = 0; page < resident.size(); ++page) EXPECT_EQ(resident[page], page >= 3) << page;
  for (size_t at : {3 * size_t{4096}, kSize / 2, kSize - 1}) EXPECT_EQ(array[at], std::byte{7}) << at;

  // Nothing is given back out of range, nor of an array too small to have a mapping of its own.
  give_back_array_part(array, kSize, 3 * 4096, kSize + 1);
  give_back_array_part(array, kSize, 5 * 4096, 5 * 4096);
  EXPECT_EQ(resident_pages(array, kSize)[3], true);
  auto* const small = static_cast<std::byte*>(allocate_array(3 * 4096));
  std::memset(small, 1, 3 * 4096);
  give_back_array_part(small, 3 * 4096, 0, 3 * 4096);
  EXPECT_EQ(small[0], std::byte{1});
  free_array(small, 3 * 4096);

  free_array(array, kSize);
  EXPECT_EQ(mapped_bytes(), before);
}

// Memory asked for ahead of its first writes is there, and what it held is unchanged.
TEST(PageMemoryTest, MemoryPreparedForWritingKeepsWhatItHolds) {
  constexpr size_t kSize = 2 * kMappedArrayBytes;
  // Fresh from the system, as a long statement's reserved rows are: no page there until first written.
  void* const mapped = mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mapped, MAP_FAILED);
  auto* const array = static_cast<std::byte*>(mapped);
  EXPECT_EQ(resident_pages(array, kSize), std::vector<bool>(kSize / 4096, false));
  std::memset(array + 5000, 9, 3000);  // across the second and third pages
  prepare_for_writing(array + 100, kSize - 200);  // whole pages only: the first and the last are not asked for
  const std::vector<bool> resident = resident_pages(array, kSize);
  for (size_t page = 1; page + 1 < resident.size(); ++page) EXPECT_TRUE(resident[page]) << page;
  for (size_t at = 0; at < kSize; at += 997) {
    EXPECT_EQ(array[at], at >= 5000 && at < 8000 ? std::byte{9} : std::byte{0}) << at;
  }
  munmap(mapped, kSize);

  std::vector<std::string> small(3, "kept");  // on the general heap, among other blocks
  prepare_for_writing(small.data(), small.size() * sizeof(std::string));
  EXPECT_EQ(small, std::vector<std::string>(3, "kept"));
}

}  // namespace
}  // namespace quorvel::page_memory
