// The measuring driver: PDF files to checked statements, one JSON line per file with counts and timings.
//
//   quorvel_measure [--full | --spans] [--stages] [--give-back-memory] [--tesseract-program [--unstraightened]]
//                   [--] PDF...
//
// Summary line: {"file","engine","pages","spans","transactions","reconciled","discrepancyCents","status",
// "extractMs","parseMs"}; --stages adds where the parse time went: "layoutMs", "headerMs", "rowsMs", "fitidsMs"
// and "reconcileMs", which add up to "parseMs" (a text layer is laid out page by page while it is read, so there
// "layoutMs" is the joining of its pages), and "releaseMs", the part of "extractMs" and "parseMs" spent
// handing freed memory back to the system. --give-back-memory hands it back once the document is released and
// whenever the engine has freed a large block (freed_memory::give_back), so that what that saves in peak memory
// and costs in time can be measured. With --full the line is the file's whole StatementResult JSON instead; with --spans
// it is the PageSpan list the program's route read from the file (the text layer, or OCR when it has none). A file that
// cannot be read gives {"file","error"} and the driver goes on; the exit status is 1 when any file failed,
// 2 for a usage error. --tesseract-program reads every file by OCR through the pdftoppm and tesseract programs,
// as when the user names a Tesseract program; --unstraightened leaves that route's page images as rendered, so
// that the benchmark can tell what straightening costs.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ocr/recogniser_threads.h"
#include "ocr/tesseract_route.h"
#include "routes/pdf_ocr.h"
#include "pipeline/engine.h"
#include "statement/types.h"
#include "statement/types_json.h"
#include "support/freed_memory.h"
#include "support/json.h"
#include "support/progress.h"
#include "support/result.h"
#include "support/text.h"
#include "support/thread_jobs.h"

namespace {

using Clock = std::chrono::steady_clock;
using quorvel::Result;

enum class Output { summary, full, spans };

struct Options {
  Output output = Output::summary;
  bool stages = false;
  bool give_back_memory = false;
  bool tesseract_program = false;
  bool straighten = true;
  std::vector<std::string> paths;
};

// Everything after the program name; "--" ends the options so that a path may start with "-".
Result<Options> read_options(int argc, char** argv) {
  Options options;
  bool paths_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!paths_only && argument == "--") {
      paths_only = true;
    } else if (!paths_only && argument == "--full") {
      options.output = Output::full;
    } else if (!paths_only && argument == "--spans") {
      options.output = Output::spans;
    } else if (!paths_only && argument == "--stages") {
      options.stages = true;
    } else if (!paths_only && argument == "--give-back-memory") {
      options.give_back_memory = true;
    } else if (!paths_only && argument == "--tesseract-program") {
      options.tesseract_program = true;
    } else if (!paths_only && argument == "--unstraightened") {
      options.straighten = false;
    } else if (!paths_only && argument.size() > 1 && argument[0] == '-') {
      return quorvel::make_error("unknown option '" + quorvel::text::sanitize_utf8(argument) + "'");
    } else {
      options.paths.emplace_back(argument);
    }
  }
  if (options.paths.empty()) return quorvel::make_error("no PDF file given");
  if (!options.straighten && !options.tesseract_program) {
    return quorvel::make_error("--unstraightened goes with --tesseract-program");
  }
  return options;
}

// The route the program takes to open a statement: the text layer, OCR only when it holds no text. The file is
// read once, and only when it is a regular file itself: a FIFO, a device or a symbolic link named here fails at
// once instead of being waited on or read without end.
// The text layer comes laid out page by page, as the program parses it, unless the spans themselves are asked for.
Result<quorvel::pdf_ocr::StatementText> read_statement(const std::string& path, const Options& options) {
  const Result<quorvel::pdf_ocr::PdfInMemory> pdf =
      quorvel::pdf_ocr::read_pdf_file(path, quorvel::files::FinalLink::refuse);
  if (!pdf) return quorvel::Error{pdf.error()};
  const auto as_spans = [](Result<quorvel::pdf_ocr::PdfSpanExtraction> extraction)
      -> Result<quorvel::pdf_ocr::StatementText> {
    if (!extraction) return quorvel::Error{extraction.error()};
    return quorvel::pdf_ocr::text_of_spans(std::move(extraction).value());
  };
  if (!options.tesseract_program) {
    if (options.output == Output::spans) return as_spans(quorvel::pdf_ocr::extract_spans_auto(*pdf, false, std::nullopt));
    return quorvel::pdf_ocr::read_statement_text(*pdf, false, std::nullopt);
  }
  quorvel::pdf_ocr::TesseractLimits limits;
  limits.straighten_pages = options.straighten;
  return as_spans(quorvel::pdf_ocr::ocr_pdf_with_tesseract(*pdf, std::string("tesseract"), limits));
}

double milliseconds_since(Clock::time_point start) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return std::round(ms * 1000.0) / 1000.0;
}

using quorvel::progress::Stage;

constexpr std::array<Stage, 5> kStages = {Stage::layout, Stage::header, Stage::rows, Stage::fitids, Stage::reconcile};

const char* stage_key(Stage stage) {
  switch (stage) {
    case Stage::layout: return "layoutMs";
    case Stage::header: return "headerMs";
    case Stage::rows: return "rowsMs";
    case Stage::fitids: return "fitidsMs";
    case Stage::reconcile: return "reconcileMs";
  }
  return "";
}

