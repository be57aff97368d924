// The parse command's two routes and its timing.
#include "commands/parse_command.h"

#include <chrono>
#include <utility>

#include "pipeline/engine.h"
#include "support/thread_jobs.h"

namespace quorvel::commands {
namespace {

uint64_t whole_milliseconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Spans given as an rvalue are the engine's to release as it goes.
template <typename Spans>
NativeParseResponse parse(Spans&& spans, const std::string& file_name, std::string engine, bool used_ocr,
                          std::chrono::steady_clock::time_point start) {
  NativeParseResponse response;
  response.span_count = spans.size();
  response.statement =
      engine::parse_statement_native(std::forward<Spans>(spans), file_name, threads::run_on_spare_cores);
  response.duration_ms = whole_milliseconds_since(start);
  response.extraction_engine = std::move(engine);
  response.used_ocr = used_ocr;
  return response;
}

}  // namespace

Result<NativeParseResponse> native_parse_and_reconcile(const ParseArguments& arguments,
                                                       const pdf_ocr::SpanRoutes& routes) {
  const auto start = std::chrono::steady_clock::now();
  const threads::ParseThreads parse_threads;  // the reader's page workers, then the engine's jobs
  if (arguments.spans && !arguments.spans->empty() && !arguments.force_ocr) {
    return parse(*arguments.spans, arguments.file_name, std::string(kPageSpansEngine), false, start);
  }
  if (!arguments.file_path) {
    return Error{"native_parse_and_reconcile requires either non-empty spans or a local filePath"};
  }
  Result<pdf_ocr::PdfSpanExtraction> extraction =
      pdf_ocr::extract_spans_auto(*arguments.file_path, arguments.force_ocr, arguments.tesseract_path, routes);
  if (!extraction) return Error{extraction.error()};
  return parse(std::move(extraction->spans), arguments.file_name, std::move(extraction->engine), extraction->used_ocr,
               start);
}

}  // namespace quorvel::commands
