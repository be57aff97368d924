// A request to end a long read early, carried by the thread that reads.
#include "support/stop_request.h"

namespace quorvel::stop_request {
namespace {

thread_local const std::atomic<bool>* innermost = nullptr;

}  // namespace

Scope::Scope(const std::atomic<bool>& flag) : Scope(&flag) {}

Scope::Scope(const std::atomic<bool>* flag) : outer_(innermost) { innermost = flag; }

Scope::~Scope() { innermost = outer_; }

bool requested() noexcept { return innermost != nullptr && innermost->load(std::memory_order_relaxed); }

const std::atomic<bool>* current_flag() noexcept { return innermost; }

int raised() noexcept { return requested() ? 1 : 0; }

}  // namespace quorvel::stop_request
