// Runs part of a test as under `taskset -c N`: on a thread that may use one processor only.
#pragma once

#include <sched.h>

#include <functional>
#include <thread>

namespace quorvel::testing {

// Calls `body` on a new thread whose CPU affinity holds one processor, the first this test may use, and
// returns once it has finished; false, without calling it, when the affinity could not be set.
inline bool run_on_one_core(const std::function<void()>& body) {
  bool pinned = false;
  std::thread thread([&] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &allowed)) ++first;
    if (first == CPU_SETSIZE) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) return;
    pinned = true;
    body();
  });
  thread.join();
  return pinned;
}

}  // namespace quorvel::testing
