// libFuzzer target: the statement and span JSON readers must never crash, and whatever they accept must write
// back to text that reads to the same records and the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "statement/types_json.h"
#include "support/json_number.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

template <class T>
void check_round_trip(const quorvel::Result<T>& read, std::string (*write)(const T&),
                      quorvel::Result<T> (*parse)(std::string_view)) {
  if (!read.ok()) {
    require(read.error().find(" at line ") != std::string::npos);
    return;
  }
  const std::string written = write(*read);
  const quorvel::Result<T> again = parse(written);
  require(again.ok());
  require(*again == *read);
  require(write(*again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvel::types_json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip(parse_statement_result(text), statement_result_json, parse_statement_result);
  check_round_trip(parse_page_span_list(text), page_span_list_json, parse_page_span_list);
  check_round_trip(parse_transaction_list(text), transaction_list_json, parse_transaction_list);
  check_round_trip(parse_reconciliation_summary(text), reconciliation_summary_json, parse_reconciliation_summary);

  // Any finite double formats to text that reads back to the same bits.
  if (size >= sizeof(double)) {
    double value = 0;
    std::memcpy(&value, data, sizeof value);
    const std::string formatted = quorvel::json::format_double(value);
    const std::optional<double> back = quorvel::json::parse_double(formatted);
    if (formatted != "null") {
      require(back.has_value());
      require(std::memcmp(&*back, &value, sizeof value) == 0);
    }
  }
  return 0;
}
