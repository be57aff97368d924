// Statement extraction: bank profile detection, the header pass, and the assembly of the statement's metadata.
#include "statement/profiles.h"

#include <algorithm>
#include <array>
#include <span>
#include <type_traits>
#include <utility>

#include "statement/amount.h"
#include "statement/date.h"
#include "statement/fitids.h"
#include "statement/keywords.h"
#include "statement/row_pass.h"
#include "support/text.h"

namespace quorvel::profiles {
namespace {

using types::BankProfile;

// detect_bank_profile lower-cases at most this many leading lines and joins them, each followed by
// a newline, into one text for the profile tests.
constexpr size_t kProfileDetectionLines = 80;
// Only the top of the first page names the account kind; later mentions are usually marketing or transfers.
constexpr uint64_t kAccountLabelLines = 15;
// A fixed year, never the clock's, so that a statement always parses to the same dates.
constexpr int32_t kYearWithoutPeriod = 2026;
// read_header replaces the label only while it still equals this default, so the first label
// recognised wins.
constexpr std::string_view kDefaultAccountLabel = "Checking Account";

// Matched against lower-cased line text, both to tell whether a line names a balance and to clip a
// two-balance line between its labels.
constexpr std::array<Keyword, 4> kBeginningBalanceLabels = {"beginning balance", "opening balance", "previous balance",
                                                            "starting balance"};
constexpr std::array<Keyword, 3> kEndingBalanceLabels = {"ending balance", "closing balance", "new balance"};

// ---- bank profile -------------------------------------------------------------------------------------------

BankProfile profile_of_detection_text(std::string_view text) {
  // The tests run in order and the first match decides: text naming both "wells fargo" and "amex"
  // yields wells_fargo.
  if (contains_any(text, {"jpmorgan chase", "chase business", "chase total checking", "chase.com"})) {
    return BankProfile::chase;
  }
  if (contains_any(text, {"bank of america", "bankofamerica.com"})) return BankProfile::bank_of_america;
  if (contains_any(text, {"wells fargo", "wellsfargo.com"})) return BankProfile::wells_fargo;
  // Mercury and Stripe need the bare name and also one of the more specific phrases.
  if (contains(text, "mercury") && contains_any(text, {"mercury.com", "mercury technologies", "mercury checking",
                                                       "choice financial", "column n.a."})) {
    return BankProfile::mercury;
  }
  if (contains(text, "stripe") && contains_any(text, {"stripe.com", "stripe balance"})) return BankProfile::stripe;
  if (contains_any(text, {"wise business", "wise.com", "wise us inc"})) return BankProfile::wise;
  if (contains_any(text, {"american express", "amex"})) return BankProfile::amex;
  return BankProfile::universal_adaptive;
}

// ---- statement period ---------------------------------------------------------------------------------------

// A period side reads either as one date word next to the separator or as a three-word date ("January 1, 2024").
std::optional<date::SimpleDate> read_period_start(std::string_view left) {
  // The last word alone is tried first; when it does not parse and there are at least three words,
  // the last three are joined and parsed as one full date.
  const std::vector<std::string_view> words = split_words(left);
  if (words.empty()) return std::nullopt;
  if (auto start = date::parse_full_date(words.back())) return start;
  if (words.size() > 2) return date::parse_full_date(join_words(words, words.size() - 3, 3));
  return std::nullopt;
}

std::optional<date::SimpleDate> read_period_end(std::string_view right) {
  const std::vector<std::string_view> words = split_words(right);
  if (words.empty()) return std::nullopt;
  // Mirrors read_period_start from the other end: the first word, then the first three words
  // joined.
  if (auto end = date::parse_full_date(words.front())) return end;
  if (words.size() > 2) return date::parse_full_date(join_words(words, 0, 3));
  return std::nullopt;
}

std::optional<date::StatementPeriod> read_statement_period(std::string_view line_text) {
  // Only the text after the first colon is read: "Statement Period: 01/01/2024 - 01/31/2024"
  // leaves " 01/01/2024 - 01/31/2024".
  const size_t colon = line_text.find(':');
  const std::string_view taken = colon == std::string_view::npos ? line_text : line_text.substr(colon + 1);
  if (taken.empty()) return std::nullopt;
  const std::string lower = text::ascii_lower(taken);
  // Separators are searched in the lower-cased copy, and ASCII lower-casing keeps every byte where
  // it was, so an offset found there also cuts `taken`. A separator whose sides do not both read
  // as dates, or give a start after the end, passes the line on to the next separator.
  static constexpr std::string_view kSeparators[] = {" through ", " to ", " - ", " \u2013 ", " \u2014 "};
  for (std::string_view separator : kSeparators) {
    const size_t at = lower.find(separator);
    if (at == std::string::npos) continue;
    const auto start = read_period_start(text::trim(taken.substr(0, at)));
    const auto end = read_period_end(text::trim(taken.substr(at + separator.size())));
    if (start && end && *start <= *end) return date::StatementPeriod{*start, *end};
  }
  return std::nullopt;
}

// ---- account number and label -------------------------------------------------------------------------------

constexpr std::array<Keyword, 4> kAccountMarkers = {"account number", "account #", "acct #", "card ending"};

// The last four of the text's digits, digits before any marker included, when it has four or more.
std::optional<std::string> last_four_digits(std::string_view text) {
  // Collects every ASCII digit wherever it stands: "Acct # 1234-5678" gives "12345678", so the
  // result is "5678".
  std::string digits;
  for (char c : text) {
    if (text::is_ascii_digit(c)) digits.push_back(c);
  }
  if (digits.size() < 4) return std::nullopt;
  return digits.substr(digits.size() - 4);
}

// Which cell holds the end of the line's first account marker, when the cells spell the marker out.
std::optional<size_t> account_marker_cell(std::span<const layout::Cell> cells) {
  // Rebuilds the line from its cells joined by single spaces, recording each cell's end offset
  // (exclusive) in that text.
  std::string joined;
  std::vector<size_t> cell_ends;
  for (const layout::Cell& cell : cells) {
    if (!joined.empty()) joined.push_back(' ');
    joined += cell.text;
    cell_ends.push_back(joined.size());
  }
  const std::string lower = text::ascii_lower(joined);
  size_t marker_last_byte = std::string::npos;
  size_t first_at = std::string::npos;
  for (const Keyword& marker : kAccountMarkers) {
    const size_t at = lower.find(marker.text);
    // Keeps the marker that starts earliest in the line, together with the offset of its last
    // byte.
    if (at < first_at) first_at = at, marker_last_byte = at + marker.text.size() - 1;
  }
  if (first_at == std::string::npos) return std::nullopt;
  // The first cell whose end lies past the marker's last byte holds that byte. With cells
  // "Account" and "Number: 1234", the ends are 7 and 20; "account number" ends at byte 13, so cell
  // 1.
  const auto cell = std::upper_bound(cell_ends.begin(), cell_ends.end(), marker_last_byte);
  return static_cast<size_t>(cell - cell_ends.begin());
}

// The digits come from the cell that holds the marker, or from the next cell when that one has fewer than four
// ("Account Number:" | "000123459012"). Other cells are other fields: a statement date printed beside the account
// number must not lend its year.
std::optional<std::string> read_account_last4(const layout::VisualLine& line, const ClassedText& lower) {
  // A line without any marker yields nothing, even when it has digits.
  if (!contains_any(lower, kAccountMarkers)) return std::nullopt;
  const std::optional<size_t> marker_cell = account_marker_cell(line.cells);
  if (!marker_cell) return last_four_digits(line.text);  // no cells to tell the fields apart
  if (auto own = last_four_digits(line.cells[*marker_cell].text)) return own;
  // Only the one cell after the marker is tried; further cells are left alone.
  if (*marker_cell + 1 < line.cells.size()) return last_four_digits(line.cells[*marker_cell + 1].text);
  return std::nullopt;
}

// The first matching group wins, and "savings" is tested last, so a line naming business checking
// and savings reads as Business Checking.
std::optional<std::string_view> read_account_label(const ClassedText& lower) {
  if (contains_any(lower, {"business complete checking", "business checking", "fundamentals banking"})) {
    return "Business Checking";
  }
  if (contains_any(lower, {"startup checking", "operating checking"})) return "Operating Checking";
  if (contains_any(lower, {"corporate card", "business platinum", "credit card"})) return "Credit Card";
  if (contains(lower, "savings")) return "Business Savings";
  return std::nullopt;
}

// read_header calls this on every line and overwrites on each match, so the last line naming a
// currency decides; USD stays when none does.
std::optional<std::string_view> read_currency(const ClassedText& lower) {
  if (contains_any(lower, {"currency: eur", "\u20ac"})) return "EUR";
  if (contains_any(lower, {"currency: gbp", "\u00a3"})) return "GBP";
  return std::nullopt;
}

// ---- balances -----------------------------------------------------------------------------------------------

struct LabelSpan {
  // Byte offsets into the lower-cased joined text; end is exclusive.
  size_t start = 0;
  size_t end = 0;
};

// The earliest occurrence of any of the labels.
std::optional<LabelSpan> first_label(std::string_view lower, std::span<const Keyword> labels) {
  // Earliest start wins; on a tie the label listed first is kept, since only a strictly smaller
  // start replaces it.
  std::optional<LabelSpan> first;
  for (const Keyword& label : labels) {
    const size_t at = lower.find(label.text);
    if (at != std::string_view::npos && (!first || at < first->start)) first = LabelSpan{at, at + label.text.size()};
  }
  return first;
}

// On a line that names both balances ("Beginning Balance $1,000.00 Ending Balance $1,250.00"), each balance is
// the amount between its own label and the other label (or the end of the line), so the two never share one
// figure. The cells are clipped to that stretch of the joined line text.
std::optional<int64_t> amount_after_own_label(std::span<const layout::Cell> cells,
                                              std::span<const Keyword> own_labels,
                                              std::span<const Keyword> other_labels) {
  // Same joining as account_marker_cell; `offset` below advances by cell length plus one to follow
  // these single spaces.
  std::string joined;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) joined.push_back(' ');
    joined.append(cells[i].text);
  }
  const std::string lower = text::ascii_lower(joined);
  const std::optional<LabelSpan> own = first_label(lower, own_labels);
  if (!own) return std::nullopt;
  // Other labels are searched only after the own label ends, so one printed before it never cuts
  // the stretch.
  size_t stop = joined.size();
  for (const Keyword& label : other_labels) {
    const size_t at = lower.find(label.text, own->end);
    if (at != std::string::npos) stop = std::min(stop, at);
  }
  // Cells ["Beginning Balance", "$1,000.00", "Ending Balance", "$1,250.00"]: own label spans
  // 0..17, the ending label starts at 28, so only "$1,000.00" (bytes 18..27) survives the
  // clipping.
  std::vector<layout::Cell> stretch;
  size_t offset = 0;
  for (const layout::Cell& cell : cells) {
    const size_t cell_end = offset + cell.text.size();
    const size_t from = std::max(offset, own->end);
    const size_t to = std::min(cell_end, stop);
    if (from < to) {
      layout::Cell clipped = cell;
      clipped.text = cell.text.substr(from - offset, to - from);
      stretch.push_back(std::move(clipped));
    }
    offset = cell_end + 1;
  }
  // An empty stretch yields no amount, leaving the balance unset for a later line.
  return extract_last_amount_in_line(stretch);
}

