// Several statements of one account merged into one: order, balance hand-overs, renumbered rows, duplicate hints.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "statement/types.h"
#include "support/json.h"
#include "support/result.h"

namespace quorvel::merge {

// The balance hand-over between an earlier statement and the one after it.
struct ContinuityCheck {
  std::string from_file;
  std::string to_file;
  int64_t prev_ending_cents = 0;     // 0 when the earlier statement prints no ending balance
  int64_t next_beginning_cents = 0;  // 0 when the later statement prints no beginning balance
  int64_t gap_cents = 0;             // next beginning minus previous ending
  bool continuous = false;           // both balances printed and equal
  bool operator==(const ContinuityCheck&) const = default;
};

// Rows of the merged statement from two or more files that look like one transaction booked twice.
struct DuplicateHint {
  std::string hash;  // 16 lower-case hex digits naming the group
  std::vector<std::string> transaction_ids;
  std::string date;
  int64_t amount_cents = 0;
  std::string description;
  bool operator==(const DuplicateHint&) const = default;
};

struct StatementMergeResult {
  types::StatementResult merged;
  uint64_t source_count = 0;
  std::vector<ContinuityCheck> continuity_checks;
  std::vector<DuplicateHint> duplicate_hints;
  bool all_continuous = true;
  bool operator==(const StatementMergeResult&) const = default;
};

inline constexpr std::string_view kNoStatementsWarning = "No statements provided for merge.";
inline constexpr std::string_view kContinuityGapWarning =
    "Balance continuity gap detected between consecutive monthly statements.";

// Merges the statements in period order (ties by file name, then input order). Never fails: missing balances,
// periods and rows fall back to 0, the empty sort key and the fixed empty merge.
[[nodiscard]] StatementMergeResult merge_statements(const std::vector<types::StatementResult>& statements);

// The 16-hex-digit name of a row's duplicate group, from its date, amount and letters-and-digits description.
[[nodiscard]] std::string duplicate_group_name(const types::Transaction& transaction);

void write_continuity_check(json::Writer& writer, const ContinuityCheck& check);
void write_duplicate_hint(json::Writer& writer, const DuplicateHint& hint);
void write_statement_merge_result(json::Writer& writer, const StatementMergeResult& result);
[[nodiscard]] std::string statement_merge_result_json(const StatementMergeResult& result);

}  // namespace quorvel::merge
