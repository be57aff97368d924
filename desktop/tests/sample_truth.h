// The ground truth the sample generator wrote for each sample statement, as the tests read it.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/json.h"

namespace quorvel::testing {

// What the generator of the samples wrote down for each statement.
struct TruthRow {
  std::string date;
  // Amounts are whole cents, so sums and balances compare exactly with no floating-point rounding.
  int64_t amount_cents = 0;
  // Left empty when the row's "runningBalanceCents" key is absent, because that key is marked
  // optional in kRowFields.
  std::optional<int64_t> running_balance_cents;
};
struct Truth {
  std::string bank_profile;
  std::string period_start;
  std::string period_end;
  int64_t beginning_balance_cents = 0;
  int64_t ending_balance_cents = 0;
  uint32_t page_count = 0;
  // This field and the next two are filled from the nested "expected" object rather than from
  // top-level keys.
  bool reconciled = false;
  int64_t discrepancy_cents = 0;
  std::vector<uint64_t> discrepancy_rows;
  std::vector<TruthRow> transactions;
};

// QUORVEL_SOURCE_DIR has to be a string literal, because the path is built by joining adjacent
// literals at compile time.
inline constexpr const char* kSamplesDir = QUORVEL_SOURCE_DIR "/apps/web/public/samples/";

using json::Field;
using json::Presence;
using json::Reader;

// Adapts read_u64 to the element-reader signature that json::read_list takes for each list
// element.
inline Status read_row_index(Reader& reader, uint64_t& index) { return reader.read_u64(index); }

// Each entry pairs a JSON key with whether it must appear and a lambda that reads its value into
// the matching TruthRow member.
inline const std::array<Field<TruthRow>, 3> kRowFields{{
    {"date", Presence::required, [](Reader& r, TruthRow& row) { return r.read_string(row.date); }},
    {"amountCents", Presence::required, [](Reader& r, TruthRow& row) { return r.read_i64(row.amount_cents); }},
    {"runningBalanceCents", Presence::optional,
     [](Reader& r, TruthRow& row) { return r.read_optional_i64(row.running_balance_cents); }},
}};
inline Status read_row(Reader& reader, TruthRow& row) { return json::read_record(reader, row, "a truth row", kRowFields); }

// These readers write into the same Truth object that kTruthFields fills. The "expected" entry
// there passes `t` itself, so the nested object's fields land directly in Truth. This table must
// be declared before kTruthFields, which names it.
inline const std::array<Field<Truth>, 3> kExpectedFields{{
    {"reconciled", Presence::required, [](Reader& r, Truth& t) { return r.read_bool(t.reconciled); }},
    {"discrepancyCents", Presence::required, [](Reader& r, Truth& t) { return r.read_i64(t.discrepancy_cents); }},
    {"discrepancyRowIndexes", Presence::required,
     [](Reader& r, Truth& t) { return json::read_list(r, t.discrepancy_rows, read_row_index); }},
}};

inline const std::array<Field<Truth>, 8> kTruthFields{{
    {"bankProfile", Presence::required, [](Reader& r, Truth& t) { return r.read_string(t.bank_profile); }},
    {"periodStart", Presence::required, [](Reader& r, Truth& t) { return r.read_string(t.period_start); }},
    {"periodEnd", Presence::required, [](Reader& r, Truth& t) { return r.read_string(t.period_end); }},
    {"beginningBalanceCents", Presence::required,
     [](Reader& r, Truth& t) { return r.read_i64(t.beginning_balance_cents); }},
    {"endingBalanceCents", Presence::required, [](Reader& r, Truth& t) { return r.read_i64(t.ending_balance_cents); }},
    {"pageCount", Presence::required, [](Reader& r, Truth& t) { return r.read_u32(t.page_count); }},
    {"expected", Presence::required,
     [](Reader& r, Truth& t) { return json::read_record(r, t, "the expected reconciliation", kExpectedFields); }},
    {"transactions", Presence::required, [](Reader& r, Truth& t) { return json::read_list(r, t.transactions, read_row); }},
}};
inline Status read_truth(Reader& reader, Truth& truth) {
  return json::read_record(reader, truth, "a statement truth", kTruthFields);
}

// Opens in binary mode so the bytes reach the JSON reader without newline translation.
inline std::string read_truth_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The truth of the sample named `stem` ("chase-business-3p").
inline Result<Truth> sample_truth(const std::string& stem) {
  // Example: stem "chase-business-3p" reads QUORVEL_SOURCE_DIR +
  // "/tools/samples/truth/chase-business-3p.truth.json" and parses it with read_truth.
  return json::read_document(read_truth_file(std::string(QUORVEL_SOURCE_DIR) + "/tools/samples/truth/" + stem + ".truth.json"),
                             read_truth);
}

}  // namespace quorvel::testing
