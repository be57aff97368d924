// Independent engine jobs on worker threads, handed out one index at a time, and the threads one parse shares.
#include "support/thread_jobs.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <utility>

#include "support/memory_account.h"

namespace quorvel::threads {

// Runs of one piece of work handed to threads: how many wait for a thread, how many are running, the first
// exception one of them let out. Guarded by the pool's lock, or by its own when the runs have threads of their own.
struct Helpers::Runs {
  const std::function<void()>* work = nullptr;
  // Work done for a reading counts to the reading's memory, whichever thread does it.
  memory_account::Account* account = nullptr;
  size_t queued = 0;
  size_t running = 0;
  std::exception_ptr failure;
  std::mutex own_lock;  // for runs on threads of their own

  // Runs the work once; what it threw, for the caller to record under the lock that guards `failure`.
  std::exception_ptr run_once() const noexcept {
    const memory_account::Carrying carrying(account);
    try {
      (*work)();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  }
};

struct ParseThreads::Pool {
  using Runs = Helpers::Runs;

  explicit Pool(unsigned most_threads) : most(most_threads) {}

  ~Pool() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (std::thread& thread : threads) thread.join();
  }

  // Starts threads until there are `wanted` (at most `most`); how many there are. A thread that cannot start
  // leaves the pool smaller.
  unsigned reserve(unsigned wanted) {
    const std::lock_guard<std::mutex> lock(mutex);
    while (threads.size() < std::min(wanted, most)) {
      try {
        threads.emplace_back([this] { serve(); });
      } catch (const std::exception&) {
        break;  // no thread, or no memory for one
      }
    }
    return static_cast<unsigned>(std::min<size_t>(wanted, threads.size()));
  }

  // Queues up to `count` runs; how many were queued (fewer only when memory ran out).
  unsigned post(Runs& runs, unsigned count) {
    unsigned posted = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      try {
        for (; posted < count; ++posted) {
          queue.push_back(&runs);
          ++runs.queued;
        }
      } catch (const std::bad_alloc&) {
        // The runs queued so far are the helpers; the caller does the rest of the work.
      }
    }
    wake.notify_all();
    return posted;
  }

  // Takes back the runs no thread has started and waits for the others to end; how many were taken back.
  size_t finish(Runs& runs) {
    std::unique_lock<std::mutex> lock(mutex);
    const size_t before = queue.size();
    queue.erase(std::remove(queue.begin(), queue.end(), &runs), queue.end());
    const size_t taken_back = before - queue.size();
    runs.queued -= taken_back;
    ended.wait(lock, [&] { return runs.running == 0; });
    return taken_back;
  }

  void serve() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !queue.empty(); });
      if (queue.empty()) return;
      Runs& runs = *queue.front();
      queue.pop_front();
      --runs.queued;
      ++runs.running;
      lock.unlock();
      std::exception_ptr failure = runs.run_once();
      lock.lock();
      if (failure && !runs.failure) runs.failure = std::move(failure);
      --runs.running;
      ended.notify_all();
    }
  }

  const unsigned most;
  std::mutex mutex;
  std::condition_variable wake;   // runs queued, or the pool stopping
  std::condition_variable ended;  // a run ended
  std::deque<Runs*> queue;
  std::vector<std::thread> threads;
  bool stopping = false;
};

namespace {

// Past a few threads the jobs (a page each) are too small for more to pay for their start.
constexpr unsigned kMaxHelpers = 5;
// A thread takes tens of microseconds to start; below this many jobs they are done sooner on one thread.
constexpr size_t kJobsPerHelper = 8;
// As many as the most any step of a parse asks for (the reader's page workers).
constexpr unsigned kMaxParseThreads = 6;

// The pool of the ParseThreads innermost on this thread; null on every other thread.
thread_local ParseThreads::Pool* this_threads_pool = nullptr;

}  // namespace

ParseThreads::ParseThreads() : pool_(std::make_unique<Pool>(spare_cores(kMaxParseThreads))), outer_(this_threads_pool) {
  this_threads_pool = pool_.get();
}

ParseThreads::~ParseThreads() { this_threads_pool = outer_; }

Helpers::Helpers(unsigned count, std::function<void()> work)
    : work_(std::move(work)), pool_(this_threads_pool), runs_(std::make_unique<Runs>()) {
  runs_->work = &work_;
  runs_->account = memory_account::carried();
  if (count == 0) return;
  if (pool_ != nullptr) {
    count_ = pool_->post(*runs_, pool_->reserve(count));
    return;
  }
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    try {
      threads_.emplace_back([runs = runs_.get()] {
        std::exception_ptr failure = runs->run_once();
        const std::lock_guard<std::mutex> lock(runs->own_lock);
        if (failure && !runs->failure) runs->failure = std::move(failure);
      });
    } catch (const std::exception&) {
      // No thread, or no memory for one: fewer threads, or none, and the calling thread does the work itself.
      break;
    }
  }
  count_ = static_cast<unsigned>(threads_.size());
}

Helpers::~Helpers() {
  try {
    join();
  } catch (...) {
    // Thrown again only to a caller of join(); the runs have all ended.
  }
}

void Helpers::join() {
  if (pool_ != nullptr && count_ > 0) {
    const size_t taken_back = pool_->finish(*runs_);
    count_ = 0;
    for (size_t run = 0; run < taken_back; ++run) {
      if (std::exception_ptr failure = runs_->run_once(); failure && !runs_->failure) runs_->failure = failure;
    }
  }
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
  count_ = 0;
  if (std::exception_ptr failure = std::exchange(runs_->failure, nullptr)) std::rethrow_exception(failure);
}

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
  {
    Helpers helpers(static_cast<unsigned>(wanted), work);
    work();
    helpers.join();  // `work` lets nothing out
  }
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
