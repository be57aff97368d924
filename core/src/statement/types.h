// The records every part of the system passes around: spans, transactions, metadata, reconciliation, statement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "statement/types_text.h"

namespace quorvel::types {

// The JSON field table for this record lists page, x, y, width, height and text in this order. Its
// expected-record text counts 6 elements, so adding a field here means updating both.
struct PageSpan {
  uint32_t page = 0;
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  std::string text;
  bool operator==(const PageSpan&) const = default;
};

// The values are fixed. read_direction maps variant index 0 to credit and any other index to
// debit, so the credit/debit order matters there too.
enum class TransactionDirection : uint8_t { credit = 0, debit = 1 };

// Each enumerator's value equals its position in kAllBankProfiles, so kAllBankProfiles[i] has
// value i.
enum class BankProfile : uint8_t {
  chase = 0,
  bank_of_america = 1,
  wells_fargo = 2,
  mercury = 3,
  stripe = 4,
  wise = 5,
  amex = 6,
  universal_adaptive = 7,
};

// read_bank_profile indexes this array with the position of the matched id in its own id list. The
// two lists must therefore keep the same order: "amex" at index 6 must land on BankProfile::amex.
inline constexpr BankProfile kAllBankProfiles[] = {
    BankProfile::chase, BankProfile::bank_of_america, BankProfile::wells_fargo, BankProfile::mercury,
    BankProfile::stripe, BankProfile::wise, BankProfile::amex, BankProfile::universal_adaptive};

// The JSON id ("chase", "bank_of_america", ...).
std::string_view bank_profile_id(BankProfile profile);
// The display name that fills StatementMetadata::bank_name.
std::string_view bank_profile_display_name(BankProfile profile);
// An unknown id gives nullopt rather than the universal_adaptive fallback that bank_profile_id
// uses.
std::optional<BankProfile> bank_profile_from_id(std::string_view id);

std::string_view direction_id(TransactionDirection direction);
std::optional<TransactionDirection> direction_from_id(std::string_view id);
// "debit" exactly when the amount is negative.
inline TransactionDirection direction_for_amount(int64_t amount_cents) {
  // Zero counts as a credit: -1 gives debit, while 0 and 1 give credit.
  return amount_cents < 0 ? TransactionDirection::debit : TransactionDirection::credit;
}

// A default-constructed record already carries "Checking Account", "0000" and "USD". In JSON, the
// period and balance fields are optional and the other eight are required.
struct StatementMetadata {
  std::string file_name;
  BankProfile bank_profile = BankProfile::universal_adaptive;
  std::string bank_name;
  std::string account_label = "Checking Account";
  std::string account_last4 = "0000";
  std::string currency = "USD";
  std::optional<std::string> period_start;
  std::optional<std::string> period_end;
  std::optional<int64_t> beginning_balance_cents;
  std::optional<int64_t> ending_balance_cents;
  uint32_t page_count = 0;
  uint32_t filtered_noise_lines = 0;
  bool operator==(const StatementMetadata&) const = default;
};

// A long statement keeps hundreds of thousands of these at once: texts short enough stay in the record, longer
// ones take exactly their size, and the one-byte fields share the last word.
struct Transaction {
  // Seven texts are required in JSON, and check_number, reference and source_file may be null. The
  // JSON key order places "direction" right after "amountCents".
  Text id;
  uint32_t page = 0;
  uint32_t line_index = 0;
  Text date;
  Text raw_date;
  Text payee;
  Text description;
  Text section;
  std::optional<Text> check_number;
  std::optional<Text> reference;
  int64_t amount_cents = 0;
  // When present, this becomes "runningBalanceCents" in JSON; when absent, it is written as an
  // optional integer.
  std::optional<int64_t> running_balance_cents;
  Text fitid;
  std::optional<Text> source_file;
  TransactionDirection direction = TransactionDirection::credit;
  bool edited = false;
  bool operator==(const Transaction&) const = default;
};

// Its 8 fields are read and written through kRowFields. row_index is the only 64-bit unsigned
// count among the records.
struct RowDiscrepancy {
  std::string transaction_id;
  uint64_t row_index = 0;
  uint32_t page = 0;
  uint32_t line_index = 0;
  int64_t expected_balance_cents = 0;
  int64_t actual_balance_cents = 0;
  int64_t delta_cents = 0;
  std::string message;
  bool operator==(const RowDiscrepancy&) const = default;
};

// Every field is required in JSON. discrepancy_rows nests a list of RowDiscrepancy records.
struct ReconciliationSummary {
  int64_t beginning_balance_cents = 0;
  int64_t total_credits_cents = 0;
  int64_t total_debits_cents = 0;
  int64_t net_change_cents = 0;
  int64_t computed_ending_balance_cents = 0;
  int64_t statement_ending_balance_cents = 0;
  int64_t discrepancy_cents = 0;
  bool has_statement_balances = false;
  bool has_running_balance = false;
  bool reconciled = false;
  std::vector<RowDiscrepancy> discrepancy_rows;
  std::string status_message;
  bool operator==(const ReconciliationSummary&) const = default;
};

// The top-level record: its 4 fields nest the metadata, transaction and summary tables, plus a
// list of warning strings.
struct StatementResult {
  StatementMetadata metadata;
  std::vector<Transaction> transactions;
  ReconciliationSummary reconciliation;
  std::vector<std::string> warnings;
  bool operator==(const StatementResult&) const = default;
};

}  // namespace quorvel::types
