// OCR of a scanned statement through the program, next to pdftoppm and tesseract run by hand on the same pages.
//
//   ocr_bench DRIVER SCANNED_PDF [ROUNDS]
//
// Both sides run as whole processes in turn, round after round, so that start-up counts on both and load on the
// machine hits both alike; the ratio is taken pair by pair and its median reported. The program is given no
// thread setting: it must keep Tesseract's threads in check by itself. By hand is pdftoppm at 300 dpi, then one
// tesseract run per page in the program's own mode, on one thread as the program uses (unlimited, Tesseract's
// threads spin against each other on a busy machine and a page takes minutes).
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

// The driver's line for the scan must say that OCR read all its pages, or the time means nothing.
bool driver_reads_every_page(const std::string& driver, const std::string& pdf, int pages) {
  const std::string command = "'" + driver + "' -- '" + pdf + "'";
  FILE* out = ::popen(command.c_str(), "r");
  if (out == nullptr) return false;
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, out) != nullptr) line += buffer;
  ::pclose(out);
  std::printf("driver: %s", line.c_str());
  return line.find("\"pages\":" + std::to_string(pages) + ",") != std::string::npos &&
         line.find("\"engine\":\"tesseract_api\"") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ocr_bench DRIVER SCANNED_PDF [ROUNDS]\n");
    return 2;
  }
  const std::string driver = argv[1];
  const std::string pdf = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  constexpr int kPages = 4;
  // Whatever the caller's shell holds, the program starts without a thread setting.
  ::unsetenv("OMP_THREAD_LIMIT");
  ::unsetenv("OMP_NUM_THREADS");
  if (!driver_reads_every_page(driver, pdf, kPages)) {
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
