// Independent pieces of work and how they are run: the core runs them one after another; the program may hand
// them to worker threads.
#pragma once

#include <cstddef>
#include <functional>

namespace quorvel::jobs {

// A piece of work by its index.
using Job = std::function<void(size_t index)>;

// Calls job(i) once for every i below `count` and returns when every call has returned. The calls may run at
// the same time and in any order, so a job touches only its own data.
using Runner = std::function<void(size_t count, const Job& job)>;

// One after another, in index order, on the calling thread.
inline void run_in_order(size_t count, const Job& job) {
  for (size_t index = 0; index < count; ++index) job(index);
}

}  // namespace quorvel::jobs
