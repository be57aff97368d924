// Runs the engine's independent jobs on a few worker threads, so a long statement uses more than one core.
#pragma once

#include <cstddef>

#include "support/jobs.h"

namespace quorvel::threads {

// Runs job(0) ... job(count - 1) on the calling thread and up to `max_helpers` more threads, each index
// exactly once, and returns when all have finished. Few jobs run on the calling thread alone; a thread that
// cannot be started leaves its share to the others. An exception thrown by a job is thrown again here, after
// every thread has stopped.
void run_on_threads(size_t count, const jobs::Job& job, unsigned max_helpers);

// The processors this process may run on: its CPU affinity (as taskset or a container's CPU set leaves it), not
// the machine's count. At least 1.
[[nodiscard]] unsigned usable_cores();

// How many threads a pool of at most `max_helpers` starts beside the calling thread: one fewer than the usable
// cores, so none at all on a single one and the work stays on the calling thread. Every pool is sized here.
[[nodiscard]] unsigned spare_cores(unsigned max_helpers);

// run_on_threads with as many helpers as there are cores to spare, at most a few.
void run_on_spare_cores(size_t count, const jobs::Job& job);

}  // namespace quorvel::threads
