// The watch folder's records (configuration, status, run report, manifest and its entries) and their JSON.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.h"
#include "support/result.h"

namespace quorvel::watch_folder {

// A new list "qbo", "xlsx": the formats used when none are configured.
[[nodiscard]] std::vector<std::string> default_formats();

// Whole seconds since 1970-01-01T00:00:00Z by the wall clock; 0 when the clock reads earlier than that.
[[nodiscard]] uint64_t now_unix_secs();
[[nodiscard]] uint64_t unix_secs_at(std::chrono::system_clock::time_point time);

// What the page sends to start watching or to run once. Only ever read, never written.
struct WatchFolderConfig {
  std::string inbox_dir;   // trimmed by a batch run; kept as given everywhere else
  std::string output_dir;  // trimmed by a batch run; kept as given everywhere else
  std::vector<std::string> export_formats = default_formats();  // in writing order; may be empty or hold blanks
  std::optional<std::string> tesseract_path;
  uint64_t poll_interval_ms = 2500;  // held to 500..60000 by a start
  bool operator==(const WatchFolderConfig&) const = default;
};

enum class EntryStatus : uint8_t { reconciled, needs_review, error };
// "reconciled", "needs_review", "error".
[[nodiscard]] std::string_view entry_status_id(EntryStatus status);

// One PDF of a batch run.
struct WatchFileEntry {
  std::string file_name;      // "statement.pdf" when the name is not UTF-8
  std::string source_path;    // path text: invalid UTF-8 as U+FFFD
  std::string source_sha256;  // 64 lower-case hex digits, or empty when the file could not be read
  uint64_t processed_at_unix = 0;
  std::string extraction_engine;  // "none" when extraction failed
  bool used_ocr = false;
  std::string bank_profile;  // the bank's display name; "Unknown" when extraction failed
  uint64_t transaction_count = 0;
  int64_t beginning_balance_cents = 0;
  int64_t computed_ending_balance_cents = 0;
  int64_t statement_ending_balance_cents = 0;
  int64_t discrepancy_cents = 0;  // nonzero only for needs_review
  EntryStatus status = EntryStatus::error;
  std::vector<std::string> exported_files;  // full paths in writing order; only for reconciled
  std::string message;
  bool operator==(const WatchFileEntry&) const = default;
};

// The summary of one batch run, written as "reconciliation-manifest.json" beside the exports.
struct ReconciliationManifest {
  uint32_t schema_version = 1;
  uint64_t generated_at_unix = 0;
  std::string inbox_dir;   // trimmed
  std::string output_dir;  // trimmed
  uint64_t total_files = 0;
  uint64_t reconciled_count = 0;
  uint64_t needs_review_count = 0;
  uint64_t error_count = 0;
  std::vector<WatchFileEntry> entries;  // in processing (file-name) order
  bool operator==(const ReconciliationManifest&) const = default;
};

struct WatchFolderRunReport {
  std::string manifest_path;
  ReconciliationManifest manifest;
  bool operator==(const WatchFolderRunReport&) const = default;
};

// The watch folder's state as the page sees it.
struct WatchFolderStatus {
  bool running = false;
  std::optional<std::string> inbox_dir;   // as given to the last successful start
  std::optional<std::string> output_dir;  // as given to the last successful start
  std::vector<std::string> export_formats = default_formats();
  std::optional<uint64_t> last_run_unix;
  uint64_t total_runs = 0;  // successful runs since the last start, its own first run included
  std::optional<WatchFolderRunReport> last_report;
  std::optional<std::string> last_error;  // the last failed run of the worker; cleared by a start or a success
  bool operator==(const WatchFolderStatus&) const = default;
};

// Reads a configuration (object or array form) at the reader's position.
[[nodiscard]] Status read_watch_folder_config(json::Reader& reader, WatchFolderConfig& config);
// Reads a whole JSON text as a configuration; the error ends with " at line L column C".
[[nodiscard]] Result<WatchFolderConfig> parse_watch_folder_config(std::string_view json_text);

// Writers: keys in a fixed order, every key always written, absent values as null.
void write_file_entry(json::Writer& writer, const WatchFileEntry& entry);
void write_manifest(json::Writer& writer, const ReconciliationManifest& manifest);
void write_run_report(json::Writer& writer, const WatchFolderRunReport& report);
void write_status(json::Writer& writer, const WatchFolderStatus& status);

// Reads a manifest file's text (as manifest_file_json writes it); the error ends with " at line L column C".
[[nodiscard]] Result<ReconciliationManifest> parse_manifest(std::string_view json_text);

// Compact forms for command answers; the manifest file's form indented by two blanks.
[[nodiscard]] std::string run_report_json(const WatchFolderRunReport& report);
[[nodiscard]] std::string status_json(const WatchFolderStatus& status);
[[nodiscard]] std::string manifest_file_json(const ReconciliationManifest& manifest);

}  // namespace quorvel::watch_folder
