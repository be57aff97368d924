// The row pass: a walk over the lines that tracks sections, column headers and summary blocks and records rows.
#include "statement/row_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "statement/amount.h"
#include "statement/keywords.h"
#include "statement/fitids.h"
#include "statement/row_text.h"
#include "support/page_memory.h"
#include "support/text.h"

namespace quorvel::profiles {
namespace {

using types::BankProfile;
using types::Transaction;

// A heading longer than this is prose that happens to contain a heading keyword.
constexpr size_t kMaxHeadingBytes = 80;
// A last amount this close to the balance column is the running balance, not the row's amount.
constexpr double kBalanceColumnReach = 75;
// A gap this wide between the last two amounts means they stand in separate columns (amount, then balance).
constexpr double kSeparateColumnGap = 20;
// A continuation line may start a little left of the description column, never far left of it.
constexpr double kDescriptionIndentSlack = 25;

enum class Direction : uint8_t { neutral, credit, debit };

struct ColumnEdge {
  double right = 0;
  double centre = 0;
};

struct ColumnSet {
  std::optional<double> description_left;
  std::optional<ColumnEdge> credit;
  std::optional<ColumnEdge> debit;
  std::optional<ColumnEdge> balance;
  std::optional<ColumnEdge> amount;  // kept only to tell a lone balance from an amount

