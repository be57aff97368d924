// Runs the engine's independent jobs on a few worker threads, so a long statement uses more than one core.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/jobs.h"

namespace quorvel::threads {

// Runs job(0) ... job(count - 1) on the calling thread and up to `max_helpers` more threads, each index
// exactly once, and returns when all have finished. Few jobs run on the calling thread alone; a thread that
// cannot be started leaves its share to the others. An exception thrown by a job is thrown again here, after
// every thread has stopped. Under a ParseThreads of this thread the helpers are its threads.
void run_on_threads(size_t count, const jobs::Job& job, unsigned max_helpers);

// The processors this process may run on: its CPU affinity (as taskset or a container's CPU set leaves it), not
// the machine's count. At least 1.
[[nodiscard]] unsigned usable_cores();

// How many threads a pool of at most `max_helpers` starts beside the calling thread: one fewer than the usable
// cores, so none at all on a single one and the work stays on the calling thread. Every pool is sized here.
[[nodiscard]] unsigned spare_cores(unsigned max_helpers);

// run_on_threads with as many helpers as there are cores to spare, at most a few.
void run_on_spare_cores(size_t count, const jobs::Job& job);

// The threads of one parse, so that reading the document and the engine's steps share threads instead of
// starting their own at every step. While it lives, run_on_threads and Helpers on the thread that made it use
// its threads; on any other thread (a job's among them) they start their own, as without it. Threads start as
// the work first asks for them, never more than the spare cores (none on one processor, where all work stays on
// the calling thread); the destructor waits for them. Made and destroyed on the same thread, innermost first.
class ParseThreads {
 public:
  ParseThreads();
  ~ParseThreads();
  ParseThreads(const ParseThreads&) = delete;
  ParseThreads& operator=(const ParseThreads&) = delete;

  struct Pool;  // known only to thread_jobs.cpp

 private:
  std::unique_ptr<Pool> pool_;
  Pool* outer_ = nullptr;
};

// Long-running work beside the calling thread, such as workers draining a queue that this thread fills: `work`
// runs once on each of up to `count` helper threads (those of the ParseThreads of this thread, else started
// here). join() returns once every run has ended; a run that no thread took by then runs on the calling thread
// first, so work left for the helpers is never lost. An exception leaving `work` on a helper is thrown again by
// join(); the destructor joins and drops it. Each run carries the memory account of the thread that made the
// helpers (support/memory_account.h).
class Helpers {
 public:
  Helpers(unsigned count, std::function<void()> work);
  ~Helpers();
  Helpers(const Helpers&) = delete;
  Helpers& operator=(const Helpers&) = delete;

  // How many helper threads took the work; 0 when none could, and the calling thread must do it itself.
  [[nodiscard]] unsigned count() const { return count_; }
  void join();

  struct Runs;  // known only to thread_jobs.cpp

 private:
  std::function<void()> work_;
  unsigned count_ = 0;
  ParseThreads::Pool* pool_ = nullptr;
  std::unique_ptr<Runs> runs_;
  std::vector<std::thread> threads_;
};

}  // namespace quorvel::threads
