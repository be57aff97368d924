// The headless self-test: sample search, the engine, OCR and batch-run checks, and the JSON report.
#include "app/selftest.h"

#include <cstdio>
#include <system_error>
#include <utility>

#include "identity/runtime_identity.h"
#include "identity/version.h"
#include "pipeline/engine.h"
#include "statement/types.h"
#include "statement/types_json.h"
#include "support/json.h"
#include "support/process.h"
#include "support/regular_file.h"
#include "support/text.h"
#include "watch/watch_folder.h"
#include "watch/watch_folder_run.h"

namespace quorvel::selftest {
namespace {

namespace fs = std::filesystem;

// The exact discrepancy that kTamperedSample must report. The pass text shows it as +$42.50, so
// the two must change together.
constexpr int64_t kTamperedDiscrepancyCents = 4250;
// The exact count required from kChaseSample; one transaction more or fewer fails the check even
// when the statement reconciles.
constexpr size_t kChaseTransactions = 44;
// A lower bound only, because the count from OCR may vary; 8 or more passes.
constexpr size_t kMinimumScannedTransactions = 8;
constexpr int kExecutableSearchDepth = 8;  // the executable's directory and at most seven ancestors
// Copied into the config's poll_interval_ms; the batch itself runs a single pass through
// process_watch_folder_once.
constexpr uint64_t kSelftestPollIntervalMs = 2000;

// Paths go through text::sanitize_utf8 before they reach messages and the JSON report.
std::string path_text(const fs::path& path) { return text::sanitize_utf8(path.native()); }

fs::path sample_path(const fs::path& samples_dir, std::string_view name) { return samples_dir / fs::path(name); }

// Any kind of entry counts, a dangling symbolic link included.
bool entry_exists(const fs::path& path) {
  // symlink_status does not follow a final link, so a link to nothing still exists. With the
  // error_code overload, an error yields a status that counts as absent instead of throwing.
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Follows links, so a dangling link counts as missing here; an error also counts as missing.
bool file_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// Both conditions are required: the reconciled flag together with a discrepancy of exactly zero
// cents.
bool is_settled(const types::ReconciliationSummary& summary) {
  return summary.reconciled && summary.discrepancy_cents == 0;
}

CheckResult passed(std::string_view name, std::string detail) {
  return CheckResult{std::string(name), true, std::move(detail)};
}

CheckResult failed(std::string_view name, std::string detail) {
  return CheckResult{std::string(name), false, std::move(detail)};
}

// A sample read once into memory and its spans taken from those bytes. A sample is read only when it is a
// regular file itself: a FIFO, a device or a symbolic link in its place fails at once instead of holding the
// self-test for ever.
Result<pdf_ocr::PdfSpanExtraction> sample_spans(const fs::path& path, const pdf_ocr::SpanRoutes& routes) {
  const Result<pdf_ocr::PdfInMemory> sample = pdf_ocr::read_pdf_file(path.native(), files::FinalLink::refuse);
  if (!sample) return Error{sample.error()};
  return pdf_ocr::extract_spans_auto(*sample, false, std::nullopt, routes);
}

// Stops at the first problem. kChaseSample must settle with exactly kChaseTransactions rows, then
// kTamperedSample must stay unreconciled with exactly kTamperedDiscrepancyCents.
CheckResult check_native_core(const fs::path& samples_dir, const pdf_ocr::SpanRoutes& routes) {
  const Result<pdf_ocr::PdfSpanExtraction> chase_spans = sample_spans(sample_path(samples_dir, kChaseSample), routes);
  if (!chase_spans) return failed(kNativeCoreCheck, chase_spans.error());
  const types::StatementResult chase = engine::parse_statement_native(chase_spans->spans, kChaseSample);
  if (!is_settled(chase.reconciliation)) {
    return failed(kNativeCoreCheck, "chase-business-3p.pdf failed to reconcile: " +
                                        types_json::reconciliation_summary_debug(chase.reconciliation));
  }
  if (chase.transactions.size() != kChaseTransactions) {
    return failed(kNativeCoreCheck,
                  "expected 44 chase transactions, got " + std::to_string(chase.transactions.size()));
  }

  const Result<pdf_ocr::PdfSpanExtraction> tampered_spans =
      sample_spans(sample_path(samples_dir, kTamperedSample), routes);
  if (!tampered_spans) return failed(kNativeCoreCheck, tampered_spans.error());
  const types::StatementResult tampered = engine::parse_statement_native(tampered_spans->spans, kTamperedSample);
  const types::ReconciliationSummary& summary = tampered.reconciliation;
  // Fails unless the sample is unreconciled and off by exactly 4250 cents; a discrepancy of 4249,
  // or a reconciled result, fails.
  if (summary.reconciled || summary.discrepancy_cents != kTamperedDiscrepancyCents) {
    return failed(kNativeCoreCheck, "tampered-discrepancy.pdf expected +4250 cents discrepancy, got " +
                                        types_json::reconciliation_summary_debug(summary));
  }
  // A one-based row number for the message, taken from the first flagged row: row_index 6 shows as
  // #7. It is 0 when no row is flagged.
  const uint64_t flagged_row = summary.discrepancy_rows.empty() ? 0 : summary.discrepancy_rows.front().row_index + 1;
  return passed(kNativeCoreCheck, "chase-business-3p.pdf (" + std::to_string(chase.transactions.size()) +
                                      " txns, $0.00 diff, engine=" + chase_spans->engine +
                                      ") & tampered-discrepancy.pdf (+$42.50 variance pinpointed at row #" +
                                      std::to_string(flagged_row) + ")");
}

// Proves in turn that the sample has no vector text and that OCR alone recovers a settled
// statement of at least kMinimumScannedTransactions rows.
CheckResult check_scanned_ocr(const fs::path& samples_dir, const pdf_ocr::SpanRoutes& routes) {
  const fs::path scanned_path = sample_path(samples_dir, kScannedSample);
  if (!file_exists(scanned_path)) {
    return failed(kScannedOcrCheck, "Missing scanned PDF sample at " + path_text(scanned_path));
  }
  const Result<pdf_ocr::PdfInMemory> scanned_pdf =
      pdf_ocr::read_pdf_file(scanned_path.native(), files::FinalLink::refuse);
  if (!scanned_pdf) return failed(kScannedOcrCheck, scanned_pdf.error());
  const Result<pdf_ocr::PdfSpanExtraction> vector = pdf_ocr::extract_vector_pdf_spans(*scanned_pdf, routes);
  if (!vector) return failed(kScannedOcrCheck, vector.error());
  // Any vector text at all fails here, before OCR is tried.
  if (!vector->spans.empty()) {
    return failed(kScannedOcrCheck, "scanned-chase-image.pdf must have 0 vector text spans, but found " +
                                        std::to_string(vector->spans.size()));
  }
  const Result<pdf_ocr::PdfSpanExtraction> ocr = pdf_ocr::ocr_pdf_spans(*scanned_pdf, std::nullopt, routes);
  if (!ocr) return failed(kScannedOcrCheck, ocr.error());
  if (ocr->spans.empty()) return failed(kScannedOcrCheck, "Offline OCR extracted 0 spans from scanned-chase-image.pdf");
  const types::StatementResult scanned = engine::parse_statement_native(ocr->spans, kScannedSample);
  const std::string count = std::to_string(scanned.transactions.size());
  if (!is_settled(scanned.reconciliation)) {
    return failed(kScannedOcrCheck, "Scanned PDF OCR did not achieve $0.00 reconciliation (txns=" + count +
                                        ", recon=" +
                                        types_json::reconciliation_summary_debug(scanned.reconciliation) + ")");
  }
  if (scanned.transactions.size() < kMinimumScannedTransactions) {
    return failed(kScannedOcrCheck, "Expected >= 8 transactions from scanned-chase-image.pdf, got " + count);
  }
  return passed(kScannedOcrCheck, "scanned-chase-image.pdf verified 0 vector spans -> offline OCR (" + ocr->engine +
                                      ") extracted " + std::to_string(ocr->spans.size()) + " spans -> " + count +
                                      " txns RECONCILED ($0.00 diff)");
}

// The batch run's files, checked in this order.
constexpr std::string_view kExpectedOutputs[] = {"chase-business-3p.qbo", "chase-business-3p_audit.xlsx",
                                                 "scanned-chase-image.qbo", "scanned-chase-image_audit.xlsx",
                                                 "reconciliation-manifest.json"};
// The two files a needs-review statement must not produce; either one present fails the check.
constexpr std::string_view kWithheldOutputs[] = {"tampered-discrepancy.qbo", "tampered-discrepancy_audit.xlsx"};

// Answers the first problem in kExpectedOutputs order, or nullopt when every file is present and
// non-empty. A size that cannot be read counts as empty.
std::optional<std::string> missing_or_empty_output(const fs::path& output) {
  for (std::string_view name : kExpectedOutputs) {
    const fs::path path = output / fs::path(name);
    if (!file_exists(path)) return "Expected output file missing: " + path_text(path);
    std::error_code error;
    const uintmax_t size = fs::file_size(path, error);
    if (error || size == 0) return "Expected output file is empty: " + path_text(path);
  }
  return std::nullopt;
}

// Copies a sample that is a regular file itself (see sample_spans) into the inbox.
Status copy_sample(const fs::path& from, const fs::path& to) {
  const Result<std::string> bytes = files::read_regular_file(from, files::FinalLink::refuse);
  if (!bytes) return Error{bytes.error()};
  return files::write_new_file(to, *bytes);
}

// Runs inside a work directory of its own that the caller removes whatever happens here.
CheckResult run_batch_in(const fs::path& work, const fs::path& samples_dir, uint64_t clock,
                         const pdf_ocr::SpanRoutes& routes) {
  const fs::path inbox = work / "inbox";
  const fs::path output = work / "output";
  // create_directories reports no error for a directory that already exists.
  for (const fs::path& directory : {inbox, output}) {
    std::error_code error;
    fs::create_directories(directory, error);
    if (error) return failed(kWatchFolderCheck, error.message());
  }
  // A failed copy stops the check before any batch runs.
  for (std::string_view name : {kChaseSample, kTamperedSample, kScannedSample}) {
    const Status copied = copy_sample(sample_path(samples_dir, name), inbox / fs::path(name));
    if (!copied) return failed(kWatchFolderCheck, "Failed copying " + std::string(name) + ": " + copied.error());
  }

  watch_folder::WatchFolderConfig config;
  config.inbox_dir = path_text(inbox);
  config.output_dir = path_text(output);
  // These two formats give the .qbo and _audit.xlsx names that kExpectedOutputs and
  // kWithheldOutputs look for.
  config.export_formats = {"qbo", "xlsx"};
  config.tesseract_path = std::nullopt;
  config.poll_interval_ms = kSelftestPollIntervalMs;
  watch_folder::BatchSteps steps = watch_folder::default_batch_steps();
  // Only the extraction step is replaced, so that the batch reads text through the caller's
  // routes; every other step keeps its default.
  steps.extract = [&routes](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>& tesseract_path) {
    return pdf_ocr::read_statement_text(pdf, false, tesseract_path, routes);
  };
  const Result<watch_folder::WatchFolderRunReport> report =
      watch_folder::process_watch_folder_once(config, clock, steps);
  if (!report) return failed(kWatchFolderCheck, report.error());

  const watch_folder::ReconciliationManifest& manifest = report->manifest;
  if (manifest.total_files != 3) {
    return failed(kWatchFolderCheck, "Expected 3 processed files, got " + std::to_string(manifest.total_files));
  }
  // The error count is included in the message so that a mismatch shows where the third file went.
  if (manifest.reconciled_count != 2 || manifest.needs_review_count != 1) {
    return failed(kWatchFolderCheck, "Expected 2 reconciled + 1 needs_review, got reconciled=" +
                                         std::to_string(manifest.reconciled_count) +
                                         ", needs_review=" + std::to_string(manifest.needs_review_count) +
                                         ", errors=" + std::to_string(manifest.error_count));
  }
  if (std::optional<std::string> problem = missing_or_empty_output(output)) {
    return failed(kWatchFolderCheck, std::move(*problem));
  }
  for (std::string_view name : kWithheldOutputs) {
    if (file_exists(output / fs::path(name))) {
      return failed(kWatchFolderCheck, "Unreconciled tampered-discrepancy.pdf must NOT be exported!");
    }
  }
  return passed(kWatchFolderCheck,
                "batch processed 3 PDFs -> 2 reconciled (chase + scanned OCR -> .qbo + .xlsx), 1 withheld as "
                "needs_review (tampered), manifest verified");
}

// A work directory of a fresh name (an existing one is never reused) that is removed once the check ends,
// whichever way it ends. Like the OCR route's, it is created with any missing parents of the temporary directory.
CheckResult check_watch_folder(const fs::path& samples_dir, uint64_t clock, const pdf_ocr::SpanRoutes& routes) {
  Result<process::WorkDirectory> work =
      process::create_work_directory(process::system_temp_directory(), "quorvel-watch-selftest-");
  if (!work) return failed(kWatchFolderCheck, work.error());
  // work stays in scope until run_batch_in returns, so the directory lasts for the whole batch and
  // is removed only afterwards.
  return run_batch_in(work->path(), samples_dir, clock, routes);
}

}  // namespace

// Each place is optional: a current directory or /proc/self/exe that cannot be read leaves that
// field unset instead of failing.
SearchPlaces process_search_places() {
  SearchPlaces places;
  std::error_code error;
  fs::path current = fs::current_path(error);
  if (!error) places.current_dir = std::move(current);
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (!error) places.executable = std::move(executable);
  return places;
}

// Candidates in search order. The current directory's three relative paths come first, then two
// per level upward from the executable's directory. For /opt/q/bin/app that is bin, q, opt and /,
// which adds eight; the loop stops at / because its parent is itself.
std::vector<fs::path> sample_dir_candidates(const SearchPlaces& places) {
  std::vector<fs::path> candidates;
  if (places.current_dir) {
    for (const char* relative : {"apps/web/public/samples", "../apps/web/public/samples",
                                 "../../apps/web/public/samples"}) {
      candidates.push_back(*places.current_dir / relative);
    }
  }
  if (places.executable) {
    fs::path directory = places.executable->parent_path();
    for (int level = 0; level < kExecutableSearchDepth; ++level) {
      candidates.push_back(directory / "apps/web/public/samples");
      candidates.push_back(directory / "samples");
      fs::path parent = directory.parent_path();
      if (parent.empty() || parent == directory) break;  // the root has no ancestor left
      directory = std::move(parent);
    }
  }
  return candidates;
}

// A given path is accepted if it is a directory at all, without looking for any sample in it. A
// given path that is not a directory falls back to the search, where the first candidate holding
// an entry named kChaseSample wins.
Result<fs::path> locate_samples_dir(const std::optional<std::string>& given, const SearchPlaces& places) {
  if (given) {
    std::error_code error;
    if (fs::is_directory(fs::path(*given), error)) return fs::path(*given);
  }
  for (fs::path& candidate : sample_dir_candidates(places)) {
    if (entry_exists(candidate / fs::path(kChaseSample))) return std::move(candidate);
  }
  return make_error(std::string(kMissingSamplesLine));
}

// The checks run in this fixed order and each one runs even when an earlier one failed, so the
// report always lists all three.
std::vector<CheckResult> run_checks(const fs::path& samples_dir, uint64_t clock, const pdf_ocr::SpanRoutes& routes) {
  std::vector<CheckResult> checks;
  checks.push_back(check_native_core(samples_dir, routes));
  checks.push_back(check_scanned_ocr(samples_dir, routes));
  checks.push_back(check_watch_folder(samples_dir, clock, routes));
  return checks;
}

// Apart from arch, which is asked of the kernel at run time, the identity fields are compiled-in
// constants. all_passed is the AND of every check's flag and would be true for an empty list.
SelftestReport make_report(const fs::path& samples_dir, std::vector<CheckResult> checks) {
  SelftestReport report;
  report.app = std::string(desktop::kAppName);
  report.version = std::string(desktop::kAppVersion);
  report.os = std::string(runtime_identity::kOperatingSystem);
  report.arch = runtime_identity::machine_architecture();
  report.ocr_engine = std::string(runtime_identity::kOcrEngine);
  report.samples_dir = path_text(samples_dir);
  report.all_passed = true;
  for (const CheckResult& check : checks) report.all_passed = report.all_passed && check.passed;
  report.checks = std::move(checks);
  return report;
}

// The keys are written in a fixed order, with the checks in the order run_checks produced them.
std::string report_json(const SelftestReport& report) {
  json::Writer writer(json::Writer::Style::indented);
  const auto text_member = [&writer](std::string_view key, std::string_view value) {
    writer.key(key);
    writer.string(value);
  };
  const auto flag_member = [&writer](std::string_view key, bool value) {
    writer.key(key);
    writer.boolean(value);
  };
  writer.begin_object();
  text_member("app", report.app);
  text_member("version", report.version);
  text_member("os", report.os);
  text_member("arch", report.arch);
  text_member("ocrEngine", report.ocr_engine);
  text_member("samplesDir", report.samples_dir);
  flag_member("allPassed", report.all_passed);
  writer.key("checks");
  writer.begin_array();
  for (const CheckResult& check : report.checks) {
    writer.begin_object();
    text_member("name", check.name);
    flag_member("passed", check.passed);
    text_member("detail", check.detail);
    writer.end_object();
  }
  writer.end_array();
  writer.end_object();
  return std::move(writer).text();
}

int run_headless_selftest(const std::optional<std::string>& samples_dir) {
  // The same self-test run with the default span routes.
  return run_headless_selftest(samples_dir, pdf_ocr::default_span_routes());
}

int run_headless_selftest(const std::optional<std::string>& samples_dir, const pdf_ocr::SpanRoutes& routes) {
  const Result<fs::path> located = locate_samples_dir(samples_dir, process_search_places());
  // No report is written when no samples directory is found; only the error line goes to standard
  // error.
  if (!located) {
    std::fprintf(stderr, "%s\n", located.error().c_str());
    return 1;
  }
  // The clock is read once and passed to the batch run.
  const uint64_t clock = watch_folder::now_unix_secs();
  const SelftestReport report = make_report(*located, run_checks(*located, clock, routes));
  const std::string text = report_json(report) + "\n";
  // A report that could not be written is no pass, whatever the checks said.
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0;
  // Exits 0 only when every check passed and the full report reached standard output.
  return report.all_passed && written ? 0 : 1;
}

}  // namespace quorvel::selftest
