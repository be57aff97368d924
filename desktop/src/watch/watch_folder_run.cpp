// One batch run of the watch folder: every PDF of the inbox read, parsed, checked, exported and summarised.
#include "watch/watch_folder_run.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <utility>

#include "export/dispatch.h"
#include "routes/pdf_ocr.h"
#include "support/regular_file.h"
#include "support/sha256.h"
#include "support/stop_request.h"
#include "support/text.h"
#include "support/thread_jobs.h"
#include "watch/output_changes.h"
#include "watch/watch_folder_files.h"

namespace quorvel::watch_folder {

namespace {

namespace fs = std::filesystem;

// Every run of the process takes this for its whole length, so that two runs (the worker's, a start's first
// run, a run-once command) never write the same export files or manifest at the same time.
std::mutex& batch_mutex() {
  static std::mutex mutex;
  return mutex;
}

// The file a batch run writes for each format, after the statement's base name.
std::string_view export_suffix(exporter::ExportFormat format) {
  switch (format) {
    case exporter::ExportFormat::qbo:
      return ".qbo";
    case exporter::ExportFormat::iif:
      return ".iif";
    case exporter::ExportFormat::standard_csv:
      return ".csv";
    case exporter::ExportFormat::xero_csv:
      return "_xero.csv";
    case exporter::ExportFormat::xlsx:
      return "_audit.xlsx";
  }
  return "";
}

// The configured formats in writing order, read once: the defaults only for an empty list; blank entries and
// identifiers no writer answers to are skipped; a format named twice is written (and listed) twice.
std::vector<exporter::ExportFormat> chosen_formats(const WatchFolderConfig& config) {
  const std::vector<std::string> ids = config.export_formats.empty() ? default_formats() : config.export_formats;
  std::vector<exporter::ExportFormat> formats;
  for (const std::string& id : ids) {
    if (std::optional<exporter::ExportFormat> chosen = exporter::format_from_id(text::trim(id))) {
      formats.push_back(*chosen);
    }
  }
  return formats;
}

fs::path export_path(const fs::path& output, const std::string& base, exporter::ExportFormat format) {
  return output / (base + std::string(export_suffix(format)));
}

Result<atomic_write::StagedFile> stage(const BatchSteps& steps, const fs::path& target, std::string_view bytes) {
  return steps.stage ? steps.stage(target, bytes) : atomic_write::stage_replacement(target, bytes);
}

// The export files of one PDF of a run, named apart from every earlier PDF's of the same run.
class ExportNames {
 public:
  explicit ExportNames(const std::vector<exporter::ExportFormat>& formats) : writers_(formats) {}

  // The base for a PDF's exports: its own base name, or that name with "-2", "-3", ... when a file it would
  // write is already taken by an earlier PDF of the run. Names are compared ignoring ASCII case, since an
  // output folder on a case-insensitive file system holds "Jan.qbo" and "jan.qbo" as one file. Every PDF of
  // the run claims its names, whatever its outcome, so a PDF's names never depend on how another one fared.
  std::string claim(std::string_view file_name) {
    const std::string base = export_base_name(file_name);
    for (uint64_t number = 1;; ++number) {
      std::string candidate = number == 1 ? base : base + "-" + std::to_string(number);
      const std::vector<std::string> names = lower_case_names(candidate);
      const bool free = std::none_of(names.begin(), names.end(),
                                     [this](const std::string& name) { return claimed_.count(name) != 0; });
      if (!free) continue;
      claimed_.insert(names.begin(), names.end());
      return candidate;
    }
  }

 private:
  std::vector<std::string> lower_case_names(const std::string& base) const {
    std::vector<std::string> names;
    for (exporter::ExportFormat writer : writers_) {
      names.push_back(text::ascii_lower(base + std::string(export_suffix(writer))));
    }
    return names;
  }

