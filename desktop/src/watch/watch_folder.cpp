// The watch folder's records: the configuration reader, the JSON writers, the clock and the default formats.
#include "watch/watch_folder.h"

#include <array>

namespace quorvel::watch_folder {

namespace {

using json::Field;
using json::Presence;
using json::Reader;

// The type name handed to read_record for the configuration record; the entry and manifest readers
// below pass theirs inline.
constexpr std::string_view kConfigExpected = "struct WatchFolderConfig";

// Has the element-reader shape json::read_list takes, so both string lists (exportFormats here,
// exportedFiles below) reuse Reader::read_string for each element.
Status read_string_element(Reader& reader, std::string& out) { return reader.read_string(out); }

// Readers only, no writers: the configuration comes from the page and is never written back as
// JSON. Only inboxDir and outputDir are required; exportFormats and pollIntervalMs are marked
// defaulted, and tesseractPath is optional and read into the std::optional member through
// read_optional_string.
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

// Writes the strings as an array in vector order, and an empty vector as []. The status's
// exportFormats and each entry's exportedFiles both go through here, so the two lists share one
// JSON shape.
void write_string_list(json::Writer& writer, const std::vector<std::string>& values) {
  writer.begin_array();
  for (const std::string& value : values) writer.string(value);
  writer.end_array();
}


// read_variant gives the index of the matched id in kIds, and the cast turns that index into the
// enumerator. So kIds must list the ids in the enum's declaration order: "needs_review" is index
// 1, which casts to EntryStatus::needs_review. entry_status_id must spell them the same way, or a
// manifest written here would not read back.
Status read_entry_status(Reader& reader, EntryStatus& status) {
  static constexpr std::string_view kIds[] = {"reconciled", "needs_review", "error"};
  const Result<size_t> index =
      reader.read_variant(kIds, std::size(kIds), "enum EntryStatus", "`reconciled`, `needs_review` or `error`");
  // On a failed read, `status` keeps its old value and the reader's error text is passed up.
  if (!index) return Error{index.error()};
  status = static_cast<EntryStatus>(*index);
  return ok_status();
}

// One table per record serves the manifest file's writer and its reader, so the two cannot drift apart.
const std::array<Field<WatchFileEntry>, 15> kEntryFields = {{
    {"fileName", Presence::required, [](Reader& r, WatchFileEntry& e) { return r.read_string(e.file_name); },
     [](json::Writer& w, const WatchFileEntry& e) { w.string(e.file_name); }},
    {"sourcePath", Presence::required, [](Reader& r, WatchFileEntry& e) { return r.read_string(e.source_path); },
     [](json::Writer& w, const WatchFileEntry& e) { w.string(e.source_path); }},
    {"sourceSha256", Presence::required, [](Reader& r, WatchFileEntry& e) { return r.read_string(e.source_sha256); },
     [](json::Writer& w, const WatchFileEntry& e) { w.string(e.source_sha256); }},
    {"processedAtUnix", Presence::required,
     [](Reader& r, WatchFileEntry& e) { return r.read_u64(e.processed_at_unix); },
     [](json::Writer& w, const WatchFileEntry& e) { w.unsigned_integer(e.processed_at_unix); }},
    {"extractionEngine", Presence::required,
     [](Reader& r, WatchFileEntry& e) { return r.read_string(e.extraction_engine); },
     [](json::Writer& w, const WatchFileEntry& e) { w.string(e.extraction_engine); }},
    {"usedOcr", Presence::required, [](Reader& r, WatchFileEntry& e) { return r.read_bool(e.used_ocr); },
     [](json::Writer& w, const WatchFileEntry& e) { w.boolean(e.used_ocr); }},
    {"bankProfile", Presence::required, [](Reader& r, WatchFileEntry& e) { return r.read_string(e.bank_profile); },
     [](json::Writer& w, const WatchFileEntry& e) { w.string(e.bank_profile); }},
    {"transactionCount", Presence::required,
     [](Reader& r, WatchFileEntry& e) { return r.read_u64(e.transaction_count); },
     [](json::Writer& w, const WatchFileEntry& e) { w.unsigned_integer(e.transaction_count); }},
    {"beginningBalanceCents", Presence::required,
     [](Reader& r, WatchFileEntry& e) { return r.read_i64(e.beginning_balance_cents); },
     [](json::Writer& w, const WatchFileEntry& e) { w.integer(e.beginning_balance_cents); }},
    {"computedEndingBalanceCents", Presence::required,
     [](Reader& r, WatchFileEntry& e) { return r.read_i64(e.computed_ending_balance_cents); },
     [](json::Writer& w, const WatchFileEntry& e) { w.integer(e.computed_ending_balance_cents); }},
    {"statementEndingBalanceCents", Presence::required,
     [](Reader& r, WatchFileEntry& e) { return r.read_i64(e.statement_ending_balance_cents); },
     [](json::Writer& w, const WatchFileEntry& e) { w.integer(e.statement_ending_balance_cents); }},
    {"discrepancyCents", Presence::required,
     [](Reader& r, WatchFileEntry& e) { return r.read_i64(e.discrepancy_cents); },
     [](json::Writer& w, const WatchFileEntry& e) { w.integer(e.discrepancy_cents); }},
    {"status", Presence::required, [](Reader& r, WatchFileEntry& e) { return read_entry_status(r, e.status); },
     [](json::Writer& w, const WatchFileEntry& e) { w.string(entry_status_id(e.status)); }},
    {"exportedFiles", Presence::required,
     [](Reader& r, WatchFileEntry& e) { return json::read_list(r, e.exported_files, read_string_element); },
     [](json::Writer& w, const WatchFileEntry& e) { write_string_list(w, e.exported_files); }},
    {"message", Presence::required, [](Reader& r, WatchFileEntry& e) { return r.read_string(e.message); },
     [](json::Writer& w, const WatchFileEntry& e) { w.string(e.message); }},
}};

// Element reader for the manifest's entries list. It reads each element as a whole WatchFileEntry
// object with the same table the writer uses.
Status read_file_entry(Reader& reader, WatchFileEntry& entry) {
  return json::read_record(reader, entry, "struct WatchFileEntry", kEntryFields);
}

// The counts are written and read exactly as the struct holds them. No reader in this table checks
// them against entries, so a writer must set them first; count_entries in output_changes.cpp does
// this.
const std::array<Field<ReconciliationManifest>, 9> kManifestFields = {{
    {"schemaVersion", Presence::required,
     [](Reader& r, ReconciliationManifest& m) { return r.read_u32(m.schema_version); },
     [](json::Writer& w, const ReconciliationManifest& m) { w.unsigned_integer(m.schema_version); }},
    {"generatedAtUnix", Presence::required,
     [](Reader& r, ReconciliationManifest& m) { return r.read_u64(m.generated_at_unix); },
     [](json::Writer& w, const ReconciliationManifest& m) { w.unsigned_integer(m.generated_at_unix); }},
    {"inboxDir", Presence::required, [](Reader& r, ReconciliationManifest& m) { return r.read_string(m.inbox_dir); },
     [](json::Writer& w, const ReconciliationManifest& m) { w.string(m.inbox_dir); }},
    {"outputDir", Presence::required,
     [](Reader& r, ReconciliationManifest& m) { return r.read_string(m.output_dir); },
     [](json::Writer& w, const ReconciliationManifest& m) { w.string(m.output_dir); }},
    {"totalFiles", Presence::required, [](Reader& r, ReconciliationManifest& m) { return r.read_u64(m.total_files); },
     [](json::Writer& w, const ReconciliationManifest& m) { w.unsigned_integer(m.total_files); }},
    {"reconciledCount", Presence::required,
     [](Reader& r, ReconciliationManifest& m) { return r.read_u64(m.reconciled_count); },
     [](json::Writer& w, const ReconciliationManifest& m) { w.unsigned_integer(m.reconciled_count); }},
    {"needsReviewCount", Presence::required,
     [](Reader& r, ReconciliationManifest& m) { return r.read_u64(m.needs_review_count); },
     [](json::Writer& w, const ReconciliationManifest& m) { w.unsigned_integer(m.needs_review_count); }},
    {"errorCount", Presence::required, [](Reader& r, ReconciliationManifest& m) { return r.read_u64(m.error_count); },
     [](json::Writer& w, const ReconciliationManifest& m) { w.unsigned_integer(m.error_count); }},
    {"entries", Presence::required,
     [](Reader& r, ReconciliationManifest& m) { return json::read_list(r, m.entries, read_file_entry); },
     [](json::Writer& w, const ReconciliationManifest& m) {
       // Each entry is written inline with write_record and the entry table, as write_file_entry
       // does for a single entry. That keeps every element in the shape read_file_entry expects.
       w.begin_array();
       for (const WatchFileEntry& entry : m.entries) json::write_record(w, entry, kEntryFields);
       w.end_array();
     }},
}};

// The top-level reader that parse_manifest hands to json::read_document.
Status read_manifest(Reader& reader, ReconciliationManifest& manifest) {
  return json::read_record(reader, manifest, "struct ReconciliationManifest", kManifestFields);
}
}  // namespace

// Each call builds a fresh vector. WatchFolderConfig and WatchFolderStatus use it as a member
// initializer, so both start with qbo and then xlsx.
std::vector<std::string> default_formats() { return {"qbo", "xlsx"}; }

// A time before the epoch has a negative tick count and gives 0, instead of wrapping to a huge
// unsigned value. Otherwise duration_cast truncates to whole seconds, so 1.9 s after the epoch
// gives 1.
uint64_t unix_secs_at(std::chrono::system_clock::time_point time) {
  if (time.time_since_epoch().count() < 0) return 0;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count());
}

