// A request to end a long read early, looked at between pages by the routes that read a PDF page by page.
#pragma once

#include <atomic>
#include <string>

namespace quorvel::stop_request {

// While a scope lives, reads on the thread that made it end early once `flag` is raised. The flag is carried
// by the thread rather than through every route's signature, since the routes are reached through tables of
// plain functions (and a loadable module) that a stop request would otherwise have to cross one by one. Scopes
// nest; the innermost one counts. Made and destroyed on the same thread.
class Scope {
 public:
  explicit Scope(const std::atomic<bool>& flag);
  // The same with the flag current_flag() gave another thread; null: nothing stops this thread's reads.
  explicit Scope(const std::atomic<bool>* flag);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

 private:
  const std::atomic<bool>* outer_;
};

// True when the flag of this thread's innermost scope is raised; false without a scope.
[[nodiscard]] bool requested() noexcept;

// The flag of this thread's innermost scope, null without one: for the helper threads of a read, which make a
// scope of their own with it so that the read's stop request reaches them too.
[[nodiscard]] const std::atomic<bool>* current_flag() noexcept;

// requested() as 1 or 0, for the Poppler/Tesseract module, which is handed this function and calls it on the
// thread that called the module (that thread's scope is the one that counts).
[[nodiscard]] int raised() noexcept;

// Why a read that ended early failed: "the read was stopped". A caller that asked for the stop looks at
// requested() rather than at this text.
inline constexpr const char* kStopped = "the read was stopped";

}  // namespace quorvel::stop_request