  const std::vector<exporter::ExportFormat> writers_;
  std::set<std::string> claimed_;
};

struct InboxPdf {
  std::string name;  // the directory entry's bytes
  fs::path path;
};

Result<std::vector<InboxPdf>> scan_inbox(const fs::path& inbox) {
  Result<std::vector<std::string>> names = list_directory_names(inbox);
  if (!names) return Error{"Failed to scan inbox '" + path_text(inbox) + "': " + names.error()};
  std::vector<InboxPdf> pdfs;
  for (std::string& name : *names) {
    if (name.front() == '.' || !has_pdf_extension(name)) continue;
    fs::path path = inbox / name;
    if (!is_regular_file_following_links(path)) continue;
    pdfs.push_back(InboxPdf{std::move(name), std::move(path)});
  }
  std::sort(pdfs.begin(), pdfs.end(), [](const InboxPdf& a, const InboxPdf& b) { return a.name < b.name; });
  return pdfs;
}

std::string reconciled_message(uint64_t transaction_count) {
  return "RECONCILED ($0.00 diff) \u00B7 " + std::to_string(transaction_count) +
         " transactions exported automatically.";
}

void take_statement_figures(WatchFileEntry& entry, const types::StatementResult& statement) {
  entry.bank_profile = statement.metadata.bank_name;
  entry.transaction_count = statement.transactions.size();
  entry.beginning_balance_cents = statement.reconciliation.beginning_balance_cents;
  entry.computed_ending_balance_cents = statement.reconciliation.computed_ending_balance_cents;
  entry.statement_ending_balance_cents = statement.reconciliation.statement_ending_balance_cents;
}

// One export of a statement, written under a temporary name beside `target`.
struct StagedExport {
  fs::path target;
  atomic_write::StagedFile file;
};

// The statement's export files under `base`. Staged together, so that a failure part way drops them all: the
// statement has all its formats or none.
Result<std::vector<StagedExport>> stage_exports(const fs::path& output, const std::vector<exporter::ExportFormat>& formats,
                                    const types::StatementResult& statement, const std::string& base,
                                    const BatchSteps& steps) {
  std::vector<StagedExport> staged;
  for (const exporter::ExportFormat format : formats) {
    const fs::path target = export_path(output, base, format);
    Result<exporter::ExportedFile> file = exporter::export_statement(statement, format);
    if (!file) return Error{"Failed to write " + path_text(target) + ": " + file.error()};
    Result<atomic_write::StagedFile> written = stage(steps, target, file->bytes);
    if (!written) return Error{"Failed to write " + path_text(target) + ": " + written.error()};
    staged.push_back(StagedExport{target, std::move(written).value()});
  }
  return staged;
}

// A NUL character would end the path early for the system, which would then use another folder.
Status check_folder_text(const char* role, const fs::path& folder) {
  if (!files::holds_nul(folder.native())) return ok_status();
  return Error{std::string("Invalid ") + role + " directory '" + path_text(folder) + "': " + files::kPathHoldsNul};
}

// The entry of a PDF whose handling failed: its name, path, digest and time stay, every figure goes.
void finish_as_error(WatchFileEntry& entry, const std::string& message) {
  WatchFileEntry kept;
  kept.file_name = std::move(entry.file_name);
  kept.source_path = std::move(entry.source_path);
  kept.source_sha256 = std::move(entry.source_sha256);
  kept.processed_at_unix = entry.processed_at_unix;
  entry = std::move(kept);
  entry.extraction_engine = "none";
  entry.used_ocr = false;
  entry.bank_profile = "Unknown";
  entry.status = EntryStatus::error;
  entry.message = message;
}

// The first part of a PDF's handling, which no failure of the PDF itself can end as the run's failure: the
// read, the routes and the engine. Running out of memory on one PDF (a page the engine cannot hold, a file read
// whole) makes that PDF's error entry and the run goes on. Nothing when the entry is already an error.
std::optional<types::StatementResult> read_statement(const InboxPdf& pdf, const WatchFolderConfig& config,
                                                     const BatchSteps& steps, WatchFileEntry& entry) {
  try {
    // One read serves the digest and every route: a file replaced meanwhile cannot mix two versions. What
    // stands at the path must still be a regular file (a link to one counts, as in the scan).
    const Result<pdf_ocr::PdfInMemory> bytes = pdf_ocr::read_pdf_file(pdf.path.native(), files::FinalLink::follow);
    if (bytes) entry.source_sha256 = sha256::to_hex(sha256::digest(bytes->bytes));
    Result<pdf_ocr::StatementText> text = bytes ? steps.extract(*bytes, config.tesseract_path) : Error{bytes.error()};
    if (!text) {
      finish_as_error(entry, "Extraction failed: " + text.error());
      return {};
    }
    entry.extraction_engine = text->extraction.engine;
    entry.used_ocr = text->extraction.used_ocr;
    return steps.parse(std::move(text).value(), entry.file_name);
  } catch (const std::bad_alloc&) {
    finish_as_error(entry, "Extraction failed: Failed to load PDF '" + entry.source_path +
                               "': out of memory while reading the statement");
    return {};
  }
}

// The first export name of the statement's that the output folder cannot hold, as the entry's message.
std::optional<std::string> unfit_export_name(const fs::path& output, const std::vector<exporter::ExportFormat>& formats,
                                             const std::string& base) {
  for (const exporter::ExportFormat format : formats) {
    const fs::path target = export_path(output, base, format);
    if (Status s = atomic_write::check_target_fits(target); !s) {
      return "Export failed: the PDF's name is too long for its exports in the output folder: Failed to write " +
             path_text(target) + ": " + s.error();
    }
  }
  return std::nullopt;
}

Result<WatchFolderRunReport> run_batch(const WatchFolderConfig& config, std::optional<uint64_t> clock,
                                       const BatchSteps& steps) {
  const uint64_t run_clock = clock ? *clock : now_unix_secs();
  const fs::path inbox(std::string(text::trim(config.inbox_dir)));
  const fs::path output(std::string(text::trim(config.output_dir)));

  if (Status s = check_folder_text("inbox", inbox); !s) return Error{s.error()};
  if (Status s = check_folder_text("output", output); !s) return Error{s.error()};
  std::error_code error;
  if (!fs::is_directory(inbox, error)) return Error{"Inbox directory does not exist: " + path_text(inbox)};
  // An empty output text means the current directory, which exists.
  if (!output.empty()) {
    fs::create_directories(output, error);
    if (error) {
      return Error{"Failed to create output directory '" + path_text(output) + "': " + error.message()};
    }
  }
  // What a run that ended abruptly (a crash, a power cut) left staged is of no use to anyone now.
  atomic_write::remove_abandoned_temporaries(output);
  const fs::path manifest_path = output / std::string(kManifestFileName);
  if (Status s = atomic_write::check_target_fits(manifest_path); !s) {
    return Error{"Failed to write '" + path_text(manifest_path) + "': " + s.error()};
  }
  const std::vector<exporter::ExportFormat> formats = chosen_formats(config);
  Result<std::vector<InboxPdf>> pdfs = scan_inbox(inbox);
  if (!pdfs) return Error{pdfs.error()};

  ReconciliationManifest manifest;
  manifest.generated_at_unix = run_clock;
  manifest.inbox_dir = path_text(inbox);
  manifest.output_dir = path_text(output);
  ExportNames export_names(formats);
  OutputChanges changes;
  const threads::ParseThreads parse_threads;  // every statement of the run is read and parsed on these
  for (const InboxPdf& pdf : *pdfs) {
    if (stop_request::requested()) return Error{std::string(kRunStopped)};
    WatchFileEntry& entry = manifest.entries.emplace_back();
    entry.file_name = text::sanitize_utf8(pdf.name) == pdf.name ? pdf.name : "statement.pdf";
    entry.source_path = path_text(pdf.path);
    entry.processed_at_unix = run_clock;
    const std::string base = export_names.claim(entry.file_name);

    const std::optional<types::StatementResult> read = read_statement(pdf, config, steps, entry);
    // A read the stop ended is no outcome of the PDF's: nothing of it is kept, and it is read again next time.
    if (stop_request::requested()) return Error{std::string(kRunStopped)};
    if (!read) continue;
    const types::StatementResult& statement = *read;
    take_statement_figures(entry, statement);
    const types::ReconciliationSummary& summary = statement.reconciliation;
    if (!summary.reconciled || summary.discrepancy_cents != 0) {
      entry.discrepancy_cents = summary.discrepancy_cents;
      entry.status = EntryStatus::needs_review;
      entry.message = "NEEDS REVIEW: " + summary.status_message +
                      " (export withheld to prevent unbalanced accounting entry)";
      for (const exporter::ExportFormat format : formats) changes.withhold(export_path(output, base, format));
      continue;
    }
    if (std::optional<std::string> unfit = unfit_export_name(output, formats, base)) {
      finish_as_error(entry, *unfit);
      continue;
    }
    Result<std::vector<StagedExport>> staged = Error{""};
    try {
      staged = stage_exports(output, formats, statement, base, steps);
    } catch (const std::bad_alloc&) {
      // What was staged of the statement's files goes with the exception: it has all its formats or none.
      finish_as_error(entry, "Extraction failed: Failed to write the exports of '" + entry.source_path +
                                 "': out of memory");
      continue;
    }
    if (!staged) return Error{staged.error()};
    for (StagedExport& written : *staged) {
      entry.exported_files.push_back(path_text(written.target));
      changes.add_export(written.target, std::move(written.file));
    }
    entry.status = EntryStatus::reconciled;
    entry.message = reconciled_message(entry.transaction_count);
  }
  count_entries(manifest);

  // Every file of the run is written before any is put in place, the manifest that stands while exports are
  // changed included.
  Result<atomic_write::StagedFile> manifest_file = stage(steps, manifest_path, manifest_file_json(manifest));
  if (!manifest_file) return Error{"Failed to write '" + path_text(manifest_path) + "': " + manifest_file.error()};
  std::optional<atomic_write::StagedFile> interim_file;
  if (std::optional<ReconciliationManifest> interim = changes.interim_manifest(manifest_path, manifest)) {
    Result<atomic_write::StagedFile> staged = stage(steps, manifest_path, manifest_file_json(*interim));
    if (!staged) return Error{"Failed to write '" + path_text(manifest_path) + "': " + staged.error()};
    interim_file = std::move(staged).value();
  }
  if (Status s = changes.put_in_place(interim_file ? &*interim_file : nullptr, *manifest_file, manifest_path,
                                      steps.before_change);
      !s) {
    return Error{s.error()};
  }
  return WatchFolderRunReport{path_text(manifest_path), std::move(manifest)};
}

}  // namespace

std::string export_base_name(std::string_view file_name) {
  const size_t dot = file_name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
  std::string base;
  for (size_t offset = 0; offset < stem.size();) {
    const text::Decoded decoded = text::decode_utf8(stem, offset);
    const char c = stem[offset];
    base.push_back(decoded.length == 1 && (text::is_ascii_alpha(c) || text::is_ascii_digit(c) || c == '-') ? c : '_');
    offset += decoded.length;
  }
  return base.empty() ? "statement" : base;
}

Result<WatchFolderRunReport> process_watch_folder_once(const WatchFolderConfig& config, std::optional<uint64_t> clock) {
  return process_watch_folder_once(config, clock, default_batch_steps());
}

Result<WatchFolderRunReport> process_watch_folder_once(const WatchFolderConfig& config, std::optional<uint64_t> clock,
                                                       const BatchSteps& steps) {
  // Nothing thrown below (an allocation failure, a stand-in step) may leave the run as anything but an error.
  try {
    const std::lock_guard<std::mutex> lock(batch_mutex());
    return run_batch(config, clock, steps);
  } catch (const std::exception& failure) {
    return Error{std::string("Watch folder run failed: ") + failure.what()};
  } catch (...) {
    return Error{"Watch folder run failed: unknown error"};
  }
}

}  // namespace quorvel::watch_folder
