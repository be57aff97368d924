// The C boundary of the bridge: every outcome becomes JSON text in memory the caller releases.
#include "bridge/bridge.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "bridge/page_skew.h"
#include "statement/types_json.h"
#include "support/json.h"

namespace quorvel::bridge {
namespace {

// Written without white space, and without any allocation but the copy, for when building the answer failed.
constexpr std::string_view kSerializationFailed = R"({"error":"JSON serialization failed"})";
// Stands in for an empty error text, so an error answer never carries an empty string.
constexpr std::string_view kUnknownError = "Unknown PDF/OCR bridge error";
// The error reported when `read` throws instead of returning a Result.
constexpr std::string_view kUnexpectedFailure = "Unexpected failure in the PDF/OCR bridge";

// Copies into a NUL-terminated buffer from malloc, which qv_linux_free_json releases with free.
// The answer is null only when malloc fails.
char* copy_out(std::string_view text) noexcept {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// The success keys of a bridge payload, written inside the object that answer_text opens. Every
// span is written through types_json, followed by pageCount and engine.
void write_payload(json::Writer& writer, const BridgePayload& payload) {
  writer.key("spans");
  writer.begin_array();
  for (const types::PageSpan& span : payload.spans) types_json::write_page_span(writer, span);
  writer.end_array();
  writer.key("pageCount");
  writer.unsigned_integer(payload.page_count);
  writer.key("engine");
  writer.string(payload.engine);
}

// The compact JSON text of an answer: {"error":...}, or the keys `write` gives the value.
template <typename Value, typename Write>
std::string answer_text(const Result<Value>& value, const Write& write) {
  json::Writer writer;
  writer.begin_object();
  if (!value) {
    writer.key("error");
    // For example, make_error("") becomes {"error":"Unknown PDF/OCR bridge error"}.
    writer.string(value.error().empty() ? kUnknownError : std::string_view(value.error()));
  } else {
    write(writer, *value);
  }
  writer.end_object();
  return std::move(writer).text();
}

// `read` gives a Result of some value, `write` turns that value into the keys of the success form.
template <typename Read, typename Write>
char* answer(const Read& read, const Write& write) noexcept {
  try {
    // The value starts out as the unexpected-failure error, so a throw from `read` leaves that
    // error in place rather than an unset value.
    decltype(read()) value = make_error(std::string(kUnexpectedFailure));
    try {
      value = read();
    } catch (...) {
      // The adapters turn the libraries' exceptions into errors; what is left is our own allocation failing.
    }
    // If building the text throws, the outer catch answers the fixed serialization-failed text
    // instead. copy_out may still give null there when malloc fails.
    return copy_out(answer_text(value, write));
  } catch (...) {
    return copy_out(kSerializationFailed);
  }
}

// The payload form of answer, for the span-reading functions.
template <typename Read>
char* answer(const Read& read) noexcept {
  return answer(read, write_payload);
}

}  // namespace

// The same compact text the C functions return, kept as a std::string rather than copied into
// malloc memory.
std::string answer_json(const Result<BridgePayload>& answer) { return answer_text(answer, write_payload); }

}  // namespace quorvel::bridge

extern "C" {

char* qv_linux_extract_pdf_text_spans_json(const char* pdf_path) noexcept {
  return quorvel::bridge::answer([pdf_path] { return quorvel::bridge::read_pdf_text_runs(pdf_path); });
}

char* qv_linux_ocr_pdf_spans_json(const char* pdf_path) noexcept {
  return quorvel::bridge::answer([pdf_path] { return quorvel::bridge::recognise_pdf_pages(pdf_path); });
}

// [=] captures the pointers and the length by value. The bytes are read only while this call runs.
char* qv_linux_extract_pdf_text_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes,
                                                       size_t length) noexcept {
  return quorvel::bridge::answer(
      [=] { return quorvel::bridge::read_pdf_text_runs_in_memory(pdf_name, pdf_bytes, length); });
}

// `stop_requested` goes through unchanged, null included.
char* qv_linux_extract_pdf_text_spans_from_memory_until_stopped_json(const char* pdf_name, const char* pdf_bytes,
                                                                     size_t length, int (*stop_requested)()) noexcept {
  return quorvel::bridge::answer([=] {
    return quorvel::bridge::read_pdf_text_runs_in_memory(pdf_name, pdf_bytes, length, stop_requested);
  });
}

char* qv_linux_ocr_pdf_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes, size_t length) noexcept {
  return quorvel::bridge::answer(
      [=] { return quorvel::bridge::recognise_pdf_pages_in_memory(pdf_name, pdf_bytes, length); });
}

char* qv_linux_ocr_pdf_spans_from_memory_until_stopped_json(const char* pdf_name, const char* pdf_bytes,
                                                            size_t length, int (*stop_requested)()) noexcept {
  return quorvel::bridge::answer([=] {
    return quorvel::bridge::recognise_pdf_pages_in_memory(pdf_name, pdf_bytes, length, stop_requested);
  });
}

// One two-element [width, height] array per media box, in the order page_media_boxes gives them.
char* qv_linux_page_media_boxes_json(const char* pdf_path) noexcept {
  return quorvel::bridge::answer([pdf_path] { return quorvel::bridge::page_media_boxes(pdf_path); },
                                 [](quorvel::json::Writer& writer, const std::vector<quorvel::bridge::MediaBox>& boxes) {
                                   writer.key("pages");
                                   writer.begin_array();
                                   for (const quorvel::bridge::MediaBox& box : boxes) {
                                     writer.begin_array();
                                     writer.number(box.width);
                                     writer.number(box.height);
                                     writer.end_array();
                                   }
                                   writer.end_array();
                                 });
}

char* qv_linux_straighten_page_image_json(const char* image_path) noexcept {
  return quorvel::bridge::answer(
      [image_path]() -> quorvel::Result<quorvel::page_skew::Straightening> {
        // A null path is turned into an error here, before straighten_image_file is called.
        if (!image_path) return quorvel::make_error("Null image_path");
        return quorvel::page_skew::straighten_image_file(image_path);
      },
      [](quorvel::json::Writer& writer, const quorvel::page_skew::Straightening& done) {
        writer.key("degrees");
        writer.number(done.degrees);
      });
}

// free ignores null, so releasing a null answer is harmless.
void qv_linux_free_json(char* json_text) noexcept { std::free(json_text); }
}
