// How many threads Tesseract may use: one, unless the user chose otherwise.
#include "ocr/recogniser_threads.h"

#include <cstdlib>

namespace quorvel::recogniser_threads {

std::optional<std::string> thread_limit_setting() {
  if (std::getenv("OMP_THREAD_LIMIT") != nullptr || std::getenv("OMP_NUM_THREADS") != nullptr) return std::nullopt;
  return std::string(kThreadLimitSetting);
}

void limit_this_process() {
  if (!thread_limit_setting()) return;
  ::setenv("OMP_THREAD_LIMIT", "1", 0);
}

}  // namespace quorvel::recogniser_threads
