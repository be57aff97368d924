// A request to end a long read early, carried by the thread that reads.
#include "support/stop_request.h"

namespace quorvel::stop_request {
namespace {

thread_local const std::atomic<bool>* current_flag = nullptr;

}  // namespace

Scope::Scope(const std::atomic<bool>& flag) : outer_(current_flag) { current_flag = &flag; }

Scope::~Scope() { current_flag = outer_; }

bool requested() noexcept { return current_flag != nullptr && current_flag->load(); }

int raised() noexcept { return requested() ? 1 : 0; }

}  // namespace quorvel::stop_request
