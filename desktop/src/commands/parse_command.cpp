// The parse command's two routes and its timing.
#include "commands/parse_command.h"

#include <chrono>
#include <utility>

#include "pipeline/engine.h"
#include "support/thread_jobs.h"

namespace quorvel::commands {
namespace {

// duration_cast truncates toward zero, so 1.9 ms of work reports 1. The steady clock keeps a
// change of the wall clock from shortening or reversing the interval.
uint64_t whole_milliseconds_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// The duration is read here, after parsing has finished, so duration_ms covers the whole command,
// including reading the file and any OCR.
NativeParseResponse answer(types::StatementResult statement, uint64_t span_count, std::string engine, bool used_ocr,
                           std::chrono::steady_clock::time_point start) {
  NativeParseResponse response;
  response.span_count = span_count;
  response.statement = std::move(statement);
  response.duration_ms = whole_milliseconds_since(start);
  response.extraction_engine = std::move(engine);
  response.used_ocr = used_ocr;
  return response;
}

}  // namespace

Result<NativeParseResponse> native_parse_and_reconcile(const ParseArguments& arguments,
                                                       const pdf_ocr::SpanRoutes& routes) {
  // This is taken first, so the thread setup and the file reading below are timed as well.
  const auto start = std::chrono::steady_clock::now();
  const threads::ParseThreads parse_threads;  // the reader's page workers, then the engine's jobs
  // The span route needs a list that is present and not empty, and no forced OCR. An empty list,
  // or force_ocr even with spans, falls through to the file route.
  if (arguments.spans && !arguments.spans->empty() && !arguments.force_ocr) {
    return answer(engine::parse_statement_native(*arguments.spans, arguments.file_name, threads::run_on_spare_cores),
                  arguments.spans->size(), std::string(kPageSpansEngine), false, start);
  }
  if (!arguments.file_path) {
    return Error{"native_parse_and_reconcile requires either non-empty spans or a local filePath"};
  }
  Result<pdf_ocr::StatementText> text =
      pdf_ocr::read_statement_text(*arguments.file_path, arguments.force_ocr, arguments.tesseract_path, routes);
  // The reader's error text is passed on unchanged, with no prefix.
  if (!text) return Error{text.error()};
  // The count, engine and OCR flag are copied out before `text` is moved into the parser, which
  // may leave them unusable.
  const uint64_t span_count = text->span_count;
  std::string engine = std::move(text->extraction.engine);
  const bool used_ocr = text->extraction.used_ocr;
  // The text is the engine's to release as it goes.
  types::StatementResult statement =
      pdf_ocr::parse_statement_text(std::move(text).value(), arguments.file_name, threads::run_on_spare_cores);
  return answer(std::move(statement), span_count, std::move(engine), used_ocr, start);
}

}  // namespace quorvel::commands
