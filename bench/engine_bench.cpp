// The native engine's side of the in-page comparison: spans JSON in, StatementResult JSON out, as the in-page
// entry point parse_statement_spans does it.
//
//   engine_bench PDF SPANS_OUT RESULT_OUT [ROUNDS]
//
// Writes the PDF's spans as JSON (the in-page engine's input) and the native answer (to compare against), then
// prints {"rounds":N,"medianMs":M,"engineOnlyMs":E}: M for the whole call, E for parse_statement_native alone.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "pdf/content_stream_reader.h"
#include "pipeline/engine.h"
#include "statement/types_json.h"

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: engine_bench PDF SPANS_OUT RESULT_OUT [ROUNDS]\n");
    return 2;
  }
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 9;
  const auto extraction = quorvel::pdf_ocr::extract_content_stream_spans(argv[1]);
  if (!extraction) {
    std::fprintf(stderr, "engine_bench: %s\n", extraction.error().c_str());
    return 1;
  }
  const std::string name = std::filesystem::path(argv[1]).filename().string();
  const std::string spans_json = quorvel::types_json::page_span_list_json(extraction->spans);
  std::string answer;
  std::vector<double> whole;
  std::vector<double> engine_only;
  for (int round = 0; round < rounds; ++round) {
    whole.push_back(quorvel::bench::seconds_of([&] {
      const auto spans = quorvel::types_json::parse_page_span_list(spans_json);
      if (!spans) return;
      const auto statement = quorvel::engine::parse_statement_native(*spans, name);
      answer = quorvel::types_json::statement_result_json(statement);
    }));
    engine_only.push_back(
        quorvel::bench::seconds_of([&] { (void)quorvel::engine::parse_statement_native(extraction->spans, name); }));
  }
  if (answer.empty() || !write_file(argv[2], spans_json) || !write_file(argv[3], answer)) {
    std::fprintf(stderr, "engine_bench: the spans could not be read back or the files written\n");
    return 1;
  }
  std::printf("{\"rounds\":%d,\"medianMs\":%.3f,\"engineOnlyMs\":%.3f}\n", rounds,
              quorvel::bench::median(whole) * 1e3, quorvel::bench::median(engine_only) * 1e3);
  return 0;
}
