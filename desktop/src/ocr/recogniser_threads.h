// How many threads Tesseract may use: one, unless the user chose otherwise.
//
// Tesseract runs its neural network on OpenMP threads that wait for work by spinning. On a machine busy with
// other work those threads spin against each other and against everything else, and a page that takes seconds
// on one thread takes minutes. The OpenMP runtime reads its limit from the environment once, when it is loaded,
// so the limit must be in the environment before the first recogniser (the bridge module) is loaded, and in the
// environment of every `tesseract` program started.
#pragma once

#include <optional>
#include <string>

namespace quorvel::recogniser_threads {

inline constexpr const char* kThreadLimitSetting = "OMP_THREAD_LIMIT=1";

// kThreadLimitSetting, or nothing when the user set OMP_THREAD_LIMIT or OMP_NUM_THREADS (their choice stands).
[[nodiscard]] std::optional<std::string> thread_limit_setting();

// Puts kThreadLimitSetting into this process's environment unless the user chose a thread count. Changing the
// environment is safe only while no other thread can read it (getenv, starting a child): call this at the start
// of main, before any thread exists.
void limit_this_process();

}  // namespace quorvel::recogniser_threads