// ---- header pass --------------------------------------------------------------------------------------------

struct HeaderFacts {
  std::optional<date::StatementPeriod> period;
  std::optional<std::string> account_last4;
  std::string account_label{kDefaultAccountLabel};
  std::string currency = "USD";
  std::optional<int64_t> beginning_balance;
  std::optional<int64_t> ending_balance;
};

// One pass over every line. Period, account digits and balances keep their first found value; a
// read that yields nothing leaves the fact unset, so later lines still get a chance.
HeaderFacts read_header(std::span<const layout::VisualLine> lines) {
  HeaderFacts facts;
  uint64_t line_number = 0;
  std::string lower_buffer;
  for (const layout::VisualLine& line : lines) {
    const ClassedText lower = lower_classed(line.text, lower_buffer);
    if (!facts.period) facts.period = read_statement_period(line.text);
    if (!facts.account_last4) facts.account_last4 = read_account_last4(line, lower);
    // line_number counts every line of the document, so the label is looked for only among its
    // first fifteen lines, and only on page 1.
    if (line_number < kAccountLabelLines && line.page == 1 && facts.account_label == kDefaultAccountLabel) {
      if (auto label = read_account_label(lower)) facts.account_label = std::string(*label);
    }
    if (auto currency = read_currency(lower)) facts.currency = std::string(*currency);

    const bool names_beginning = contains_any(lower, kBeginningBalanceLabels);
    const bool names_ending = contains_any(lower, kEndingBalanceLabels);
    const bool names_both = names_beginning && names_ending;
    // Lines mentioning "average" never set a balance, and ending-balance lines mentioning "daily"
    // are passed over as well.
    if (!facts.beginning_balance && names_beginning && !contains(lower, "average")) {
      facts.beginning_balance = names_both
                                    ? amount_after_own_label(line.cells, kBeginningBalanceLabels, kEndingBalanceLabels)
                                    : extract_last_amount_in_line(line.cells);
    }
    if (!facts.ending_balance && names_ending && !contains(lower, "average") && !contains(lower, "daily")) {
      facts.ending_balance = names_both
                                 ? amount_after_own_label(line.cells, kEndingBalanceLabels, kBeginningBalanceLabels)
                                 : extract_last_amount_in_line(line.cells);
    }
    ++line_number;
  }
  return facts;
}

