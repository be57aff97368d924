// Independent engine jobs on worker threads, handed out one index at a time.
#include "support/thread_jobs.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace quorvel::threads {
namespace {

// Past a few threads the jobs (a page each) are too small for more to pay for their start.
constexpr unsigned kMaxHelpers = 5;
// A thread takes tens of microseconds to start; below this many jobs they are done sooner on one thread.
constexpr size_t kJobsPerHelper = 8;

}  // namespace

void run_on_threads(size_t count, const jobs::Job& job, unsigned max_helpers) {
  const size_t wanted = std::min<size_t>(max_helpers, count / kJobsPerHelper);
  if (wanted == 0) {
    jobs::run_in_order(count, job);
    return;
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failure_mutex;
  const auto work = [&] {
    try {
      for (size_t index = next++; index < count && !failed; index = next++) job(index);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(failure_mutex);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };
  std::vector<std::thread> helpers;
  helpers.reserve(wanted);
  for (size_t i = 0; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the threads already started and this one share the jobs
    }
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  if (failure) std::rethrow_exception(failure);
}

unsigned usable_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  // A machine with more processors than a cpu_set_t holds: ask again with room for them.
  for (int processors = 2 * CPU_SETSIZE; errno == EINVAL && processors <= (1 << 20); processors *= 2) {
    cpu_set_t* const wide = CPU_ALLOC(processors);
    if (wide == nullptr) break;
    const size_t bytes = CPU_ALLOC_SIZE(processors);
    CPU_ZERO_S(bytes, wide);
    const int count = ::sched_getaffinity(0, bytes, wide) == 0 ? CPU_COUNT_S(bytes, wide) : 0;
    CPU_FREE(wide);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned spare_cores(unsigned max_helpers) { return std::min(max_helpers, usable_cores() - 1); }

void run_on_spare_cores(size_t count, const jobs::Job& job) { run_on_threads(count, job, spare_cores(kMaxHelpers)); }

}  // namespace quorvel::threads
