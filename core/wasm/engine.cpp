// The in-page engine's entry points: UTF-8 JSON text in, one result block (ok or error, then the text) out.
//
// Every entry point returns a block allocated with malloc that the caller releases with engine_free:
//   bytes 0-3  status, little-endian u32: 0 for success, 1 for an error
//   bytes 4-7  payload size in bytes, little-endian u32
//   then the payload (UTF-8 text) and one NUL byte.
// Arguments are passed as (pointer, size) pairs in memory from engine_alloc, so texts may hold any byte.
// entry_points.js (linked in as the module's post-script) turns these into the functions the page calls.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "page/page_engine.h"
#include "support/result.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE
#endif

namespace {

constexpr uint32_t kStatusOk = 0;
constexpr uint32_t kStatusError = 1;
constexpr size_t kHeaderSize = 8;

void* make_block(uint32_t status, std::string_view payload) {
  auto* block = static_cast<unsigned char*>(std::malloc(kHeaderSize + payload.size() + 1));
  if (block == nullptr) return nullptr;
  const auto size = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) {
    block[i] = static_cast<unsigned char>(status >> (8 * i));
    block[4 + i] = static_cast<unsigned char>(size >> (8 * i));
  }
  if (!payload.empty()) std::memcpy(block + kHeaderSize, payload.data(), payload.size());
  block[kHeaderSize + payload.size()] = 0;
  return block;
}

void* succeed(std::string_view payload) { return make_block(kStatusOk, payload); }
void* fail(std::string_view message) { return make_block(kStatusError, message); }

void* answer(const quorvel::Result<std::string>& result) { return result ? succeed(*result) : fail(result.error()); }

std::string_view text_argument(const char* data, uint32_t size) {
  return data == nullptr ? std::string_view() : std::string_view(data, size);
}

// The one statement the page goes on correcting (see recheck_session_update below).
quorvel::page_engine::RecheckSession& recheck_session() {
  static quorvel::page_engine::RecheckSession session;
  return session;
}

uint32_t read_u32(const void* block, size_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(block);
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | bytes[offset + static_cast<size_t>(i)];
  return value;
}

}  // namespace

extern "C" {

// Memory for arguments; at least one byte so that an empty text still has an address.
EMSCRIPTEN_KEEPALIVE void* engine_alloc(uint32_t size) { return std::malloc(size == 0 ? 1 : size); }
EMSCRIPTEN_KEEPALIVE void engine_free(void* pointer) { std::free(pointer); }

EMSCRIPTEN_KEEPALIVE uint32_t engine_result_status(const void* block) { return read_u32(block, 0); }
EMSCRIPTEN_KEEPALIVE uint32_t engine_result_size(const void* block) { return read_u32(block, 4); }
EMSCRIPTEN_KEEPALIVE const char* engine_result_data(const void* block) {
  return static_cast<const char*>(block) + kHeaderSize;
}

EMSCRIPTEN_KEEPALIVE void* engine_version() { return succeed("statement-core/0.1.0 (in-page WebAssembly build)"); }

EMSCRIPTEN_KEEPALIVE void* parse_statement_spans(const char* spans_json, uint32_t spans_size, const char* file_name,
                                                 uint32_t file_name_size) {
  return answer(quorvel::page_engine::parse_statement_spans(text_argument(spans_json, spans_size),
                                                            text_argument(file_name, file_name_size)));
}

EMSCRIPTEN_KEEPALIVE void* reconcile_statement_json(const char* statement_json, uint32_t size) {
  return answer(quorvel::page_engine::reconcile_statement_json(text_argument(statement_json, size)));
}

// reconcile_statement_json that also keeps its answer for the corrections that follow: the page sends those
// to recheck_session_update as the changed rows only, and builds the whole statement from the one it holds.
EMSCRIPTEN_KEEPALIVE void* recheck_session_open(const char* statement_json, uint32_t size) {
  return answer(quorvel::page_engine::open_recheck_session(recheck_session(), text_argument(statement_json, size)));
}

// parse_statement_spans that also keeps its answer, so that the first correction after opening a statement is
// already one of the changed rows only.
EMSCRIPTEN_KEEPALIVE void* recheck_session_parse(const char* spans_json, uint32_t spans_size, const char* file_name,
                                                 uint32_t file_name_size) {
  return answer(quorvel::page_engine::open_recheck_session_from_spans(
      recheck_session(), text_argument(spans_json, spans_size), text_argument(file_name, file_name_size)));
}

EMSCRIPTEN_KEEPALIVE void* recheck_session_update(const char* changes_json, uint32_t size) {
  return answer(quorvel::page_engine::update_recheck_session(recheck_session(), text_argument(changes_json, size)));
}

EMSCRIPTEN_KEEPALIVE void* merge_statements_json(const char* statements_json, uint32_t size) {
  return answer(quorvel::page_engine::merge_statements_json(text_argument(statements_json, size)));
}

EMSCRIPTEN_KEEPALIVE void* export_statement_text(const char* statement_json, uint32_t size, const char* format,
                                                 uint32_t format_size) {
  return answer(quorvel::page_engine::export_statement_text(text_argument(statement_json, size),
                                                            text_argument(format, format_size)));
}

// The workbook crosses as the JSON form of the page's object: "bytes" as an array of byte values, then the
// other keys of the export result.
EMSCRIPTEN_KEEPALIVE void* export_statement_xlsx(const char* statement_json, uint32_t size) {
  const quorvel::Result<quorvel::exporter::ExportBinaryResult> workbook =
      quorvel::page_engine::export_statement_xlsx(text_argument(statement_json, size));
  if (!workbook) return fail(workbook.error());
  return succeed(quorvel::page_engine::export_binary_result_json(*workbook));
}

}  // extern "C"
