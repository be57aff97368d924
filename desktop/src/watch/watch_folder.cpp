// The watch folder's records: the configuration reader, the JSON writers, the clock and the default formats.
#include "watch/watch_folder.h"

#include <array>

namespace quorvel::watch_folder {

namespace {

using json::Field;
using json::Presence;
using json::Reader;

constexpr std::string_view kConfigExpected = "struct WatchFolderConfig";

Status read_string_element(Reader& reader, std::string& out) { return reader.read_string(out); }

const std::array<Field<WatchFolderConfig>, 5> kConfigFields = {{
    {"inboxDir", Presence::required, [](Reader& r, WatchFolderConfig& c) { return r.read_string(c.inbox_dir); }},
    {"outputDir", Presence::required, [](Reader& r, WatchFolderConfig& c) { return r.read_string(c.output_dir); }},
    {"exportFormats", Presence::defaulted,
     [](Reader& r, WatchFolderConfig& c) { return json::read_list(r, c.export_formats, read_string_element); }},
    {"tesseractPath", Presence::optional,
     [](Reader& r, WatchFolderConfig& c) { return r.read_optional_string(c.tesseract_path); }},
    {"pollIntervalMs", Presence::defaulted,
     [](Reader& r, WatchFolderConfig& c) { return r.read_u64(c.poll_interval_ms); }},
}};

void write_string_list(json::Writer& writer, const std::vector<std::string>& values) {
  writer.begin_array();
  for (const std::string& value : values) writer.string(value);
  writer.end_array();
}

}  // namespace

std::vector<std::string> default_formats() { return {"qbo", "xlsx"}; }

uint64_t unix_secs_at(std::chrono::system_clock::time_point time) {
  if (time.time_since_epoch().count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count());
}

uint64_t now_unix_secs() { return unix_secs_at(std::chrono::system_clock::now()); }

std::string_view entry_status_id(EntryStatus status) {
  switch (status) {
    case EntryStatus::reconciled:
      return "reconciled";
    case EntryStatus::needs_review:
      return "needs_review";
    case EntryStatus::error:
      return "error";
  }
  return "error";
}

Status read_watch_folder_config(json::Reader& reader, WatchFolderConfig& config) {
  return json::read_record(reader, config, kConfigExpected, kConfigFields);
}

Result<WatchFolderConfig> parse_watch_folder_config(std::string_view json_text) {
  return json::read_document(json_text, read_watch_folder_config);
}

void write_file_entry(json::Writer& writer, const WatchFileEntry& entry) {
  writer.begin_object();
  writer.key("fileName");
  writer.string(entry.file_name);
  writer.key("sourcePath");
  writer.string(entry.source_path);
  writer.key("sourceSha256");
  writer.string(entry.source_sha256);
  writer.key("processedAtUnix");
  writer.unsigned_integer(entry.processed_at_unix);
  writer.key("extractionEngine");
  writer.string(entry.extraction_engine);
  writer.key("usedOcr");
  writer.boolean(entry.used_ocr);
  writer.key("bankProfile");
  writer.string(entry.bank_profile);
  writer.key("transactionCount");
  writer.unsigned_integer(entry.transaction_count);
  writer.key("beginningBalanceCents");
  writer.integer(entry.beginning_balance_cents);
  writer.key("computedEndingBalanceCents");
  writer.integer(entry.computed_ending_balance_cents);
  writer.key("statementEndingBalanceCents");
  writer.integer(entry.statement_ending_balance_cents);
  writer.key("discrepancyCents");
  writer.integer(entry.discrepancy_cents);
  writer.key("status");
  writer.string(entry_status_id(entry.status));
  writer.key("exportedFiles");
  write_string_list(writer, entry.exported_files);
  writer.key("message");
  writer.string(entry.message);
  writer.end_object();
}

void write_manifest(json::Writer& writer, const ReconciliationManifest& manifest) {
  writer.begin_object();
  writer.key("schemaVersion");
  writer.unsigned_integer(manifest.schema_version);
  writer.key("generatedAtUnix");
  writer.unsigned_integer(manifest.generated_at_unix);
  writer.key("inboxDir");
  writer.string(manifest.inbox_dir);
  writer.key("outputDir");
  writer.string(manifest.output_dir);
  writer.key("totalFiles");
  writer.unsigned_integer(manifest.total_files);
  writer.key("reconciledCount");
  writer.unsigned_integer(manifest.reconciled_count);
  writer.key("needsReviewCount");
  writer.unsigned_integer(manifest.needs_review_count);
  writer.key("errorCount");
  writer.unsigned_integer(manifest.error_count);
  writer.key("entries");
  writer.begin_array();
  for (const WatchFileEntry& entry : manifest.entries) write_file_entry(writer, entry);
  writer.end_array();
  writer.end_object();
}

void write_run_report(json::Writer& writer, const WatchFolderRunReport& report) {
  writer.begin_object();
  writer.key("manifestPath");
  writer.string(report.manifest_path);
  writer.key("manifest");
  write_manifest(writer, report.manifest);
  writer.end_object();
}

void write_status(json::Writer& writer, const WatchFolderStatus& status) {
  writer.begin_object();
  writer.key("running");
  writer.boolean(status.running);
  writer.key("inboxDir");
  writer.optional_string(status.inbox_dir);
  writer.key("outputDir");
  writer.optional_string(status.output_dir);
  writer.key("exportFormats");
  write_string_list(writer, status.export_formats);
  writer.key("lastRunUnix");
  if (status.last_run_unix) {
    writer.unsigned_integer(*status.last_run_unix);
  } else {
    writer.null();
  }
  writer.key("totalRuns");
  writer.unsigned_integer(status.total_runs);
  writer.key("lastReport");
  if (status.last_report) {
    write_run_report(writer, *status.last_report);
  } else {
    writer.null();
  }
  writer.key("lastError");
  writer.optional_string(status.last_error);
  writer.end_object();
}

std::string run_report_json(const WatchFolderRunReport& report) {
  json::Writer writer;
  write_run_report(writer, report);
  return std::move(writer).text();
}

std::string status_json(const WatchFolderStatus& status) {
  json::Writer writer;
  write_status(writer, status);
  return std::move(writer).text();
}

std::string manifest_file_json(const ReconciliationManifest& manifest) {
  json::Writer writer(json::Writer::Style::indented);
  write_manifest(writer, manifest);
  return std::move(writer).text();
}

}  // namespace quorvel::watch_folder
