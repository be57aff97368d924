// Command answers: the fixed runtime facts and the compact JSON of every answer record.
#include "commands/answers.h"

#include <array>

#include "identity/runtime_identity.h"
#include "identity/version.h"
#include "statement/types_json.h"
#include "support/json.h"

namespace quorvel::commands {

// Every field comes from a compile-time constant, so each call returns the same values.
DesktopRuntimeInfo desktop_runtime_info() {
  DesktopRuntimeInfo info;
  info.app_name = "Quorvel";
  info.version = std::string(desktop::kAppVersion);
  info.engine_version = std::string(runtime_identity::kEngineVersion);
  info.os = std::string(runtime_identity::kOperatingSystem);
  info.arch = std::string(runtime_identity::kArchitecture);
  info.ocr_engine = std::string(runtime_identity::kOcrEngine);
  return info;
}

namespace {

using json::Field;
using json::Presence;
using json::Writer;

// Write-only field tables: the answers are never read back here.
template <class Record>
constexpr Field<Record> answer_field(std::string_view key, void (*write)(Writer&, const Record&)) {
  // The reader is null because these records are only written. Marking each field required means
  // write_record is given every key.
  return Field<Record>{key, Presence::required, nullptr, write};
}

// Each entry pairs a camelCase key with a captureless lambda. Such a lambda converts to the
// function pointer answer_field takes, which lets the whole table be a constexpr std::array whose
// type and length are deduced.
constexpr std::array kParseResponseFields = {
    answer_field<NativeParseResponse>(
        "statement", [](Writer& w, const NativeParseResponse& r) { types_json::write_statement_result(w, r.statement); }),
    answer_field<NativeParseResponse>("extractionEngine",
                                      [](Writer& w, const NativeParseResponse& r) { w.string(r.extraction_engine); }),
    answer_field<NativeParseResponse>("usedOcr", [](Writer& w, const NativeParseResponse& r) { w.boolean(r.used_ocr); }),
    answer_field<NativeParseResponse>("spanCount",
                                      [](Writer& w, const NativeParseResponse& r) { w.unsigned_integer(r.span_count); }),
    answer_field<NativeParseResponse>("durationMs",
                                      [](Writer& w, const NativeParseResponse& r) { w.unsigned_integer(r.duration_ms); }),
};

using Receipt = NativeSaveExportReceipt;
// Every value is written as the receipt holds it; nothing, not even the byte size or the hash, is
// computed here.
constexpr std::array kReceiptFields = {
    answer_field<Receipt>("format", [](Writer& w, const Receipt& r) { w.string(r.format); }),
    answer_field<Receipt>("outputPath", [](Writer& w, const Receipt& r) { w.string(r.output_path); }),
    answer_field<Receipt>("filename", [](Writer& w, const Receipt& r) { w.string(r.filename); }),
    answer_field<Receipt>("byteSize", [](Writer& w, const Receipt& r) { w.unsigned_integer(r.byte_size); }),
    answer_field<Receipt>("sha256", [](Writer& w, const Receipt& r) { w.string(r.sha256); }),
    answer_field<Receipt>("exportedCount", [](Writer& w, const Receipt& r) { w.unsigned_integer(r.exported_count); }),
    answer_field<Receipt>("totalCount", [](Writer& w, const Receipt& r) { w.unsigned_integer(r.total_count); }),
};

using Info = DesktopRuntimeInfo;
// The keys pair one to one with the fields desktop_runtime_info fills.
constexpr std::array kRuntimeInfoFields = {
    answer_field<Info>("appName", [](Writer& w, const Info& i) { w.string(i.app_name); }),
    answer_field<Info>("version", [](Writer& w, const Info& i) { w.string(i.version); }),
    answer_field<Info>("engineVersion", [](Writer& w, const Info& i) { w.string(i.engine_version); }),
    answer_field<Info>("os", [](Writer& w, const Info& i) { w.string(i.os); }),
    answer_field<Info>("arch", [](Writer& w, const Info& i) { w.string(i.arch); }),
    answer_field<Info>("ocrEngine", [](Writer& w, const Info& i) { w.string(i.ocr_engine); }),
};

using Extraction = pdf_ocr::PdfSpanExtraction;
constexpr std::array kExtractionFields = {
    answer_field<Extraction>("spans",
                             [](Writer& w, const Extraction& e) {
                               // The field's value is a JSON array of spans, each written by
                               // types_json::write_page_span; no spans gives [].
                               w.begin_array();
                               for (const types::PageSpan& span : e.spans) types_json::write_page_span(w, span);
                               w.end_array();
                             }),
    answer_field<Extraction>("pageCount", [](Writer& w, const Extraction& e) { w.unsigned_integer(e.page_count); }),
    answer_field<Extraction>("engine", [](Writer& w, const Extraction& e) { w.string(e.engine); }),
    answer_field<Extraction>("usedOcr", [](Writer& w, const Extraction& e) { w.boolean(e.used_ocr); }),
    answer_field<Extraction>("vectorSpanCount",
                             [](Writer& w, const Extraction& e) { w.unsigned_integer(e.vector_span_count); }),
};

// N is deduced from the table, so one template serves all four tables. text() is called on an
// rvalue, because the writer is not used after it.
template <class Record, size_t N>
std::string compact_json(const Record& record, const std::array<Field<Record>, N>& fields) {
  Writer writer;
  json::write_record(writer, record, fields);
  return std::move(writer).text();
}

}  // namespace

// Each public function below pairs one record type with its own field table.
std::string parse_response_json(const NativeParseResponse& response) {
  return compact_json(response, kParseResponseFields);
}
std::string save_receipt_json(const NativeSaveExportReceipt& receipt) { return compact_json(receipt, kReceiptFields); }
std::string runtime_info_json(const DesktopRuntimeInfo& info) { return compact_json(info, kRuntimeInfoFields); }
std::string span_extraction_json(const pdf_ocr::PdfSpanExtraction& extraction) {
  return compact_json(extraction, kExtractionFields);
}

}  // namespace quorvel::commands
