// OCR of a scanned statement through the program, next to pdftoppm and tesseract run by hand on the same pages;
// and what straightening the page images costs the tesseract-program route.
//
//   ocr_bench DRIVER SCANNED_PDF [ROUNDS]
//   ocr_bench --straightening DRIVER SCANNED_PDF [ROUNDS]
//
// Both sides run as whole processes in turn, round after round, so that start-up counts on both and load on the
// machine hits both alike; the ratio is taken pair by pair and its median reported. The program is given no
// thread setting: it must keep Tesseract's threads in check by itself. By hand is pdftoppm at 300 dpi, then one
// tesseract run per page in the program's own mode, on one thread as the program uses (unlimited, Tesseract's
// threads spin against each other on a busy machine and a page takes minutes).
//
// With --straightening the driver reads the scan through the pdftoppm and tesseract programs, once with its page
// images straightened and once as rendered, in turn; the ratios of wall and CPU seconds (the driver's and the
// programs' it started) are taken pair by pair. Straightening may cost at most a tenth: the verdict is on the
// median CPU ratio, which the load of a shared machine moves far less than wall time.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using quorvel::bench::median;
using quorvel::bench::run_child;

constexpr const char* kByHand =
    "export OMP_THREAD_LIMIT=1\n"
    "pdftoppm -png -r 300 \"$1\" \"$2/page\" || exit 1\n"
    "for f in \"$2\"/page*.png; do tesseract \"$f\" stdout --psm 6 -l eng tsv >/dev/null 2>&1 || exit 1; done\n"
    "rm -f \"$2\"/page*.png\n";

// The driver's line for the scan, which it prints on standard output; `command` is a shell command line.
std::string driver_line(const std::string& command) {
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return std::string();
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) line += buffer;
  ::pclose(out);
  std::printf("driver: %s", line.c_str());
  return line;
}

// The page count of the driver's line for a scan that `engine` read, or 0: a time for a scan that OCR did not
// read whole means nothing.
int pages_read(const std::string& line, const std::string& engine) {
  if (line.find("\"engine\":\"" + engine + "\"") == std::string::npos) return 0;
  const size_t at = line.find("\"pages\":");
  return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 8);
}

int compare_with_by_hand(const std::string& driver, const std::string& pdf, int rounds) {
  constexpr int kPages = 4;
  if (pages_read(driver_line("'" + driver + "' -- '" + pdf + "'"), "tesseract_api") != kPages) {
    std::fprintf(stderr, "ocr_bench: the driver did not read %d pages of %s by OCR\n", kPages, pdf.c_str());
    return 1;
  }
  const std::filesystem::path pages = std::filesystem::temp_directory_path() / "quorvel-bench-ocr-pages";
  std::filesystem::create_directories(pages);

  std::vector<double> ours;
  std::vector<double> by_hand;
  std::vector<double> ratios;
  for (int round = 0; round < rounds; ++round) {
    const auto driver_run = run_child({driver, "--", pdf});
    const auto hand_run = run_child({"sh", "-c", kByHand, "sh", pdf, pages.string()});
    if (!driver_run.succeeded || !hand_run.succeeded) {
      std::fprintf(stderr, "ocr_bench: a run failed (driver %d, by hand %d)\n", driver_run.succeeded,
                   hand_run.succeeded);
      std::filesystem::remove_all(pages);
      return 1;
    }
    ours.push_back(driver_run.seconds);
    by_hand.push_back(hand_run.seconds);
    ratios.push_back(driver_run.seconds / hand_run.seconds);
  }
  std::filesystem::remove_all(pages);
  const double ratio = median(ratios);
  std::printf("SUMMARY ocr: %d-page scan, quorvel_measure %.2f s, pdftoppm + tesseract by hand (one thread) %.2f s, "
              "ratio %.2f "
              "(median of %d pairs)\n",
              kPages, median(ours), median(by_hand), ratio, rounds);
  return 0;
}

int straightening_cost(const std::string& driver, const std::string& pdf, int rounds) {
  const std::vector<std::string> straightened = {driver, "--tesseract-program", "--", pdf};
  const std::vector<std::string> as_rendered = {driver, "--tesseract-program", "--unstraightened", "--", pdf};
  const int pages = pages_read(driver_line("'" + driver + "' --tesseract-program -- '" + pdf + "'"), "tesseract_tsv");
  if (pages == 0) {
    std::fprintf(stderr, "ocr_bench: the driver did not read %s through the tesseract program\n", pdf.c_str());
    return 1;
  }
  constexpr double kMostCost = 1.10;
  std::vector<double> seconds[2];
  std::vector<double> cpu[2];
  std::vector<double> wall_ratios;
  std::vector<double> cpu_ratios;
  for (int round = 0; round < rounds; ++round) {
    const auto with = run_child(straightened);
    const auto without = run_child(as_rendered);
    if (!with.succeeded || !without.succeeded) {
      std::fprintf(stderr, "ocr_bench: a run failed (straightened %d, as rendered %d)\n", with.succeeded,
                   without.succeeded);
      return 1;
    }
    seconds[0].push_back(with.seconds / pages);
    seconds[1].push_back(without.seconds / pages);
    cpu[0].push_back(with.cpu_seconds / pages);
    cpu[1].push_back(without.cpu_seconds / pages);
    wall_ratios.push_back(with.seconds / without.seconds);
    cpu_ratios.push_back(with.cpu_seconds / without.cpu_seconds);
  }
  const double cpu_ratio = median(cpu_ratios);
  std::printf("SUMMARY ocr-straightening: %s (%d pages) through the tesseract program, straightened %.2f s/page "
              "(CPU %.2f), as rendered %.2f s/page (CPU %.2f), ratio wall %.3f CPU %.3f (median of %d pairs; at most "
              "%.2f): %s\n",
              std::filesystem::path(pdf).filename().c_str(), pages, median(seconds[0]), median(cpu[0]),
              median(seconds[1]), median(cpu[1]), median(wall_ratios), cpu_ratio, rounds, kMostCost,
              quorvel::bench::verdict(cpu_ratio <= kMostCost));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool straightening = argc > 1 && std::string(argv[1]) == "--straightening";
  const int first = straightening ? 2 : 1;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: ocr_bench [--straightening] DRIVER SCANNED_PDF [ROUNDS]\n");
    return 2;
  }
  const std::string driver = argv[first];
  const std::string pdf = argv[first + 1];
  const int rounds = argc > first + 2 ? std::max(1, std::atoi(argv[first + 2])) : 5;
  // Whatever the caller's shell holds, the program starts without a thread setting.
  ::unsetenv("OMP_THREAD_LIMIT");
  ::unsetenv("OMP_NUM_THREADS");
  return straightening ? straightening_cost(driver, pdf, rounds) : compare_with_by_hand(driver, pdf, rounds);
}
