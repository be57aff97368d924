// Several statements of one account merged into one: order, balance hand-overs, renumbered rows, duplicate hints.
#include "reconcile/merge.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "reconcile/reconcile.h"
#include "statement/fitids.h"
#include "statement/types_json.h"
#include "support/sha256.h"
#include "support/text.h"

namespace quorvel::merge {
namespace {

using types::StatementMetadata;
using types::StatementResult;
using types::Transaction;

// Merges several parsed statements of one account into one result. merge_statements puts them in
// merge_order, records a ContinuityCheck for each adjacent pair, and takes the merged metadata
// from the first and last statements. It then copies every row with a fresh position id and its
// source file, reassigns FITIDs, and groups rows by a hashed date, amount and description key to
// find duplicate hints across files. Last, it reconciles the merged whole. An empty input gives a
// fixed placeholder merge instead. The write_ functions serialize the result as JSON with
// camelCase keys. A group name keeps the first 8 digest bytes.
constexpr size_t kGroupNameDigestBytes = 8;

// A statement is placed by its period start, else by its first row's date; one with neither sorts first.
std::string_view sort_key(const StatementResult& statement) {
  // The returned view points into the statement itself, so it is valid only while the statements
  // vector lives.
  if (statement.metadata.period_start) return *statement.metadata.period_start;
  if (!statement.transactions.empty()) return statement.transactions.front().date;
  // The empty view compares below any non-empty key, which puts undated statements first.
  return {};
}

// Statements in merge order: by sort key, then file name, then input order. Both compare byte by byte.
std::vector<const StatementResult*> merge_order(const std::vector<StatementResult>& statements) {
  std::vector<const StatementResult*> order;
  order.reserve(statements.size());
  for (const StatementResult& statement : statements) order.push_back(&statement);
  // stable_sort keeps input order among statements whose key and file name are both equal, so the
  // order is fully determined.
  std::stable_sort(order.begin(), order.end(), [](const StatementResult* a, const StatementResult* b) {
    const int by_key = sort_key(*a).compare(sort_key(*b));
    if (by_key != 0) return by_key < 0;
    return a->metadata.file_name < b->metadata.file_name;
  });
  return order;
}

// Balances so far apart that their difference overflows still give a gap of the right sign, pinned at the
// limit, instead of a wrapped one that points the other way.
int64_t saturating_difference(int64_t later, int64_t earlier) {
  int64_t gap = 0;
  // The builtin returns true on overflow. Example: later = INT64_MAX and earlier = -1 overflows,
  // so the gap is pinned at INT64_MAX.
  if (!__builtin_sub_overflow(later, earlier, &gap)) return gap;
  return later > earlier ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

uint32_t saturating_sum(uint32_t a, uint32_t b) {
  uint32_t sum = 0;
  // Page and noise-line counts stop at UINT32_MAX instead of wrapping to a small number.
  if (__builtin_add_overflow(a, b, &sum)) return std::numeric_limits<uint32_t>::max();
  return sum;
}

ContinuityCheck continuity_between(const StatementMetadata& earlier, const StatementMetadata& later) {
  ContinuityCheck check;
  check.from_file = earlier.file_name;
  check.to_file = later.file_name;
  // The value_or(0) figures are only for display and the gap. Continuity needs both balances
  // present, so a missing ending next to a beginning of 0 gives a gap of 0 but is still not
  // continuous.
  check.prev_ending_cents = earlier.ending_balance_cents.value_or(0);
  check.next_beginning_cents = later.beginning_balance_cents.value_or(0);
  check.gap_cents = saturating_difference(check.next_beginning_cents, check.prev_ending_cents);
  check.continuous = earlier.ending_balance_cents.has_value() && later.beginning_balance_cents.has_value() &&
                     *earlier.ending_balance_cents == *later.beginning_balance_cents;
  return check;
}

StatementMetadata merged_metadata(const std::vector<const StatementResult*>& order) {
  const StatementMetadata& first = order.front()->metadata;
  const StatementMetadata& last = order.back()->metadata;
  StatementMetadata metadata;
  // Example: three statements give "merged-3files.pdf".
  metadata.file_name = "merged-" + std::to_string(order.size()) + "files.pdf";
  metadata.bank_profile = first.bank_profile;
  metadata.bank_name = first.bank_name;
  metadata.account_label = first.account_label;
  metadata.account_last4 = first.account_last4;
  metadata.currency = first.currency;
  metadata.period_start = first.period_start;
  metadata.beginning_balance_cents = first.beginning_balance_cents;
  metadata.period_end = last.period_end;
  metadata.ending_balance_cents = last.ending_balance_cents;
  // Counts are summed over every statement, not taken from the first or last.
  for (const StatementResult* statement : order) {
    metadata.page_count = saturating_sum(metadata.page_count, statement->metadata.page_count);
    metadata.filtered_noise_lines =
        saturating_sum(metadata.filtered_noise_lines, statement->metadata.filtered_noise_lines);
  }
  return metadata;
}

// Every row in merge order under its new position id, carrying the file it came from.
std::vector<Transaction> merged_rows(const std::vector<const StatementResult*>& order) {
  std::vector<Transaction> rows;
  for (const StatementResult* statement : order) {
    for (const Transaction& row : statement->transactions) {
      Transaction copy = row;
      // Ids are numbered from 1 by position in merge order, whatever ids the rows had in their own
      // statements.
      copy.id = fitids::transaction_id(rows.size() + 1);
      // A row that already names a source file keeps it; only rows without one take their
      // statement's file name.
      if (!copy.source_file) copy.source_file = statement->metadata.file_name;
      rows.push_back(std::move(copy));
    }
  }
  return rows;
}

std::string duplicate_key(const Transaction& transaction) {
  // Example: date D, amount -1250 and description "Coffee #12" give "D|-1250|COFFEE12". Spaces and
  // punctuation are dropped, so they cannot split a group.
  std::string key(transaction.date.view());
  key += '|';
  key += std::to_string(transaction.amount_cents);
  key += '|';
  for (const char c : text::ascii_upper(transaction.description)) {
    if (text::is_ascii_alpha(c) || text::is_ascii_digit(c)) key += c;
  }
  return key;
}

bool spans_several_files(const std::vector<size_t>& positions, const std::vector<Transaction>& rows) {
  std::set<std::string_view> files;
  for (const size_t position : positions) {
    const std::optional<types::Text>& file = rows[position].source_file;
    // A row without a source file counts under the empty name. The loop stops as soon as two
    // distinct names are seen.
    files.insert(file ? file->view() : std::string_view());
    if (files.size() >= 2) return true;
  }
  return false;
}

// Groups appear in the order of their first row, so hints that share a date keep that order.
std::vector<DuplicateHint> duplicate_hints(const std::vector<Transaction>& rows) {
  std::map<std::string, size_t> group_by_name;
  std::vector<std::pair<std::string, std::vector<size_t>>> groups;
  for (size_t position = 0; position < rows.size(); ++position) {
    std::string name = duplicate_group_name(rows[position]);
    // try_emplace either finds the group's index or claims the next one. The separate groups
    // vector keeps first-appearance order, which the map's own hash order would lose.
    const auto [found, inserted] = group_by_name.try_emplace(name, groups.size());
    if (inserted) groups.emplace_back(std::move(name), std::vector<size_t>{});
    groups[found->second].second.push_back(position);
  }
  std::vector<DuplicateHint> hints;
  for (auto& [name, positions] : groups) {
    // Groups of one row, and groups whose rows all come from a single file, give no hint.
    if (positions.size() < 2 || !spans_several_files(positions, rows)) continue;
    const Transaction& first = rows[positions.front()];
    DuplicateHint hint;
    hint.hash = std::move(name);
    // Ids are listed in merged row order, since positions were pushed in ascending order.
    for (const size_t position : positions) hint.transaction_ids.push_back(rows[position].id.str());
    hint.date = first.date;
    hint.amount_cents = first.amount_cents;
    hint.description = first.description;
    hints.push_back(std::move(hint));
  }
  // Dates compare as strings. stable_sort keeps first-row order among hints with equal dates.
  std::stable_sort(hints.begin(), hints.end(),
                   [](const DuplicateHint& a, const DuplicateHint& b) { return a.date < b.date; });
  return hints;
}

StatementMergeResult empty_merge() {
  StatementMergeResult result;
  StatementMetadata& metadata = result.merged.metadata;
  metadata.file_name = "merged-empty.pdf";
  metadata.bank_profile = types::BankProfile::universal_adaptive;
  metadata.bank_name = "Merged Statements";
  metadata.account_label = "Checking Account";
  metadata.account_last4 = "0000";
  metadata.currency = "USD";
  // The placeholder metadata has no balances, so reconciliation reports them missing rather than
  // reconciling.
  result.merged.reconciliation = reconcile::reconcile_transactions(metadata, result.merged.transactions);
  result.merged.warnings.emplace_back(kNoStatementsWarning);
  result.source_count = 0;
  // With no statements there are no pairs to break continuity.
  result.all_continuous = true;
  return result;
}

}  // namespace

std::string duplicate_group_name(const Transaction& transaction) {
  const sha256::Digest digest = sha256::digest(duplicate_key(transaction));
  // Hashing the normalized key gives a fixed-width name: 8 bytes render as 16 hex digits.
  return sha256::to_hex(digest.data(), kGroupNameDigestBytes);
}

StatementMergeResult merge_statements(const std::vector<StatementResult>& statements) {
  if (statements.empty()) return empty_merge();
  const std::vector<const StatementResult*> order = merge_order(statements);

  StatementMergeResult result;
  result.source_count = statements.size();
  // n statements give n-1 checks, one per adjacent pair in merge order.
  for (size_t i = 1; i < order.size(); ++i) {
    ContinuityCheck check = continuity_between(order[i - 1]->metadata, order[i]->metadata);
    if (!check.continuous) result.all_continuous = false;
    result.continuity_checks.push_back(std::move(check));
  }

  StatementResult& merged = result.merged;
  merged.metadata = merged_metadata(order);
  merged.transactions = merged_rows(order);
  // FITIDs are assigned over the whole merged list, after the ids have been renumbered.
  fitids::assign_fitids(merged.transactions);
  result.duplicate_hints = duplicate_hints(merged.transactions);
  merged.reconciliation = reconcile::reconcile_transactions(merged.metadata, merged.transactions);
  // The continuity warning comes before the duplicate count warning.
  if (!result.all_continuous) merged.warnings.emplace_back(kContinuityGapWarning);
  if (!result.duplicate_hints.empty()) {
    merged.warnings.push_back(std::to_string(result.duplicate_hints.size()) +
                              " potential overlapping duplicate transaction group(s) detected across files.");
  }
  return result;
}

void write_continuity_check(json::Writer& w, const ContinuityCheck& check) {
  w.begin_object();
  w.key("fromFile");
  w.string(check.from_file);
  w.key("toFile");
  w.string(check.to_file);
  w.key("prevEndingCents");
  w.integer(check.prev_ending_cents);
  w.key("nextBeginningCents");
  w.integer(check.next_beginning_cents);
  w.key("gapCents");
  w.integer(check.gap_cents);
  w.key("continuous");
  w.boolean(check.continuous);
  w.end_object();
}

void write_duplicate_hint(json::Writer& w, const DuplicateHint& hint) {
  w.begin_object();
  w.key("hash");
  w.string(hint.hash);
  w.key("transactionIds");
  w.begin_array();
  for (const std::string& id : hint.transaction_ids) w.string(id);
  w.end_array();
  w.key("date");
  w.string(hint.date);
  w.key("amountCents");
  w.integer(hint.amount_cents);
  w.key("description");
  w.string(hint.description);
  w.end_object();
}

void write_statement_merge_result(json::Writer& w, const StatementMergeResult& result) {
  w.begin_object();
  w.key("merged");
  types_json::write_statement_result(w, result.merged);
  w.key("sourceCount");
  // source_count is uint64_t, hence the unsigned writer.
  w.unsigned_integer(result.source_count);
  w.key("continuityChecks");
  w.begin_array();
  for (const ContinuityCheck& check : result.continuity_checks) write_continuity_check(w, check);
  w.end_array();
  w.key("duplicateHints");
  w.begin_array();
  for (const DuplicateHint& hint : result.duplicate_hints) write_duplicate_hint(w, hint);
  w.end_array();
  w.key("allContinuous");
  w.boolean(result.all_continuous);
  w.end_object();
}

std::string statement_merge_result_json(const StatementMergeResult& result) {
  json::Writer writer;
  write_statement_merge_result(writer, result);
  return std::move(writer).text();
}

}  // namespace quorvel::merge