// When each stage of one parse ended, from the engine's progress calls, and how long giving memory back took.
struct StageTimes {
  Clock::time_point start;
  std::array<std::optional<Clock::time_point>, kStages.size()> ends;
  double release_ms = 0;
  bool give_back_memory = false;

  void give_back() {
    if (!give_back_memory) return;
    const Clock::time_point begin = Clock::now();
    quorvel::freed_memory::give_back();
    release_ms += std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
  }

  quorvel::progress::Sink sink() {
    quorvel::progress::Sink sink;
    sink.stage_done = [this](Stage stage) { ends[static_cast<size_t>(stage)] = Clock::now(); };
    sink.memory_freed = [this] { give_back(); };
    return sink;
  }
};

void write_stage_times(quorvel::json::Writer& writer, const StageTimes& times) {
  Clock::time_point previous = times.start;
  for (const Stage stage : kStages) {
    const std::optional<Clock::time_point>& end = times.ends[static_cast<size_t>(stage)];
    writer.key(stage_key(stage));
    if (!end) {
      writer.null();
      continue;
    }
    const double ms = std::chrono::duration<double, std::milli>(*end - previous).count();
    writer.number(std::round(ms * 1000.0) / 1000.0);
    previous = *end;
  }
  writer.key("releaseMs");
  writer.number(std::round(times.release_ms * 1000.0) / 1000.0);
}

std::string error_line(const std::string& file, std::string_view message) {
  quorvel::json::Writer writer;
  writer.begin_object();
  writer.key("file");
  writer.string(file);
  writer.key("error");
  writer.string(message);
  writer.end_object();
  return std::move(writer).text();
}

std::string summary_line(const std::string& file, const quorvel::pdf_ocr::PdfSpanExtraction& extraction,
                         uint64_t span_count, const quorvel::types::StatementResult& statement, double extract_ms,
                         double parse_ms, const StageTimes* stages) {
  quorvel::json::Writer writer;
  writer.begin_object();
  writer.key("file");
  writer.string(file);
  writer.key("engine");
  writer.string(extraction.engine);
  writer.key("pages");
  writer.unsigned_integer(extraction.page_count);
  writer.key("spans");
  writer.unsigned_integer(span_count);
  writer.key("transactions");
  writer.unsigned_integer(statement.transactions.size());
  writer.key("reconciled");
  writer.boolean(statement.reconciliation.reconciled);
  writer.key("discrepancyCents");
  writer.integer(statement.reconciliation.discrepancy_cents);
  writer.key("status");
  writer.string(statement.reconciliation.status_message);
  writer.key("extractMs");
  writer.number(extract_ms);
  writer.key("parseMs");
  writer.number(parse_ms);
  if (stages != nullptr) write_stage_times(writer, *stages);
  writer.end_object();
  return std::move(writer).text();
}

// One file to its output line; false when the file could not be read.
bool measure_file(const std::string& path, const Options& options, std::string& line) {
  const Output output = options.output;
  const std::string file = quorvel::text::sanitize_utf8(path);
  const quorvel::threads::ParseThreads parse_threads;  // as the program reads and parses a statement
  StageTimes stages;
  stages.give_back_memory = options.give_back_memory;
  const Clock::time_point extract_start = Clock::now();
  Result<quorvel::pdf_ocr::StatementText> text = read_statement(path, options);
  stages.give_back();  // once the document is released
  const double extract_ms = milliseconds_since(extract_start);
  if (!text) {
    line = error_line(file, text.error());
    return false;
  }
  if (output == Output::spans) {
    line = quorvel::types_json::page_span_list_json(text->extraction.spans);
    return true;
  }
  // The statement carries the file's name, the jobs run on spare cores and the text is given up to the engine,
  // as when the program opens it.
  const std::string source_file = quorvel::text::sanitize_utf8(std::filesystem::path(path).filename().string());
  const uint64_t span_count = text->span_count;
  const quorvel::pdf_ocr::PdfSpanExtraction extraction{{}, text->extraction.page_count, text->extraction.engine,
                                                       text->extraction.used_ocr, text->extraction.vector_span_count};
  quorvel::progress::Sink sink = stages.sink();
  if (!options.stages) sink.stage_done = nullptr;
  if (!options.give_back_memory) sink.memory_freed = nullptr;
  const Clock::time_point parse_start = Clock::now();
  stages.start = parse_start;
  const quorvel::types::StatementResult statement = quorvel::pdf_ocr::parse_statement_text(
      std::move(text).value(), source_file, quorvel::threads::run_on_spare_cores, sink);
  const double parse_ms = milliseconds_since(parse_start);
  line = output == Output::full
             ? quorvel::types_json::statement_result_json(statement)
             : summary_line(file, extraction, span_count, statement, extract_ms, parse_ms,
                            options.stages ? &stages : nullptr);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::recogniser_threads::limit_this_process();  // first, while this is the only thread
  const Result<Options> options = read_options(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "quorvel_measure: %s\nusage: quorvel_measure [--full | --spans] [--stages] [--give-back-memory] [--tesseract-program "
                 "[--unstraightened]] [--] PDF...\n",
                 options.error().c_str());
    return 2;
  }
  bool any_failed = false;
  for (const std::string& path : options->paths) {
    std::string line;
    try {
      if (!measure_file(path, *options, line)) any_failed = true;
    } catch (const std::exception& failure) {
      // The libraries under the readers turn their failures into errors; this is the last guard that keeps
      // one unreadable file from ending the run.
      line = error_line(quorvel::text::sanitize_utf8(path), std::string("unexpected failure: ") + failure.what());
      any_failed = true;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  return any_failed ? 1 : 0;
}
