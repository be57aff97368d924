// One batch run of the watch folder: every PDF of the inbox read, parsed, checked, exported and summarised.
#include "watch/watch_folder_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "export/dispatch.h"
#include "routes/pdf_ocr.h"
#include "support/process.h"
#include "support/regular_file.h"
#include "support/sha256.h"
#include "support/text.h"
#include "support/thread_jobs.h"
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

// The configured formats in writing order: the defaults only for an empty list, blank entries dropped.
std::vector<std::string> effective_formats(const WatchFolderConfig& config) {
  std::vector<std::string> formats = config.export_formats.empty() ? default_formats() : config.export_formats;
  formats.erase(std::remove_if(formats.begin(), formats.end(),
                               [](const std::string& format) { return text::trim(format).empty(); }),
                formats.end());
  return formats;
}

// The export files of one PDF of a run, named apart from every earlier PDF's of the same run.
class ExportNames {
 public:
  explicit ExportNames(const std::vector<std::string>& formats) {
    for (const std::string& format : formats) {
      if (std::optional<exporter::ExportFormat> chosen = exporter::format_from_id(text::trim(format))) {
        writers_.push_back(*chosen);
      }
    }
  }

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

  std::vector<exporter::ExportFormat> writers_;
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

// Writes the statement in every format under `base`; the paths written are appended to the entry.
Status write_exports(const fs::path& output, const std::vector<std::string>& formats,
                     const types::StatementResult& statement, const std::string& base, WatchFileEntry& entry) {
  for (const std::string& format : formats) {
    const std::optional<exporter::ExportFormat> chosen = exporter::format_from_id(text::trim(format));
    if (!chosen) continue;
    const fs::path target = output / (base + std::string(export_suffix(*chosen)));
    Result<exporter::ExportedFile> file = exporter::export_statement(statement, *chosen);
    if (!file) return Error{"Failed to write " + path_text(target) + ": " + file.error()};
    if (Status s = replace_file_contents(target, file->bytes); !s) {
      return Error{"Failed to write " + path_text(target) + ": " + s.error()};
    }
    entry.exported_files.push_back(path_text(target));
  }
  return ok_status();
}

// A statement held for review takes away the exports an earlier version of the same PDF left under its names,
// so that the output folder holds only exports the manifest vouches for. Only files and links are removed; a
// folder standing at such a name was never an export.
Status remove_withheld_exports(const fs::path& output, const std::vector<std::string>& formats,
                               const std::string& base) {
  for (const std::string& format : formats) {
    const std::optional<exporter::ExportFormat> chosen = exporter::format_from_id(text::trim(format));
    if (!chosen) continue;
    const fs::path target = output / (base + std::string(export_suffix(*chosen)));
    struct stat own {};
    if (::lstat(target.c_str(), &own) != 0 || !(S_ISREG(own.st_mode) || S_ISLNK(own.st_mode))) continue;
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
      return Error{"Failed to remove " + path_text(target) + ": " + process::os_error_text(errno)};
    }
  }
  return ok_status();
}

// A NUL character would end the path early for the system, which would then use another folder.
Status check_folder_text(const char* role, const fs::path& folder) {
  if (!files::holds_nul(folder.native())) return ok_status();
  return Error{std::string("Invalid ") + role + " directory '" + path_text(folder) + "': " + files::kPathHoldsNul};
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
  const std::vector<std::string> formats = effective_formats(config);
  Result<std::vector<InboxPdf>> pdfs = scan_inbox(inbox);
  if (!pdfs) return Error{pdfs.error()};

  ReconciliationManifest manifest;
  manifest.generated_at_unix = run_clock;
  manifest.inbox_dir = path_text(inbox);
  manifest.output_dir = path_text(output);
  ExportNames export_names(formats);
  const threads::ParseThreads parse_threads;  // every statement of the run is read and parsed on these
  for (const InboxPdf& pdf : *pdfs) {
    WatchFileEntry entry;
    entry.file_name = text::sanitize_utf8(pdf.name) == pdf.name ? pdf.name : "statement.pdf";
    entry.source_path = path_text(pdf.path);
    entry.processed_at_unix = run_clock;
    const std::string base = export_names.claim(entry.file_name);

    // One read serves the digest and every route: a file replaced meanwhile cannot mix two versions. What
    // stands at the path must still be a regular file (a link to one counts, as in the scan).
    const Result<pdf_ocr::PdfInMemory> bytes = pdf_ocr::read_pdf_file(pdf.path.native(), files::FinalLink::follow);
    if (bytes) entry.source_sha256 = sha256::to_hex(sha256::digest(bytes->bytes));
    Result<pdf_ocr::StatementText> text = bytes ? steps.extract(*bytes, config.tesseract_path) : Error{bytes.error()};
    if (!text) {
      entry.extraction_engine = "none";
      entry.bank_profile = "Unknown";
      entry.status = EntryStatus::error;
      entry.message = "Extraction failed: " + text.error();
      ++manifest.error_count;
      manifest.entries.push_back(std::move(entry));
      continue;
    }
    entry.extraction_engine = text->extraction.engine;
    entry.used_ocr = text->extraction.used_ocr;
    const types::StatementResult statement = steps.parse(std::move(text).value(), entry.file_name);
    take_statement_figures(entry, statement);
    const types::ReconciliationSummary& summary = statement.reconciliation;
    if (!summary.reconciled || summary.discrepancy_cents != 0) {
      entry.discrepancy_cents = summary.discrepancy_cents;
      entry.status = EntryStatus::needs_review;
      entry.message = "NEEDS REVIEW: " + summary.status_message +
                      " (export withheld to prevent unbalanced accounting entry)";
      if (Status s = remove_withheld_exports(output, formats, base); !s) return Error{s.error()};
      ++manifest.needs_review_count;
      manifest.entries.push_back(std::move(entry));
      continue;
    }
    if (Status s = write_exports(output, formats, statement, base, entry); !s) return Error{s.error()};
    entry.status = EntryStatus::reconciled;
    entry.message = reconciled_message(entry.transaction_count);
    ++manifest.reconciled_count;
    manifest.entries.push_back(std::move(entry));
  }
  manifest.total_files = manifest.entries.size();

  const fs::path manifest_path = output / std::string(kManifestFileName);
  if (Status s = replace_file_contents(manifest_path, manifest_file_json(manifest)); !s) {
    return Error{"Failed to write '" + path_text(manifest_path) + "': " + s.error()};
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