// Reads system_clock, the wall clock, so successive values can step back if the system time is set
// back.
uint64_t now_unix_secs() { return unix_secs_at(std::chrono::system_clock::now()); }

// The ids match kIds in read_entry_status. The switch has no default case, so every enumerator
// must be listed here.
std::string_view entry_status_id(EntryStatus status) {
  switch (status) {
    case EntryStatus::reconciled:
      return "reconciled";
    case EntryStatus::needs_review:
      return "needs_review";
    case EntryStatus::error:
      return "error";
  }
  // Reached only for a value outside the three enumerators, such as one cast from a stray number,
  // which is then reported as "error".
  return "error";
}

// Reads a configuration embedded in a larger JSON value, starting at the reader's current
// position.
Status read_watch_folder_config(json::Reader& reader, WatchFolderConfig& config) {
  return json::read_record(reader, config, kConfigExpected, kConfigFields);
}

// Runs read_watch_folder_config over a whole text through json::read_document.
Result<WatchFolderConfig> parse_watch_folder_config(std::string_view json_text) {
  return json::read_document(json_text, read_watch_folder_config);
}

// Uses the same table as the manifest's entries, so a lone entry has the same keys in the same
// order.
void write_file_entry(json::Writer& writer, const WatchFileEntry& entry) {
  json::write_record(writer, entry, kEntryFields);
}

void write_manifest(json::Writer& writer, const ReconciliationManifest& manifest) {
  json::write_record(writer, manifest, kManifestFields);
}

Result<ReconciliationManifest> parse_manifest(std::string_view json_text) {
  return json::read_document(json_text, read_manifest);
}

// Nests the full manifest under "manifest", after the path it was written to.
void write_run_report(json::Writer& writer, const WatchFolderRunReport& report) {
  writer.begin_object();
  writer.key("manifestPath");
  writer.string(report.manifest_path);
  writer.key("manifest");
  write_manifest(writer, report.manifest);
  writer.end_object();
}

// Written by hand rather than from a table, since a status is only sent and has no reader here.
// All eight keys are written every time, with absent values as null.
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
  // An unset last run is written as null rather than 0, so it stays distinct from a run at time 0.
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

// A default-constructed writer gives the compact form used for command answers; the rvalue call to
// text() consumes the writer.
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

// Uses the indented style for the manifest file saved on disk, which parse_manifest reads back.
std::string manifest_file_json(const ReconciliationManifest& manifest) {
  json::Writer writer(json::Writer::Style::indented);
  write_manifest(writer, manifest);
  return std::move(writer).text();
}

}  // namespace quorvel::watch_folder
