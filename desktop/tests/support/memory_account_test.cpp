// Tests of the memory account a thread carries: what its allocations are held to, here and on helper threads.
#include "support/memory_account.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "support/thread_jobs.h"

namespace quorvel::memory_account {
namespace {

constexpr uint64_t kLimit = uint64_t{8} << 20;

// A block the compiler cannot leave out, touched so that it is really there.
std::unique_ptr<char[]> block_of(size_t bytes) {
  std::unique_ptr<char[]> block(new char[bytes]);
  block[0] = 1;
  block[bytes - 1] = 1;
  return block;
}

TEST(MemoryAccount, AllocationsPastTheLimitAreRefusedOnlyOnTheCarryingThread) {
  Account account(kLimit);
  {
    const Carrying carrying(&account);
    std::unique_ptr<char[]> within = block_of(size_t{4} << 20);
    EXPECT_THROW(block_of(size_t{6} << 20), std::bad_alloc);
    EXPECT_TRUE(account.exhausted());
    // Small blocks still come while the refused one's room is free: a reading that unwinds can report.
    const std::string report(1000, 'x');
    EXPECT_EQ(report.size(), 1000u);
  }
  // Past the scope nothing is counted.
  EXPECT_NO_THROW(block_of(size_t{16} << 20));
}

TEST(MemoryAccount, FreedBlocksGiveTheirRoomBack) {
  Account account(kLimit);
  const Carrying carrying(&account);
  // Ten times the limit in all, never more than a third of it at once; small blocks and large ones alike.
  for (int round = 0; round < 10; ++round) {
    std::vector<std::unique_ptr<char[]>> held;
    for (int i = 0; i < 100; ++i) held.push_back(block_of(size_t{16} << 10));
    held.push_back(block_of(size_t{1} << 20));
  }
  EXPECT_FALSE(account.exhausted());
}

TEST(MemoryAccount, BlocksFreedAwayFromTheirAccountLeaveNoDebt) {
  Account account(kLimit);
  std::unique_ptr<char[]> from_before = block_of(size_t{6} << 20);
  std::unique_ptr<char[]> kept;
  {
    const Carrying carrying(&account);
    from_before.reset();  // allocated before the account was carried
    kept = block_of(size_t{6} << 20);
    EXPECT_FALSE(account.exhausted());
  }
  // Allocated under the account, freed on another thread that carries none.
  std::thread([&kept] { kept.reset(); }).join();
  EXPECT_FALSE(account.exhausted());
}

TEST(MemoryAccount, HelpersCarryTheAccountOfTheThreadThatMadeThem) {
  Account account(kLimit);
  const Carrying carrying(&account);
  std::vector<Account*> seen(64, nullptr);
  std::vector<char> refused(64, 0);
  // Each job on whichever thread takes it; the last one asks for twice the limit.
  threads::run_on_threads(
      64,
      [&](size_t index) {
        seen[index] = carried();
        try {
          if (index == 63) block_of(size_t{16} << 20);
        } catch (const std::bad_alloc&) {
          refused[index] = 1;
        }
      },
      4);
  for (Account* each : seen) EXPECT_EQ(each, &account);
  EXPECT_TRUE(refused[63]);
  EXPECT_TRUE(account.exhausted());
}

}  // namespace
}  // namespace quorvel::memory_account
