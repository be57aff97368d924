// The account each thread carries, and the counting of its allocations in batches.
#include "support/memory_account.h"

#include <malloc.h>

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

bool count_allocation(void* block) noexcept {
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

void count_release(void* block) noexcept {
  Carrier& on = carrier;
  if (on.account == nullptr || block == nullptr) return;
  on.unsettled -= static_cast<int64_t>(malloc_usable_size(block));
  if (on.unsettled > -kBatchBytes) return;
  static_cast<void>(on.account->add(std::exchange(on.unsettled, 0), INT64_MAX));
}

}  // namespace quorvel::memory_account
