// Peak resident memory of the measuring driver on a long statement (the whole document is held while read).
//
//   memory_bench DRIVER PDF [ROUNDS] [TARGET_MB]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {
constexpr double kDefaultTargetMegabytes = 200;
}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: memory_bench DRIVER PDF [ROUNDS] [TARGET_MB]\n");
    return 2;
  }
  // A missing ROUNDS means 3; a value that parses to zero, a negative or a non-number becomes 1
  // through std::max.
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  // TARGET_MB counts only when it parses to a positive integer, so "0", "-5" or text fall back to
  // 200. Because atoi truncates, "150.5" becomes 150.
  const double target = argc > 4 && std::atoi(argv[4]) > 0 ? std::atoi(argv[4]) : kDefaultTargetMegabytes;
  std::vector<double> megabytes;
  std::vector<double> seconds;
  for (int round = 0; round < rounds; ++round) {
    // Each round starts the driver as a separate process, with the PDF as its only argument. One
    // failed round ends the whole bench with exit status 1.
    const quorvel::bench::ChildRun run = quorvel::bench::run_child({argv[1], argv[2]});
    if (!run.succeeded) {
      std::fprintf(stderr, "memory_bench: the driver failed on %s\n", argv[2]);
      return 1;
    }
    // KiB to MB: a peak of 204800 KiB gives 200.0 MB.
    megabytes.push_back(static_cast<double>(run.max_rss_kib) / 1024.0);
    seconds.push_back(run.seconds);
  }
  // The peak reported is the median of the per-round peaks, so one outlier round does not decide
  // the verdict.
  const double peak = quorvel::bench::median(megabytes);
  std::printf("SUMMARY memory: quorvel_measure on %s peak RSS %.1f MB in %.2f s (target < %.0f MB) %s\n", argv[2],
              peak, quorvel::bench::median(seconds), target, quorvel::bench::verdict(peak < target));
  return 0;
}