// No warning when rows exist and both balances were found; at most two otherwise.
std::vector<std::string> statement_warnings(const ExtractedStatement& statement) {
  std::vector<std::string> warnings;
  if (statement.transactions.empty()) warnings.emplace_back(kNoRowsWarning);
  if (!statement.metadata.beginning_balance_cents || !statement.metadata.ending_balance_cents) {
    warnings.emplace_back(kMissingBalanceWarning);
  }
  return warnings;
}

}  // namespace

// Noise lines are included; a document with no lines gives universal_adaptive.
BankProfile detect_bank_profile(std::span<const layout::VisualLine> lines) {
  std::string detection_text;
  const size_t count = std::min(lines.size(), kProfileDetectionLines);
  for (size_t i = 0; i < count; ++i) {
    detection_text += text::ascii_lower(lines[i].text);
    detection_text.push_back('\n');
  }
  return profile_of_detection_text(detection_text);
}

// Cells are tried from the right; a whole cell that parses beats the words inside it, and a cell's
// words, right to left, are tried before any cell to its left. No cells, no amount.
std::optional<int64_t> extract_last_amount_in_line(std::span<const layout::Cell> cells) {
  for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
    if (auto whole = amount::parse_amount_cents(cell->text)) return whole->cents;
    const std::vector<std::string_view> words = split_words(cell->text);
    for (auto word = words.rbegin(); word != words.rend(); ++word) {
      if (auto amount = amount::parse_amount_cents(*word)) return amount->cents;
    }
  }
  return std::nullopt;
}

