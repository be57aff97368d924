// The C boundary of the bridge: every outcome becomes JSON text in memory the caller releases.
#include "bridge/bridge.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "statement/types_json.h"
#include "support/json.h"

namespace quorvel::bridge {
namespace {

// Written without white space, and without any allocation but the copy, for when building the answer failed.
constexpr std::string_view kSerializationFailed = R"({"error":"JSON serialization failed"})";
constexpr std::string_view kUnknownError = "Unknown PDF/OCR bridge error";
constexpr std::string_view kUnexpectedFailure = "Unexpected failure in the PDF/OCR bridge";

char* copy_out(std::string_view text) noexcept {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

template <typename Read>
char* answer(const Read& read) noexcept {
  try {
    Result<BridgePayload> payload = make_error(std::string(kUnexpectedFailure));
    try {
      payload = read();
    } catch (...) {
      // The adapters turn the libraries' exceptions into errors; what is left is our own allocation failing.
    }
    return copy_out(answer_json(payload));
  } catch (...) {
    return copy_out(kSerializationFailed);
  }
}

}  // namespace

std::string answer_json(const Result<BridgePayload>& answer) {
  json::Writer writer;
  writer.begin_object();
  if (!answer) {
    writer.key("error");
    writer.string(answer.error().empty() ? kUnknownError : std::string_view(answer.error()));
  } else {
    writer.key("spans");
    writer.begin_array();
    for (const types::PageSpan& span : answer->spans) types_json::write_page_span(writer, span);
    writer.end_array();
    writer.key("pageCount");
    writer.unsigned_integer(answer->page_count);
    writer.key("engine");
    writer.string(answer->engine);
  }
  writer.end_object();
  return std::move(writer).text();
}

}  // namespace quorvel::bridge

extern "C" {

char* qv_linux_extract_pdf_text_spans_json(const char* pdf_path) noexcept {
  return quorvel::bridge::answer([pdf_path] { return quorvel::bridge::read_pdf_text_runs(pdf_path); });
}

char* qv_linux_ocr_pdf_spans_json(const char* pdf_path) noexcept {
  return quorvel::bridge::answer([pdf_path] { return quorvel::bridge::recognise_pdf_pages(pdf_path); });
}

char* qv_linux_extract_pdf_text_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes,
                                                       size_t length) noexcept {
  return quorvel::bridge::answer(
      [=] { return quorvel::bridge::read_pdf_text_runs_in_memory(pdf_name, pdf_bytes, length); });
}

char* qv_linux_ocr_pdf_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes, size_t length) noexcept {
  return quorvel::bridge::answer(
      [=] { return quorvel::bridge::recognise_pdf_pages_in_memory(pdf_name, pdf_bytes, length); });
}

void qv_linux_free_json(char* json_text) noexcept { std::free(json_text); }
}
