// The in-page engine's entry points: UTF-8 JSON text in, one result block (ok or error, then the text) out.
//
// Every entry point returns a block allocated with malloc that the caller releases with engine_free:
//   bytes 0-3  status, little-endian u32: 0 for success, 1 for an error
//   bytes 4-7  payload size in bytes, little-endian u32
//   then the payload (UTF-8 text, or raw bytes for binary answers) and one NUL byte.
// Arguments are passed as (pointer, size) pairs in memory from engine_alloc, so texts may hold any byte.
// A new entry point follows the same pattern: read its arguments with `text_argument`, answer with `succeed`
// or `fail`.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "reconcile.h"
#include "types.h"
#include "types_json.h"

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

std::string_view text_argument(const char* data, uint32_t size) {
  return data == nullptr ? std::string_view() : std::string_view(data, size);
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

// Re-checks a statement the page changed: directions follow the amounts' signs, the reconciliation is
// computed again over the statement's own metadata and rows; everything else is written back unchanged.
EMSCRIPTEN_KEEPALIVE void* reconcile_statement_json(const char* statement_json, uint32_t size) {
  using namespace quorvel;
  Result<types::StatementResult> statement = types_json::parse_statement_result(text_argument(statement_json, size));
  if (!statement) return fail("Invalid StatementResult JSON: " + statement.error());
  for (types::Transaction& transaction : statement->transactions) {
    transaction.direction = types::direction_for_amount(transaction.amount_cents);
  }
  statement->reconciliation = reconcile::reconcile_transactions(statement->metadata, statement->transactions);
  return succeed(types_json::statement_result_json(*statement));
}

}  // extern "C"