  bool dual_column() const { return credit.has_value() && debit.has_value(); }
};

struct AmountCandidate {
  const layout::Cell* cell = nullptr;
  amount::ParsedAmount amount;
};

struct RowPassState {
  std::string section_name = "Transactions";
  Direction section_direction = Direction::neutral;
  bool summary_mode = false;
  bool table_mode = false;
  ColumnSet columns;
  std::vector<Transaction> transactions;
  // Buffers reused from line to line, so that reading a line allocates nothing it does not keep.
  std::string lower;     // the current line's trimmed text, ASCII lower-cased
  std::string label;     // one header cell's trimmed text, ASCII lower-cased
  std::string joined;    // leading words joined for the date readers
  std::string description;  // the row description being built, kept by the row at its exact size
  std::vector<AmountCandidate> candidates;  // the current line's amount cells
};

double centre_of(const layout::Cell& cell) { return (cell.x + cell.right) * 0.5; }

ColumnEdge edge_of(const layout::Cell& cell) { return ColumnEdge{cell.right, centre_of(cell)}; }

double distance_to_column(const layout::Cell& cell, const ColumnEdge& column) {
  return std::min(std::fabs(cell.right - column.right), std::fabs(centre_of(cell) - column.centre));
}

bool is_summary_heading(std::string_view lower) {
  return equals_any(lower, {"statement summary", "summary of account activity", "checking summary", "account summary",
                            "balance summary"});
}

std::optional<Direction> section_heading_direction(std::string_view trimmed, const ClassedText& lower,
                                                   BankProfile profile) {
  if (trimmed.size() > kMaxHeadingBytes || lower.text.starts_with("total ")) return std::nullopt;
  if (contains_any(lower, {"deposits and additions", "deposits & additions", "deposits and other credits",
                           "payments and credits"}) ||
      equals_any(lower.text, {"credits", "deposits"})) {
    return Direction::credit;
  }
  if (contains_any(lower, {"electronic withdrawals", "atm & debit card withdrawals", "atm and debit card",
                           "checks paid", "other withdrawals", "withdrawals and subtractions", "withdrawals & debits",
                           "service fees", "fees and charges", "new charges"}) ||
      (profile == BankProfile::amex && contains(lower, "charges"))) {
    return Direction::debit;
  }
  if (equals_any(lower.text, {"transactions", "account activity", "all transactions", "transaction detail",
                              "transaction history"})) {
    return Direction::neutral;
  }
  return std::nullopt;
}

// The columns of a table header line ("Date | Description | Amount | Balance"), when the line is one.
std::optional<ColumnSet> read_column_header(const layout::VisualLine& line, std::string& label_buffer) {
  if (line.cells.size() < 2) return std::nullopt;
  // Only cells with a letter can be labels and a header needs two, which rules out most transaction rows at once.
  const auto has_letter = [](const layout::Cell& cell) {
    return std::any_of(cell.text.begin(), cell.text.end(), text::is_ascii_alpha);
  };
  const auto first_labelled = std::find_if(line.cells.begin(), line.cells.end(), has_letter);
  if (first_labelled == line.cells.end() || std::none_of(first_labelled + 1, line.cells.end(), has_letter)) {
    return std::nullopt;
  }
  ColumnSet columns;
  bool date_seen = false;
  bool amount_seen = false;
  size_t classified = 0;
  for (const layout::Cell& cell : line.cells) {
    // Every label below holds a letter; amounts and dates hold none and are no labels.
    if (std::none_of(cell.text.begin(), cell.text.end(), text::is_ascii_alpha)) continue;
    const ClassedText label = lower_classed(text::trim(cell.text), label_buffer);
    if (equals_any(label.text, {"date", "post date", "date paid", "trans date"})) {
      date_seen = true;
    } else if (contains_any(label, {"description", "details", "merchant", "payee", "particulars", "transaction"})) {
      if (!columns.description_left) columns.description_left = cell.x;
    } else if (equals_any(label.text, {"credits", "credit", "inflow"}) ||
               contains_any(label, {"deposits", "additions"})) {
      columns.credit = edge_of(cell);
    } else if (equals_any(label.text, {"debits", "debit", "outflow"}) ||
               contains_any(label, {"withdrawals", "subtractions"})) {
      columns.debit = edge_of(cell);
    } else if (label.text == "balance") {
      columns.balance = edge_of(cell);
    } else if (equals_any(label.text, {"amount", "usd amount", "amount (usd)"})) {
      amount_seen = true;
      columns.amount = edge_of(cell);
    } else if (equals_any(label.text, {"ending balance", "running balance", "ending daily balance"})) {
      columns.balance = edge_of(cell);
    } else {
      continue;
    }
    ++classified;
  }
  const bool money_column = amount_seen || columns.credit || columns.debit;
  const bool row_key_column = date_seen || columns.description_left;
  if (!money_column || classified < 2 || !row_key_column) return std::nullopt;
  return columns;
}

struct RowDate {
  date::SimpleDate date;
  size_t words_consumed = 0;
};

// A row starts with its date: a full three-word date, a two-word one ("Jan 5") or a single word ("01/05").
// `words` holds the first cell's leading words, at most three.
std::optional<RowDate> read_row_date(std::span<const std::string_view> words, const RowPassInput& input,
                                     std::string& joined) {
  if (words.size() >= 3) {
    join_words_into(words.first(3), joined);
    if (auto full = date::parse_full_date(joined)) return RowDate{*full, 3};
  }
  if (words.size() >= 2) {
    join_words_into(words.first(2), joined);
    if (auto two = date::parse_transaction_date(joined, input.period, input.default_year)) {
      return RowDate{*two, 2};
    }
  }
  if (auto one = date::parse_transaction_date(words.front(), input.period, input.default_year)) {
    return RowDate{*one, 1};
  }
  return std::nullopt;
}

int64_t signed_amount(const AmountCandidate& candidate, const RowPassState& state, BankProfile profile) {
  const int64_t cents = candidate.amount.cents;
  const int64_t magnitude = cents < 0 ? -cents : cents;
  if (state.columns.dual_column()) {
    const double to_debit = distance_to_column(*candidate.cell, *state.columns.debit);
    const double to_credit = distance_to_column(*candidate.cell, *state.columns.credit);
    return to_debit < to_credit ? -magnitude : magnitude;
  }
  switch (candidate.amount.sign) {
    case amount::ExplicitSign::negative:
      return -magnitude;
    case amount::ExplicitSign::positive:
      return magnitude;
    case amount::ExplicitSign::none:
      break;
  }
  switch (state.section_direction) {
    case Direction::debit:
      return -magnitude;
    case Direction::credit:
      return magnitude;
    case Direction::neutral:
      break;
  }
  return profile == BankProfile::amex ? -magnitude : cents;
}

void collect_amount_candidates(const layout::VisualLine& line, std::vector<AmountCandidate>& candidates) {
  candidates.clear();
  for (size_t i = 1; i < line.cells.size(); ++i) {
    const auto parsed = amount::parse_amount_cents(line.cells[i].text);
    // Negating the most negative value is undefined; the amount reader never yields it, and such a cell is no amount.
    if (parsed && parsed->cents != std::numeric_limits<int64_t>::min()) {
      candidates.push_back(AmountCandidate{&line.cells[i], *parsed});
    }
  }
}

struct AmountChoice {
  const AmountCandidate* amount = nullptr;  // none: the row printed only its running balance
  const AmountCandidate* running_balance = nullptr;
};

// A lone figure stands in the balance column when it is within reach of that column and nearer to it than to
// every column that holds amounts. Such a row (a check with nothing under deposits or withdrawals) printed only
// its running balance; taking that balance for the amount would book the whole balance as money in or out.
bool stands_in_balance_column(const layout::Cell& cell, const ColumnSet& columns) {
  if (!columns.balance) return false;
  const double to_balance = distance_to_column(cell, *columns.balance);
  if (to_balance >= kBalanceColumnReach) return false;
  for (const std::optional<ColumnEdge>& money : {columns.credit, columns.debit, columns.amount}) {
    if (money && distance_to_column(cell, *money) <= to_balance) return false;
  }
  return true;
}

// With two or more amounts, the last is the running balance when it stands in the balance column or in a column
// of its own; otherwise it is the row's amount.
AmountChoice choose_amount(const std::vector<AmountCandidate>& candidates, const ColumnSet& columns) {
  const AmountCandidate& last = candidates.back();
  if (candidates.size() < 2) {
    if (stands_in_balance_column(*last.cell, columns)) return AmountChoice{nullptr, &last};
    return AmountChoice{&last, nullptr};
  }
  const AmountCandidate& previous = candidates[candidates.size() - 2];
  const bool near_balance_column =
      columns.balance && distance_to_column(*last.cell, *columns.balance) < kBalanceColumnReach;
  const bool separate_columns = last.cell->x - previous.cell->right > kSeparateColumnGap;
  if (near_balance_column || separate_columns) return AmountChoice{&previous, &last};
  return AmountChoice{&last, nullptr};
}

// The first cell's text after the date, then every other cell but the chosen amount and running balance,
// built in `description`.
std::string_view row_description(std::string_view first_cell_rest, const layout::VisualLine& line,
                                 const AmountChoice& choice, std::string& description) {
  description.clear();
  description.append(text::trim(first_cell_rest));
  for (size_t i = 1; i < line.cells.size(); ++i) {
    const layout::Cell* cell = &line.cells[i];
    if ((choice.amount && cell == choice.amount->cell) ||
        (choice.running_balance && cell == choice.running_balance->cell)) {
      continue;
    }
    const std::string_view part = text::trim(cell->text);
    if (part.empty()) continue;
    if (!description.empty()) description.push_back(' ');
    description.append(part);
  }
  return text::trim(description);
}

// Records the line as a transaction when it reads as one; false leaves the line to the continuation test.
bool record_row(const layout::VisualLine& line, const RowPassInput& input, RowPassState& state) {
  if (line.cells.empty()) return false;
  const std::string_view first_cell = text::trim_start(line.cells.front().text);
  std::array<std::string_view, 3> leading{};
  const std::span<const std::string_view> words(leading.data(), leading_words(first_cell, leading));
  if (words.empty()) return false;
  const std::optional<RowDate> row_date = read_row_date(words, input, state.joined);
  if (!row_date) return false;
  std::vector<AmountCandidate>& candidates = state.candidates;
  collect_amount_candidates(line, candidates);
  if (candidates.empty()) return false;

  const AmountChoice choice = choose_amount(candidates, state.columns);
  // Built in a reused buffer: the row keeps only the bytes of its own description.
  std::string_view description =
      row_description(date::consume_n_tokens(first_cell, row_date->words_consumed), line, choice, state.description);
  if (description.empty()) {
    // Check tables often print only the number column, which the reader may not have kept.
    if (!contains(text::ascii_lower(state.section_name), "check")) return false;
    description = "Check Paid";
  }

  const uint64_t position = state.transactions.size() + 1;
  // Built in place: the row is filled where it will stay.
  Transaction& row = state.transactions.emplace_back();
  row.id = fitids::transaction_id(position);
  row.page = line.page;
  row.line_index = line.line_index;
  row.date = row_date->date.to_iso();
  if (row_date->words_consumed == 1) {
    row.raw_date = words.front();
  } else {
    join_words_into(words.first(row_date->words_consumed), state.joined);
    row.raw_date = state.joined;
  }
  row.payee = payee_from_description(description);
  const ClassedText lower_description = lower_classed(description, state.label);
  row.check_number = extract_check_number(description, lower_description);
  row.reference = extract_reference(description, lower_description);
  row.description = description;
  row.section = state.section_name;
  // A row without an amount keeps zero, so the running-balance check shows the step its balance makes.
  row.amount_cents = choice.amount ? signed_amount(*choice.amount, state, input.profile) : 0;
  row.direction = types::direction_for_amount(row.amount_cents);
  if (choice.running_balance) row.running_balance_cents = choice.running_balance->amount.cents;
  row.source_file = input.source_file;
  return true;
}

// A wrapped description line under the last row: no amounts, not a heading or total, on the same or next page.
bool is_continuation_line(const layout::VisualLine& line, std::string_view trimmed, const ClassedText& lower,
                          const RowPassState& state) {
  if (state.summary_mode || state.transactions.empty() || line.cells.empty()) return false;
  if (is_total_or_summary_line(lower.text)) return false;
  if (starts_with_any(lower.text, {"statement ", "account ", "period", "page "})) return false;
  if (contains_any(lower, {"beginning balance", "ending balance"})) return false;
  for (const layout::Cell& cell : line.cells) {
    if (amount::parse_amount_cents(cell.text)) return false;
  }
  if (state.columns.description_left &&
      *state.columns.description_left > line.cells.front().x + kDescriptionIndentSlack) {
    return false;
  }
  if (trimmed.empty()) return false;
  const uint64_t last_page = state.transactions.back().page;
  return line.page == last_page || line.page == last_page + 1;
}

void append_continuation(Transaction& row, std::string_view trimmed) {
  if (!row.description.empty()) row.description.push_back(' ');
  row.description.append(trimmed);
  if (!row.reference) row.reference = extract_reference(trimmed);
  if (!row.check_number) row.check_number = extract_check_number(trimmed);
}

void read_line(const layout::VisualLine& line, const RowPassInput& input, RowPassState& state) {
  if (line.is_noise) return;
  const std::string_view trimmed = text::trim(line.text);
  const ClassedText lower = lower_classed(trimmed, state.lower);

  if (is_summary_heading(lower.text)) {
    state.summary_mode = true;
    return;
  }
  if (auto direction = section_heading_direction(trimmed, lower, input.profile)) {
    state.section_name = std::string(trimmed);
    state.section_direction = *direction;
    state.table_mode = true;
    state.summary_mode = false;
    return;
  }
  if (auto columns = read_column_header(line, state.label)) {
    state.columns = *columns;
    state.table_mode = true;
    state.summary_mode = false;
    return;
  }
  if (is_total_or_summary_line(lower.text)) {
    if (lower.text.starts_with("total ") || contains(lower, "ending balance")) state.summary_mode = true;
    return;
  }
  if (state.summary_mode && !state.table_mode) return;
  if (record_row(line, input, state)) {
    state.table_mode = true;
    state.summary_mode = false;
    return;
  }
  if (is_continuation_line(line, trimmed, lower, state)) append_continuation(state.transactions.back(), trimmed);
}

// A row needs a date cell and an amount cell, so this bounds the rows and saves moving them as they grow.
void reserve_rows(std::span<const layout::VisualLine> lines, RowPassState& state) {
  size_t possible_rows = 0;
  for (const layout::VisualLine& line : lines) possible_rows += !line.is_noise && line.cells.size() >= 2 ? 1 : 0;
  state.transactions.reserve(possible_rows);
}

// The list of lines goes back this much at a time, in whole pages of the system's.
constexpr size_t kLinesGivenBackAtOnce = size_t{256} * 1024;
// The rows' memory is asked for this far ahead of the last row.
constexpr size_t kRowsPreparedAhead = size_t{1} << 20;

// Keeps the rows' reserved memory asked for a stretch ahead of the rows written, so that it is not faulted in
// page by page as rows are first written there (the rows grow as the layout goes, so it is not asked for at once).
void prepare_rows_ahead(RowPassState& state, size_t& prepared_rows) {
  std::vector<Transaction>& rows = state.transactions;
  const size_t ahead = kRowsPreparedAhead / sizeof(Transaction);
  if (rows.size() + ahead / 2 < prepared_rows) return;
  const size_t until = std::min(rows.capacity(), rows.size() + ahead);
  if (until <= prepared_rows) return;
  page_memory::prepare_for_writing(rows.data() + prepared_rows, (until - prepared_rows) * sizeof(Transaction));
  prepared_rows = until;
}

// What a line holds of its page's storage: its text and its cells.
size_t held_bytes(const layout::VisualLine& line) {
  return line.text.size() + line.cells.size() * sizeof(layout::Cell);
}

}  // namespace

std::vector<Transaction> read_transaction_rows(std::span<const layout::VisualLine> lines,
                                               const RowPassInput& input) {
  RowPassState state;
  reserve_rows(lines, state);
  for (const layout::VisualLine& line : lines) read_line(line, input, state);
  return std::move(state.transactions);
}

std::vector<Transaction> read_transaction_rows(layout::DocumentLayout&& layout, const RowPassInput& input) {
  RowPassState state;
  layout::LineList& lines = layout.lines;
  reserve_rows(lines, state);
  // Nothing of a line outlives its reading (the state keeps values only), so a page's texts and cells go back to
  // the system as soon as its last line is read, and so does the list's memory under the lines read: the rows grow
  // while the layout shrinks. The caller hears of the freed memory as it goes, not only at the end.
  size_t freed = 0;
  size_t next = 0;
  size_t lines_given_back = 0;  // the lines whose memory went back
  size_t prepared_rows = 0;     // the rows whose memory was asked for
  for (layout::PageText& page : layout.pages) {
    prepare_rows_ahead(state, prepared_rows);
    const size_t end = std::min(next + page.line_count, lines.size());
    for (; next < end; ++next) {
      read_line(lines[next], input, state);
      if (input.progress != nullptr) freed += held_bytes(lines[next]);
    }
    page = layout::PageText{};
    if ((next - lines_given_back) * sizeof(layout::VisualLine) >= kLinesGivenBackAtOnce) {
      page_memory::give_back_array_part(lines.data(), lines.capacity() * sizeof(layout::VisualLine),
                                        lines_given_back * sizeof(layout::VisualLine),
                                        next * sizeof(layout::VisualLine));
      lines_given_back = next;
    }
    if (input.progress != nullptr && freed >= progress::kFreedBytesPerCall) {
      progress::memory_freed(*input.progress);
      freed = 0;
    }
  }
  for (; next < lines.size(); ++next) read_line(lines[next], input, state);  // lines the layout holds no storage for
  layout = layout::DocumentLayout{};
  if (input.progress != nullptr) progress::memory_freed(*input.progress);
  return std::move(state.transactions);
}

}  // namespace quorvel::profiles
