// Calling the bridge: path checks, ownership of the answer text, and the payload reader.
#include "bridge/client/bridge_client.h"

#include <algorithm>
#include <array>
#include <memory>

#include "statement/types_json.h"
#include "support/json.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

// The byte cap for the raw text quoted in an unreadable-answer error.
constexpr size_t kRawQuoteBytes = 200;

// Maps each JSON key to the member it fills; "error" is read as an optional string, so a null
// leaves the answer without an error.
const std::array<json::Field<BridgeAnswer>, 4> kAnswerFields{{
    {"spans", json::Presence::defaulted,
     [](json::Reader& reader, BridgeAnswer& answer) { return types_json::read_page_span_list(reader, answer.spans); }},
    {"pageCount", json::Presence::defaulted,
     [](json::Reader& reader, BridgeAnswer& answer) { return reader.read_u32(answer.page_count); }},
    {"engine", json::Presence::defaulted,
     [](json::Reader& reader, BridgeAnswer& answer) { return reader.read_string(answer.engine); }},
    {"error", json::Presence::optional,
     [](json::Reader& reader, BridgeAnswer& answer) { return reader.read_optional_string(answer.error); }},
}};

Status read_answer_value(json::Reader& reader, BridgeAnswer& answer) {
  return json::read_record(reader, answer, "struct BridgePayload with 4 elements", kAnswerFields);
}

// At most the first 200 bytes, never ending inside a character.
std::string_view raw_quote(std::string_view text) {
  // With a two-byte character at bytes 199 and 200, byte 200 is a continuation byte (10xxxxxx), so
  // end steps back to 199 and the quote stops before that character.
  if (text.size() <= kRawQuoteBytes) return text;
  size_t end = kRawQuoteBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

bool is_valid_utf8(std::string_view bytes) {
  for (size_t offset = 0; offset < bytes.size();) {
    const text::Decoded decoded = text::decode_utf8(bytes, offset);
    // A one-byte U+FFFD is the decoder's mark for an invalid byte; a genuine U+FFFD in the text is
    // three bytes long and passes.
    if (decoded.code_point == 0xFFFD && decoded.length == 1) return false;
    offset += decoded.length;
  }
  return true;
}

}  // namespace

Result<BridgeAnswer> read_bridge_answer(std::string_view json_text) {
  return json::read_document(json_text, read_answer_value);
}

namespace {

// Takes the answer text of `call` and releases it with `release` exactly once, then reads it.
template <typename Call>
Result<PdfSpanExtraction> take_answer(const Call& call, BridgeRelease release, bool used_ocr) {
  std::string answer_text;
  {
    const auto released = [release](char* text) { release(text); };
    const std::unique_ptr<char, decltype(released)> raw(call(), released);
    // A null pointer is never passed to release, since unique_ptr does not call its deleter on
    // null.
    if (!raw) return make_error("Poppler/Tesseract bridge returned null pointer");
    answer_text = text::sanitize_utf8(raw.get());
  }

  Result<BridgeAnswer> answer = read_bridge_answer(answer_text);
  if (!answer) {
    return make_error("Invalid JSON from Poppler/Tesseract bridge: " + answer.error() + " (raw=" +
                      std::string(raw_quote(answer_text)) + ")");
  }
  // An answer with an error fails even when it also carries spans.
  if (answer->error) return make_error(*answer->error);

  PdfSpanExtraction extraction;
  extraction.spans = std::move(answer->spans);
  extraction.page_count = answer->page_count;
  extraction.engine = std::move(answer->engine);
  extraction.used_ocr = used_ocr;
  extraction.vector_span_count = used_ocr ? 0 : extraction.spans.size();
  return extraction;
}

}  // namespace

Result<PdfSpanExtraction> call_bridge(BridgeFunction function, BridgeRelease release, const std::string& pdf_path,
                                      bool used_ocr) {
  if (!is_valid_utf8(pdf_path)) return make_error("PDF path contains non-UTF-8 characters");
  // c_str would end the path at an interior NUL, so such a path is refused instead of being cut
  // short.
  if (pdf_path.find('\0') != std::string::npos) return make_error("PDF path contains interior NUL byte");
  return take_answer([&] { return function(pdf_path.c_str()); }, release, used_ocr);
}

Result<PdfSpanExtraction> call_bridge(BridgeMemoryFunction function, BridgeRelease release, const PdfInMemory& pdf,
                                      bool used_ocr) {
  // The name only labels messages, so a path that is not UTF-8 is shown, not refused; a NUL would cut it short.
  std::string name = text::sanitize_utf8(pdf.path);
  std::replace(name.begin(), name.end(), '\0', '?');
  return take_answer([&] { return function(name.c_str(), pdf.bytes.data(), pdf.bytes.size()); }, release, used_ocr);
}

}  // namespace quorvel::pdf_ocr