namespace {

// A layout given up by the caller (an rvalue) has its pages released by the row pass as it reads them.
template <typename Layout>
ExtractedStatement extracted_from(Layout&& layout, std::string_view source_file, const jobs::Runner& runner,
                                  const progress::Sink& sink) {
  ExtractedStatement statement;
  types::StatementMetadata& metadata = statement.metadata;
  metadata.file_name = std::string(source_file);
  // Profile and header are read before the row pass because the rvalue path hands the layout over,
  // and it comes back empty.
  metadata.bank_profile = detect_bank_profile(layout.lines);
  metadata.bank_name = std::string(types::bank_profile_display_name(metadata.bank_profile));

  HeaderFacts facts = read_header(layout.lines);
  metadata.account_label = std::move(facts.account_label);
  // "0000" stands in the metadata when no account digits were found.
  metadata.account_last4 = facts.account_last4.value_or("0000");
  metadata.currency = std::move(facts.currency);
  metadata.beginning_balance_cents = facts.beginning_balance;
  metadata.ending_balance_cents = facts.ending_balance;
  // Copied now, before the row pass resets the layout.
  metadata.page_count = layout.page_count;
  metadata.filtered_noise_lines = layout.filtered_noise_lines;
  progress::stage_done(sink, progress::Stage::header);

  RowPassInput rows;
  rows.profile = metadata.bank_profile;
  rows.period = facts.period;
  // Two-word and one-word row dates borrow their year from the period's end, else from the fixed
  // year.
  rows.default_year = facts.period ? facts.period->end.year : kYearWithoutPeriod;
  rows.source_file = source_file;
  rows.progress = &sink;
  // A const layout is only read through its lines; otherwise it is moved in so its pages are freed
  // as they are read.
  if constexpr (std::is_const_v<std::remove_reference_t<Layout>>) {
    statement.transactions = read_transaction_rows(layout.lines, rows);
  } else {
    statement.transactions = read_transaction_rows(std::move(layout), rows);
  }
  progress::stage_done(sink, progress::Stage::rows);
  // FITIDs are assigned once the full list of rows exists; this is the only use of `runner`.
  fitids::assign_fitids(statement.transactions, runner);

  // A header period always wins, even when rows fall outside it; both sides are stored as ISO
  // dates.
  if (facts.period) {
    metadata.period_start = facts.period->start.to_iso();
    metadata.period_end = facts.period->end.to_iso();
  } else if (!statement.transactions.empty()) {
    // Rows in printed order, not sorted: the first and last rows bound the period a reader sees.
    metadata.period_start = statement.transactions.front().date;
    metadata.period_end = statement.transactions.back().date;
  }
  // Built after the balances and rows are in place, since the warnings test both.
  statement.warnings = statement_warnings(statement);
  progress::stage_done(sink, progress::Stage::fitids);
  return statement;
}

}  // namespace

ExtractedStatement extract_statement(const layout::DocumentLayout& layout, std::string_view source_file,
                                     const jobs::Runner& runner) {
  // The layout stays intact, and a default sink is passed.
  return extracted_from(layout, source_file, runner, progress::Sink{});
}

ExtractedStatement extract_statement(layout::DocumentLayout&& layout, std::string_view source_file,
                                     const jobs::Runner& runner, const progress::Sink& sink) {
  // The layout is left empty once this returns.
  return extracted_from(std::move(layout), source_file, runner, sink);
}

}  // namespace quorvel::profiles
