// Text-layer PDF to reconciled statement, in pages per second, next to `pdftotext -bbox` on the same file.
//
//   text_layer_bench DRIVER PDF [ROUNDS]
//
// Both sides run as whole processes, alternately, so that start-up counts on both and load on the machine
// hits both alike; the figures are medians. The in-process split (extraction, parse) says where our time goes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pdf/content_stream_reader.h"
#include "pipeline/engine.h"
#include "support/thread_jobs.h"

namespace {

using quorvel::bench::median;
using quorvel::bench::run_child;
using quorvel::bench::seconds_of;

constexpr double kTargetRatio = 10;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: text_layer_bench DRIVER PDF [ROUNDS]\n");
    return 2;
  }
  const std::string driver = argv[1];
  const std::string pdf = argv[2];
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 9;
  const std::string scratch = (std::filesystem::temp_directory_path() / "quorvel-bench-pdftotext.html").string();

  // The statement must come out whole and checked, or the speed means nothing.
  const auto extraction = quorvel::pdf_ocr::extract_content_stream_spans(pdf);
  if (!extraction) {
    std::fprintf(stderr, "text_layer_bench: %s\n", extraction.error().c_str());
    return 1;
  }
  const auto name = std::filesystem::path(pdf).filename().string();
  const quorvel::types::StatementResult statement =
      quorvel::engine::parse_statement_native(extraction->spans, name);
  const double pages = extraction->page_count;
  std::printf("text layer: %s, %u pages, %zu spans, %zu transactions, reconciled %s\n", name.c_str(),
              extraction->page_count, extraction->spans.size(), statement.transactions.size(),
              statement.reconciliation.reconciled ? "yes" : "no");
  if (!statement.reconciliation.reconciled) return 1;

  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<double> extract;
  std::vector<double> parse;
  for (int round = 0; round < rounds; ++round) {
    const auto driver_run = run_child({driver, pdf});
    const auto pdftotext_run = run_child({"pdftotext", "-bbox", pdf, scratch});
    if (!driver_run.succeeded || !pdftotext_run.succeeded) {
      std::fprintf(stderr, "text_layer_bench: a run failed (driver %d, pdftotext %d)\n", driver_run.succeeded,
                   pdftotext_run.succeeded);
      return 1;
    }
    ours.push_back(driver_run.seconds);
    theirs.push_back(pdftotext_run.seconds);
    quorvel::Result<quorvel::pdf_ocr::PdfSpanExtraction> spans = quorvel::pdf_ocr::PdfSpanExtraction{};
    extract.push_back(seconds_of([&] { spans = quorvel::pdf_ocr::extract_content_stream_spans(pdf); }));
    parse.push_back(seconds_of([&] {
      (void)quorvel::engine::parse_statement_native(spans->spans, name, quorvel::threads::run_on_spare_cores);
    }));
  }
  std::filesystem::remove(scratch);
  const double ours_rate = pages / median(ours);
  const double theirs_rate = pages / median(theirs);
  std::printf("in process: extraction %.1f ms, parse %.1f ms (medians of %d)\n", median(extract) * 1e3,
              median(parse) * 1e3, rounds);
  std::printf("SUMMARY text-layer: quorvel_measure %.0f pages/s (%.1f ms), pdftotext -bbox %.0f pages/s (%.1f ms), "
              "ratio %.1fx (target >= %.0fx) %s\n",
              ours_rate, median(ours) * 1e3, theirs_rate, median(theirs) * 1e3, ours_rate / theirs_rate, kTargetRatio,
              quorvel::bench::verdict(ours_rate / theirs_rate >= kTargetRatio));
  return 0;
}
