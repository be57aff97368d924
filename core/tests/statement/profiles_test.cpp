// Extraction from laid-out lines: bank profile, header facts, the row pass, FITIDs and warnings.
#include "statement/profiles.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "statement/fitids.h"
#include "statement_fixture.h"

namespace quorvel::profiles {
namespace {

using fixture::LayoutBuilder;
using fixture::Piece;
using types::BankProfile;

using Lines = std::vector<std::vector<Piece>>;

// Feeds each inner vector to the builder as one laid-out line, in order, so a case can spell out a
// whole page as nested braces of pieces; the numbers in the pieces are horizontal positions that
// the row and header passes compare.
LayoutBuilder layout_of(const Lines& lines) {
  LayoutBuilder builder;
  for (const auto& line : lines) builder.line(line);
  return builder;
}

// ---- bank profile -------------------------------------------------------------------------------------------

TEST(ProfileDetectionTest, FirstMatchingRuleOverTheFirst80Lines) {
  struct Case {
    std::vector<std::string> lines;
    BankProfile expected;
  };
  // Rules are tried in a fixed order over all lines, and the first rule that matches any line
  // wins. So "Paid by AMEX" beats the earlier "Mercury invoice" and "Stripe payout" lines, and
  // "Chase Business" beats the earlier "American Express". A bare "Mercury" or "Stripe" matches no
  // rule and stays universal_adaptive, as does an empty document.
  const Case cases[] = {
      {{"JPMorgan Chase Bank, N.A."}, BankProfile::chase},
      {{"Questions? Visit chase.com/business"}, BankProfile::chase},
      {{"CHASE TOTAL CHECKING"}, BankProfile::chase},
      {{"Bank of America, N.A."}, BankProfile::bank_of_america},
      {{"bankofamerica.com/smallbusiness"}, BankProfile::bank_of_america},
      {{"WELLS FARGO NAVIGATE BUSINESS CHECKING"}, BankProfile::wells_fargo},
      {{"Mercury"}, BankProfile::universal_adaptive},
      {{"Mercury", "Banking services by Column N.A."}, BankProfile::mercury},
      {{"Mercury Checking ••1234"}, BankProfile::mercury},
      {{"Stripe"}, BankProfile::universal_adaptive},
      {{"Stripe Balance statement"}, BankProfile::stripe},
      {{"Stripe Payments", "support.stripe.com"}, BankProfile::stripe},
      {{"Wise Business"}, BankProfile::wise},
      {{"Wise US Inc, 30 W 26th St"}, BankProfile::wise},
      {{"AMEX Business Platinum"}, BankProfile::amex},
      {{"Payable to American Express"}, BankProfile::amex},
      {{"Mercury invoice", "Stripe payout", "Paid by AMEX"}, BankProfile::amex},
      {{"American Express", "Chase Business"}, BankProfile::chase},
      {{"Acme Community Bank"}, BankProfile::universal_adaptive},
      {{}, BankProfile::universal_adaptive},
  };
  // Each case gets a fresh builder with every line as a single text cell, and the case's lines are
  // printed on failure.
  for (const Case& c : cases) {
    LayoutBuilder builder;
    for (const std::string& line : c.lines) builder.text(line);
    EXPECT_EQ(detect_bank_profile(builder.document.lines), c.expected) << ::testing::PrintToString(c.lines);
  }
}

TEST(ProfileDetectionTest, Only80LinesCountAndNoiseLinesCount) {
  struct Case {
    size_t filler_lines;
    bool noise;
    BankProfile expected;
  };
  // 79 filler lines put the AMEX line at position 80, which is still read; 80 fillers push it to
  // 81, past the window. The third case shows that a line flagged as noise still takes part in
  // detection.
  const Case cases[] = {
      {79, false, BankProfile::amex},                // the 80th line
      {80, false, BankProfile::universal_adaptive},  // the 81st line
      {0, true, BankProfile::amex},
  };
  for (const Case& c : cases) {
    LayoutBuilder builder;
    for (size_t i = 0; i < c.filler_lines; ++i) builder.text("filler line");
    // The second argument flags the line as noise.
    builder.line({{"AMEX", 50}}, c.noise);
    EXPECT_EQ(detect_bank_profile(builder.document.lines), c.expected) << c.filler_lines;
  }
}

// ---- header -------------------------------------------------------------------------------------------------

struct Header {
  // The header facts extraction reports. The defaults are what it reports when a fact is not
  // found, so Header{} in a case means nothing was read from the lines.
  std::optional<std::string> period_start{};
  std::optional<std::string> period_end{};
  std::string last4 = "0000";
  std::string label = "Checking Account";
  std::string currency = "USD";
  // Balances are in cents, so "$7.00" is expected as 700 and "(45.00)" as -4500.
  std::optional<int64_t> beginning{};
  std::optional<int64_t> ending{};
  // Defaulted equality lets a case compare the whole header at once, so a stray fact read from the
  // wrong line fails the case.
  bool operator==(const Header&) const = default;
};

// Googletest finds this overload by argument-dependent lookup and uses it to print a Header when
// an expectation fails; absent optionals print as "null".
void PrintTo(const Header& h, std::ostream* out) {
  *out << "{" << h.period_start.value_or("null") << ".." << h.period_end.value_or("null") << " " << h.last4 << " "
       << h.label << " " << h.currency << " " << (h.beginning ? std::to_string(*h.beginning) : "null") << " "
       << (h.ending ? std::to_string(*h.ending) : "null") << "}";
}

// Runs the whole extraction under a fixed file name and keeps only the header facts, copied in the
// same order as the Header fields, since the aggregate initialiser is positional.
Header header_of(const LayoutBuilder& builder) {
  const types::StatementMetadata m = extract_statement(builder.document, "s.pdf").metadata;
  return Header{m.period_start,        m.period_end, m.account_last4,
                m.account_label,       m.currency,   m.beginning_balance_cents,
                m.ending_balance_cents};
}

// Only the period is set; every other fact keeps its not-found default.
Header with_period(std::string start, std::string end) {
  return Header{.period_start = std::move(start), .period_end = std::move(end)};
}

std::vector<std::string> with_filler(size_t filler, std::vector<std::string> tail) {
  std::vector<std::string> lines(filler, "filler");
  lines.insert(lines.end(), tail.begin(), tail.end());
  return lines;
}

TEST(HeaderPassTest, ReadsFactsFromSingleCellLines) {
  // Period cases: a reversed pair such as 01/31 - 01/01 gives no period, but a later separator on
  // the same line pairs the dates around it, giving 01/01..02/15. Equal dates are accepted, the
  // first line with a period wins, and a line ending in a colon lets the period be read from the
  // next line.
  struct Case {
    std::string name;
    std::vector<std::string> lines;
    Header expected;
  };
  // Account cases: the last four of all digits on a single-cell line count, so a trailing date
  // yields "2024"; fewer than four digits after a marker keep looking; without a marker no digits
  // are taken. Label cases: the first of the first 15 lines that matches a label rule sets it,
  // mapped to a fixed name such as "Startup Checking" to "Operating Checking".
  const Case cases[] = {
      {"through", {"Statement Period: 01/01/2024 through 01/31/2024"}, with_period("2024-01-01", "2024-01-31")},
      {"month names", {"January 1, 2024 - January 31, 2024"}, with_period("2024-01-01", "2024-01-31")},
      {"en dash", {"Period 02/01/2024 \u2013 02/29/2024"}, with_period("2024-02-01", "2024-02-29")},
      {"start after end", {"01/31/2024 - 01/01/2024"}, Header{}},
      {"later separator after a reversed pair",
       {"01/31/2024 - 01/01/2024 \u2014 02/15/2024"},
       with_period("2024-01-01", "2024-02-15")},
      {"equal dates", {"Period: 03/01/2024 to 03/01/2024"}, with_period("2024-03-01", "2024-03-01")},
      {"first period wins",
       {"Period: 01/01/2024 to 01/31/2024", "Period: 02/01/2024 to 02/29/2024"},
       with_period("2024-01-01", "2024-01-31")},
      {"colon at the end",
       {"Statement period:", "Opened 01/01/2024 to 01/31/2024"},
       with_period("2024-01-01", "2024-01-31")},
      {"account number", {"Account Number: 1234 5678 9012"}, Header{.last4 = "9012"}},
      {"too few digits keep the search open", {"Account #: 12", "Card ending 4321"}, Header{.last4 = "4321"}},
      {"every digit of the line counts",
       {"Account Number: 1234 5678 9012 Statement Date: 01/31/2024"},
       Header{.last4 = "2024"}},
      {"no account marker", {"Customer 1234 5678"}, Header{}},
      {"business label", {"Chase Business Complete Checking"}, Header{.label = "Business Checking"}},
      {"operating label", {"Startup Checking"}, Header{.label = "Operating Checking"}},
      {"card label", {"Business Platinum Card"}, Header{.label = "Credit Card"}},
      {"savings label", {"Business Savings"}, Header{.label = "Business Savings"}},
      {"first label wins", {"Business Checking", "Savings"}, Header{.label = "Business Checking"}},
      {"15th line is read", with_filler(14, {"Business Checking"}), Header{.label = "Business Checking"}},
      {"16th line is not", with_filler(15, {"Business Checking"}), Header{}},
      {"euro sign", {"Total \u20ac12.00"}, Header{.currency = "EUR"}},
      {"currency code", {"Currency: EUR"}, Header{.currency = "EUR"}},
      {"last currency line wins", {"Currency: EUR", "Paid in \u00a3"}, Header{.currency = "GBP"}},
      {"average and daily balances ignored",
       {"Average Ending Balance $5.00", "Ending Daily Balance $6.00", "Ending Balance $7.00"},
       Header{.ending = 700}},
      {"average beginning ignored",
       {"Average beginning balance 9.00", "Opening balance 1.00"},
       Header{.beginning = 100}},
      {"no amount keeps the search open", {"Beginning Balance", "Starting balance $1.00"}, Header{.beginning = 100}},
      {"last amount of the line", {"Beginning Balance $1,000.00 $2,500.00"}, Header{.beginning = 250000}},
      {"parenthesised balance is negative", {"Previous balance (45.00)"}, Header{.beginning = -4500}},
      {"first balance line wins", {"Opening balance 1.00", "Opening balance 2.00"}, Header{.beginning = 100}},
      {"both labels on one line",
       {"Beginning Balance $1,000.00 Ending Balance $1,250.00"},
       Header{.beginning = 100000, .ending = 125000}},
      {"both labels, ending first",
       {"Closing balance 1,250.00 Opening balance 1,000.00"},
       Header{.beginning = 100000, .ending = 125000}},
      {"both labels before both amounts",
       {"Beginning Balance Ending Balance $1,000.00 $1,250.00"},
       Header{.ending = 125000}},
  };
  // In the cases above, currency comes from the last line showing a sign or code. For balances:
  // average and daily lines are skipped; the first labelled line that has an amount wins and takes
  // that line's last amount. When both labels share a line, each takes the amount following it, in
  // either order. When both labels come before both amounts, only the ending balance is set.
  for (const Case& c : cases) {
    LayoutBuilder builder;
    for (const std::string& line : c.lines) builder.text(line);
    EXPECT_EQ(header_of(builder), c.expected) << c.name;
  }
}

// When labels and amounts sit in their own cells, each label takes the amount cell after it:
// $1,000.00 becomes 100000 and $1,250.00 becomes 125000.
TEST(HeaderPassTest, BothBalanceLabelsInSeparateCells) {
  LayoutBuilder builder;
  builder.line({{"Beginning Balance", 50}, {"$1,000.00", 200}, {"Ending Balance", 300}, {"$1,250.00", 450}});
  const Header h = header_of(builder);
  EXPECT_EQ(h.beginning, 100000);
  EXPECT_EQ(h.ending, 125000);
}

// On a line of several cells the account digits come from the marker's cell, or the next one when that holds
// fewer than four; the other cells are other fields.
TEST(HeaderPassTest, AccountDigitsFromTheMarkerCell) {
  struct Case {
    const char* what;
    Lines lines;
    std::string last4;
  };
  // In "0042 Account Number 7" the marker cell alone holds the digits 00427, so the last four are
  // 0427 and the "2024" cell is not read. "Card ending" followed by "12" has too few digits, and
  // the "3456" two cells later is not taken. A date before the marker cell is ignored; with no
  // cell after the marker the default "0000" stays.
  const Case cases[] = {
      {"number in the next cell, a date after it",
       {{{"Account Number:", 50}, {"000123459012", 200}, {"Statement Date: 01/31/2024", 350}}},
       "9012"},
      {"number in the marker cell, a date after it",
       {{{"Account Number: 000123459012", 50}, {"Statement Date: 01/31/2024", 350}}},
       "9012"},
      {"a date before the marker cell",
       {{{"Statement Date: 01/31/2024", 50}, {"Account Number: 000123459012", 300}}},
       "9012"},
      {"the marker split over two cells", {{{"Account", 50}, {"Number", 100}, {"5555 1234", 200}, {"Page 1", 400}}},
       "1234"},
      {"within the marker cell every digit counts", {{{"0042 Account Number 7", 50}, {"2024", 300}}}, "0427"},
      {"too few in the marker cell and the next: the search goes on",
       {{{"Card ending", 50}, {"12", 200}, {"3456", 300}}, {{"Acct #", 50}, {"88", 200}, {"01/31/2024", 300}},
        {{"Card ending 4321", 50}}},
       "4321"},
      {"nothing after the marker cell", {{{"Statement 01/31/2024", 50}, {"Account #:", 300}}}, "0000"},
  };
  // Each case is laid out with layout_of, and only the last-four fact is checked.
  for (const Case& c : cases) EXPECT_EQ(header_of(layout_of(c.lines)).last4, c.last4) << c.what;
}

// "Business Checking" sits on page two and so leaves the label at its default, while the euro
// amount on page three still sets the currency.
TEST(HeaderPassTest, LabelOnlyFromPageOneCurrencyFromAnyPage) {
  LayoutBuilder builder;
  builder.text("Statement").next_page().text("Business Checking").next_page().text("Balance \u20ac10.00");
  EXPECT_EQ(header_of(builder), Header{.currency = "EUR"});
}

// An empty layout leaves every metadata field default except the file name, the fallback profile
// and its display name. It gives the no-rows warning first and the missing-balance warning second.
TEST(HeaderPassTest, EmptyLayoutGivesDefaults) {
  const ExtractedStatement s = extract_statement(layout::DocumentLayout{}, "empty.pdf");
  types::StatementMetadata expected;
  expected.file_name = "empty.pdf";
  expected.bank_profile = BankProfile::universal_adaptive;
  expected.bank_name = "Universal Adaptive";
  EXPECT_EQ(s.metadata, expected);
  EXPECT_TRUE(s.transactions.empty());
  EXPECT_EQ(s.warnings, (std::vector<std::string>{
                            "No transaction rows were detected in this PDF. Verify it contains selectable text (not "
                            "a flat scanned image).",
                            "Beginning or Ending balance was not automatically found in the statement header; you "
                            "can set them manually to reconcile."}));
}

TEST(LastAmountInLineTest, RightmostCellThenRightmostWord) {
  struct Case {
    std::vector<std::string> cells;
    std::optional<int64_t> expected;
  };
  const Case cases[] = {
      {{"Balance", "$1.00", "$2.00"}, 200},
      {{"Balance $1.00 $2.00"}, 200},
      {{"$3.00", "due 2.00 later"}, 200},
      {{"USD 1,234"}, 123400},  // the whole cell reads, its words do not
      {{"(12.50)"}, -1250},
      {{"Balance 45.00 DR"}, 4500},  // words alone: the suffix is a separate word
      {{"no amount here", "1234"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    std::vector<layout::Cell> cells;
    // Every cell gets zero for both positions, so only the order of the cells matters to this
    // function.
    for (const std::string& text : c.cells) cells.push_back(layout::Cell{text, 0, 0});
    EXPECT_EQ(extract_last_amount_in_line(cells), c.expected) << ::testing::PrintToString(c.cells);
  }
}

// ---- rows ---------------------------------------------------------------------------------------------------

struct Row {
  // The transaction fields that the row-pass cases check, converted to plain strings for
  // comparison and printing.
  std::string date;
  std::string raw_date;
  std::string description;
  std::string section;
  // Signed cents: money in is positive and money out is negative.
  int64_t amount = 0;
  // The running balance printed on the row, if one was recognised.
  std::optional<int64_t> balance;
  bool operator==(const Row&) const = default;
};

// Failure printing for a Row; text fields are quoted so empty and space-padded values stay
// visible.
void PrintTo(const Row& r, std::ostream* out) {
  *out << "{" << r.date << " '" << r.raw_date << "' '" << r.description << "' '" << r.section << "' " << r.amount << " "
       << (r.balance ? std::to_string(*r.balance) : "null") << "}";
}

// Runs the full extraction and reduces each transaction to a Row; str() turns each text field into
// a std::string.
std::vector<Row> rows_of(const LayoutBuilder& builder) {
  std::vector<Row> rows;
  for (const types::Transaction& t : extract_statement(builder.document, "s.pdf").transactions) {
    rows.push_back(Row{t.date.str(), t.raw_date.str(), t.description.str(), t.section.str(), t.amount_cents, t.running_balance_cents});
  }
  return rows;
}

// The basic row: date, description and amount at x 50, 100 and 400.
const std::vector<Piece> kCoffee = {{"01/05", 50}, {"Coffee", 100}, {"4.50", 400}};
// A year-less "01/05" comes out as 2026-01-05 when no period is printed. With no heading seen, the
// section is "Transactions", and the unsigned 4.50 counts as +450.
const Row kCoffeeRow{"2026-01-05", "01/05", "Coffee", "Transactions", 450, std::nullopt};

// The coffee row as it reads under another section heading with another sign.
Row coffee_in(std::string section, int64_t amount) {
  Row row = kCoffeeRow;
  row.section = std::move(section);
  row.amount = amount;
  return row;
}

// Sign rules shown below: an unsigned amount is money in unless the section heading or the amex
// profile makes it money out. An explicit "+" or "-" beats the section, and dual
// Deposits/Withdrawals columns beat both.
TEST(RowPassTest, SectionsColumnsAndSigns) {
  struct Case {
    std::string name;
    Lines lines;
    std::vector<Row> expected;
  };
  // A header row naming date, description and amount; it ends a summary block.
  const std::vector<Piece> date_description_amount = {{"Date", 50}, {"Description", 100}, {"Amount", 400}};
  // Adds a Balance header at x 340, which sets the balance column that a row's last amount is
  // compared with.
  const std::vector<Piece> with_balance = {{"Date", 50}, {"Description", 100}, {"Amount", 300}, {"Balance", 340}};
  // Dual columns: the column whose header is nearest the amount decides the sign, and a figure
  // near Balance (565) is the running balance.
  const std::vector<Piece> dual = {
      {"Date", 50}, {"Description", 100}, {"Deposits", 360}, {"Withdrawals", 445}, {"Balance", 565}};
  // "Checks paid " is 12 bytes, so with these 69 characters the heading is 81 bytes and reads as
  // prose; substr(1) makes it exactly 80, which still counts as a heading.
  const std::string long_heading(81 - 12, 'x');  // after "Checks paid "

  // A "Total ..." or "Account Summary" line opens a summary block that refuses rows until a
  // heading or a date-description-amount header starts a table. Date with balance alone, or a lone
  // Amount cell, does not count as a header. A later "Total fees" line does not reopen the block.
  const Case cases[] = {
      {"unsigned amount before any heading is money in", {kCoffee}, {kCoffeeRow}},
      {"amex reads unsigned neutral amounts as money out",
       {{{"American Express", 50}}, kCoffee},
       {coffee_in("Transactions", -450)}},
      {"credit heading keeps its printed name; an explicit minus still wins",
       {{{"DEPOSITS AND ADDITIONS", 50}}, kCoffee, {{"01/06", 50}, {"Return", 100}, {"-45.00", 400}}},
       {coffee_in("DEPOSITS AND ADDITIONS", 450),
        Row{"2026-01-06", "01/06", "Return", "DEPOSITS AND ADDITIONS", -4500, std::nullopt}}},
      {"debit heading; an explicit plus still wins",
       {{{"Electronic Withdrawals", 50}}, kCoffee, {{"01/06", 50}, {"Reversal", 100}, {"+45.00", 400}}},
       {coffee_in("Electronic Withdrawals", -450),
        Row{"2026-01-06", "01/06", "Reversal", "Electronic Withdrawals", 4500, std::nullopt}}},
      {"a total line is no heading and opens a summary block",
       {{{"Total Deposits and Additions $5,000.00", 50}}, kCoffee},
       {}},
      {"charges is a heading for amex", {{{"AMEX", 50}}, {{"Charges", 50}}, kCoffee}, {coffee_in("Charges", -450)}},
      {"charges is no heading for other banks", {{{"JPMorgan Chase", 50}}, {{"Charges", 50}}, kCoffee}, {kCoffeeRow}},
      {"a heading longer than 80 bytes is prose", {{{"Checks paid " + long_heading, 50}}, kCoffee}, {kCoffeeRow}},
      {"an 80-byte heading still counts",
       {{{"Checks paid " + long_heading.substr(1), 50}}, kCoffee},
       {coffee_in("Checks paid " + long_heading.substr(1), -450)}},
      {"summary block refuses rows until a table starts; later totals do not",
       {{{"Account Summary", 50}},
        {{"01/02", 50}, {"Deposit", 100}, {"10.00", 400}},
        {{"Transactions", 50}},
        kCoffee,
        {{"Total fees 1.00", 50}},
        {{"A NOTE THAT IS NOT APPENDED", 100}},
        {{"01/07", 50}, {"Tea", 100}, {"3.00", 400}}},
       {kCoffeeRow, Row{"2026-01-07", "01/07", "Tea", "Transactions", 300, std::nullopt}}},
      {"a date-description-amount header ends a summary block",
       {{{"Account Summary", 50}}, date_description_amount, kCoffee},
       {kCoffeeRow}},
      {"date and balance alone are no header",
       {{{"Account Summary", 50}}, {{"Date", 50}, {"Balance", 500}}, kCoffee},
       {}},
      {"a single amount cell is no header", {{{"Account Summary", 50}}, {{"Amount", 400}}, kCoffee}, {}},
      {"two amounts more than 20 points apart: amount and running balance",
       {{{"01/05", 50}, {"Coffee", 100}, {"4.50", 300}, {"1,234.56", 341}}},
       {Row{"2026-01-05", "01/05", "Coffee", "Transactions", 450, 123456}}},
      {"two amounts 20 points apart: the last is the amount",
       {{{"01/05", 50}, {"Coffee", 100}, {"4.50", 300}, {"1,234.56", 340}}},
       {Row{"2026-01-05", "01/05", "Coffee 4.50", "Transactions", 123456, std::nullopt}}},
      {"a last amount near the balance column is the running balance",
       {with_balance, {{"01/05", 50}, {"Coffee", 100}, {"4.50", 300}, {"1,234.56", 335}}},
       {Row{"2026-01-05", "01/05", "Coffee", "Transactions", 450, 123456}}},
      {"a later header without a balance cell forgets the balance column",
       {with_balance, date_description_amount, {{"01/05", 50}, {"Coffee", 100}, {"4.50", 300}, {"1,234.56", 335}}},
       {Row{"2026-01-05", "01/05", "Coffee 4.50", "Transactions", 123456, std::nullopt}}},
      {"amounts before the last two stay in the description",
       {{{"01/05", 50}, {"Transfer", 100}, {"1.00", 300}, {"2.00", 400}, {"3.00", 500}}},
       {Row{"2026-01-05", "01/05", "Transfer 1.00", "Transactions", 200, 300}}},
      {"dual columns decide the sign whatever the section and sign say",
       {{{"DEPOSITS AND ADDITIONS", 50}},
        dual,
        {{"01/03", 50}, {"Payroll", 100}, {"1,000.00", 360}, {"5,000.00", 560}},
        {{"01/04", 50}, {"Refund", 100}, {"+25.00", 470}}},
       {Row{"2026-01-03", "01/03", "Payroll", "DEPOSITS AND ADDITIONS", 100000, 500000},
        Row{"2026-01-04", "01/04", "Refund", "DEPOSITS AND ADDITIONS", -2500, std::nullopt}}},
      {"equally near both dual columns is money in",
       {{{"Date", 50}, {"Description", 100}, {"Credit", 300}, {"Debit", 400}},
        {{"01/05", 50}, {"Even", 100}, {"5.00", 356.25}}},
       {Row{"2026-01-05", "01/05", "Even", "Transactions", 500, std::nullopt}}},
      {"a row without description in a checks section is a paid check",
       {{{"Checks Paid", 50}}, {{"01/11", 50}, {"75.00", 400}}},
       {Row{"2026-01-11", "01/11", "Check Paid", "Checks Paid", -7500, std::nullopt}}},
      {"a row without description elsewhere is dropped", {{{"Deposits", 50}}, {{"01/11", 50}, {"75.00", 400}}}, {}},
      {"two- and three-word dates in one cell with the description",
       {{{"Jan 5 Coffee", 50}, {"4.50", 400}},
        {{"Jan 5, 2024 Tea", 50}, {"3.00", 400}},
        {{"2024-02-01 Lunch Box", 50}, {"9.00", 400}}},
       {Row{"2026-01-05", "Jan 5", "Coffee", "Transactions", 450, std::nullopt},
        Row{"2024-01-05", "Jan 5, 2024", "Tea", "Transactions", 300, std::nullopt},
        Row{"2024-02-01", "2024-02-01", "Lunch Box", "Transactions", 900, std::nullopt}}},
      {"a date row without an amount continues the previous row",
       {kCoffee, {{"01/06", 50}, {"more text", 100}}},
       {Row{"2026-01-05", "01/05", "Coffee 01/06 more text", "Transactions", 450, std::nullopt}}},
      {"a line with an amount never continues a row", {kCoffee, {{"Note", 100}, {"12.00", 400}}}, {kCoffeeRow}},
      {"balance and statement lines never continue a row",
       {kCoffee,
        {{"Statement closes soon", 100}},
        {{"Page two", 100}},
        {{"Period ends", 100}},
        {{"Account notes", 100}},
        {{"See beginning balance note", 100}}},
       {kCoffeeRow}},
      {"a continuation must not start far left of the description column",
       {{{"Date", 50}, {"Description", 150}, {"Amount", 400}},
        {{"01/05", 50}, {"Coffee", 150}, {"4.50", 400}},
        {{"Too far left", 124.9}},
        {{"Indented", 125}}},
       {Row{"2026-01-05", "01/05", "Coffee Indented", "Transactions", 450, std::nullopt}}},
  };
  // With two amounts, the case names put the boundary between x 340 and 341: farther apart, the
  // pair is amount and balance; closer, the earlier amount joins the description. A row without a
  // description becomes "Check Paid" only in a checks section. A date row without an amount
  // continues the previous row. A continuation at 124.9 is refused and one at 125 is accepted, 25
  // points left of the Description column at 150.
  for (const Case& c : cases) EXPECT_EQ(rows_of(layout_of(c.lines)), c.expected) << c.name;
}

// A row that prints only its running balance (a check with nothing under deposits or withdrawals) keeps amount 0
// and its balance, so the running-balance check sees the step instead of booking the balance as money.
TEST(RowPassTest, ALoneFigureInTheBalanceColumnIsTheRunningBalance) {
  struct Case {
    std::string name;
    Lines lines;
    std::vector<Row> expected;
  };
  // Same dual header as above: Withdrawals at 445 and Balance at 565.
  const std::vector<Piece> dual = {
      {"Date", 50}, {"Description", 100}, {"Deposits", 360}, {"Withdrawals", 445}, {"Balance", 565}};
  // A single Amount column at 400 with Balance at 500.
  const std::vector<Piece> amount_balance = {{"Date", 50}, {"Description", 100}, {"Amount", 400}, {"Balance", 500}};
  // A lone figure is taken as the running balance only when it sits nearer the balance column than
  // the amount column. That row keeps amount 0, so 4,500.00 at 560 becomes balance 450000, while
  // at 475 it is a withdrawal of -4500. With no balance column known, or far from it (610), the
  // figure is the amount.
  const Case cases[] = {
      {"dual columns: under the balance",
       {dual, {{"01/05", 50}, {"Check 1043", 100}, {"4,500.00", 560}}},
       {Row{"2026-01-05", "01/05", "Check 1043", "Transactions", 0, 450000}}},
      {"dual columns: under withdrawals is still the amount",
       {dual, {{"01/05", 50}, {"Check 1043", 100}, {"45.00", 475}}},
       {Row{"2026-01-05", "01/05", "Check 1043", "Transactions", -4500, std::nullopt}}},
      {"a checks section without description",
       {{{"Checks Paid", 50}}, dual, {{"01/11", 50}, {"4,500.00", 560}}},
       {Row{"2026-01-11", "01/11", "Check Paid", "Checks Paid", 0, 450000}}},
      {"amount and balance columns",
       {amount_balance, {{"01/05", 50}, {"Fee", 100}, {"12.00", 505}}, {{"01/06", 50}, {"Fee", 100}, {"12.00", 405}}},
       {Row{"2026-01-05", "01/05", "Fee", "Transactions", 0, 1200},
        Row{"2026-01-06", "01/06", "Fee", "Transactions", 1200, std::nullopt}}},
      {"as near the amount column as the balance column is the amount",
       {amount_balance, {{"01/05", 50}, {"Fee", 100}, {"12.00", 455}}},
       {Row{"2026-01-05", "01/05", "Fee", "Transactions", 1200, std::nullopt}}},
      {"75 points or more from the balance column is the amount",
       {amount_balance, {{"01/05", 50}, {"Fee", 100}, {"12.00", 610}}},
       {Row{"2026-01-05", "01/05", "Fee", "Transactions", 1200, std::nullopt}}},
      {"no balance column known", {{{"01/05", 50}, {"Fee", 100}, {"12.00", 505}}},
       {Row{"2026-01-05", "01/05", "Fee", "Transactions", 1200, std::nullopt}}},
      {"two figures: amount and balance as before",
       {dual, {{"01/05", 50}, {"Check 1043", 100}, {"45.00", 475}, {"4,455.00", 560}}},
       {Row{"2026-01-05", "01/05", "Check 1043", "Transactions", -4500, 445500}}},
  };
  // Each case lays out its lines and compares the complete row list, order included.
  for (const Case& c : cases) EXPECT_EQ(rows_of(layout_of(c.lines)), c.expected) << c.name;
}

// The continuation line is appended when it comes on the same page or the next page; two page
// breaks later it is left out and the description stays "Wire".
TEST(RowPassTest, ContinuationReachesOnlyTheNextPage) {
  struct Case {
    size_t pages_later;
    std::string expected_description;
  };
  const Case cases[] = {{0, "Wire WEB PMT ACME SUPPLY"}, {1, "Wire WEB PMT ACME SUPPLY"}, {2, "Wire"}};
  for (const Case& c : cases) {
    LayoutBuilder builder;
    builder.line({{"01/05", 50}, {"Wire", 100}, {"4.50", 400}});
    for (size_t i = 0; i < c.pages_later; ++i) builder.next_page();
    builder.line({{"WEB PMT ACME SUPPLY", 100}});
    const auto rows = extract_statement(builder.document, "").transactions;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].description, c.expected_description) << c.pages_later;
  }
}

// The first row lacks a reference and a check number, so both are taken from its continuation, but
// the payee stays "Wire in". The second row already holds the TRACE reference, so the later "REF #
// ZZZ99999" line does not replace it, and no check number appears.
TEST(RowPassTest, ContinuationFillsOnlyMissingReferenceAndCheckNumber) {
  LayoutBuilder builder;
  builder.line({{"01/05", 50}, {"Wire in", 100}, {"4.50", 400}})
      .line({{"REF # ABC12345 CHECK # 7788", 100}})
      .line({{"01/06", 50}, {"Deposit TRACE # 0210-0001", 100}, {"1.00", 400}})
      .line({{"REF # ZZZ99999", 100}});
  const auto rows = extract_statement(builder.document, "").transactions;
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].description, "Wire in REF # ABC12345 CHECK # 7788");
  EXPECT_EQ(rows[0].payee, "Wire in");
  EXPECT_EQ(rows[0].reference, "ABC12345");
  EXPECT_EQ(rows[0].check_number, "7788");
  EXPECT_EQ(rows[1].reference, "0210-0001");
  EXPECT_EQ(rows[1].check_number, std::nullopt);
}

// Noise lines are skipped by the row pass but still read by the header pass: the beginning balance
// comes from a noise line, and both flagged lines are counted.
TEST(RowPassTest, NoiseLinesAreSkippedButCountForTheHeader) {
  LayoutBuilder builder;
  builder.line({{"Beginning Balance", 50}, {"$10.00", 400}}, true);
  builder.line(kCoffee);
  builder.line({{"Page 1 of 2 continued", 100}}, true);
  const ExtractedStatement s = extract_statement(builder.document, "");
  EXPECT_EQ(s.metadata.beginning_balance_cents, 1000);
  EXPECT_EQ(s.metadata.filtered_noise_lines, 2u);
  ASSERT_EQ(s.transactions.size(), 1u);
  EXPECT_EQ(s.transactions[0].description, "Coffee");
}

// The period 12/01/2023 - 01/31/2024 gives year-less dates their year: 01/05 reads as 2024 and
// 12/28 as 2023. The row is the third line laid out, hence line_index 3. The payee stops at " - ".
// The FITID identity drops '#' and '-', leaves their spaces doubled, uppercases the text and adds
// occurrence 1.
TEST(RowPassTest, RowRecordFields) {
  LayoutBuilder builder;
  builder.text("Statement Period: 12/01/2023 - 01/31/2024").text("Checks Paid");
  builder.line({{"01/05", 50}, {"CHECK # 1042 ZELLE TO ACME - INVOICE 7", 100}, {"150.00", 400}});
  builder.line({{"12/28", 50}, {"Deposit", 100}, {"0.00", 400}});
  const auto rows = extract_statement(builder.document, "").transactions;
  ASSERT_EQ(rows.size(), 2u);
  types::Transaction first;
  first.id = "tx-0001";
  first.page = 1;
  first.line_index = 3;
  first.date = "2024-01-05";
  first.raw_date = "01/05";
  first.payee = "CHECK # 1042 ZELLE TO ACME";
  first.description = "CHECK # 1042 ZELLE TO ACME - INVOICE 7";
  first.section = "Checks Paid";
  first.check_number = "1042";
  first.amount_cents = -15000;
  first.direction = types::TransactionDirection::debit;
  first.fitid = fixture::openssl_fitid("2024-01-05|-15000|CHECK  1042 ZELLE TO ACME  INVOICE 7|1");
  first.source_file = "";
  EXPECT_EQ(rows[0], first);
  // A zero amount counts as money in, also in a debit section.
  EXPECT_EQ(rows[1].id, "tx-0002");
  EXPECT_EQ(rows[1].date, "2023-12-28");
  EXPECT_EQ(rows[1].amount_cents, 0);
  EXPECT_EQ(rows[1].direction, types::TransactionDirection::credit);
  EXPECT_EQ(rows[1].fitid, fixture::openssl_fitid("2023-12-28|0|DEPOSIT|1"));
}

// Without a printed period, both year-less dates get 2026, and the period is taken from the first
// and last rows as listed, even though that puts the start after the end. Only the missing-balance
// warning remains.
TEST(ExtractStatementTest, PeriodFallbackUsesFirstAndLastRowsAsPrinted) {
  LayoutBuilder builder;
  builder.line({{"12/28", 50}, {"Rent", 100}, {"900.00", 400}});
  builder.line({{"01/03", 50}, {"Payroll", 100}, {"1,000.00", 400}});
  const ExtractedStatement s = extract_statement(builder.document, "x.pdf");
  ASSERT_EQ(s.transactions.size(), 2u);
  EXPECT_EQ(s.transactions[0].date, "2026-12-28");
  EXPECT_EQ(s.transactions[1].date, "2026-01-03");
  EXPECT_EQ(s.metadata.period_start, "2026-12-28");
  EXPECT_EQ(s.metadata.period_end, "2026-01-03");
  EXPECT_EQ(s.warnings, (std::vector<std::string>{std::string(kMissingBalanceWarning)}));
}

// Rows and both balances together give no warnings, and each transaction records the file name it
// came from.
TEST(ExtractStatementTest, RowsAndBothBalancesGiveNoWarnings) {
  LayoutBuilder builder;
  builder.text("Beginning Balance $1.00").text("Ending Balance $5.50").text("Transactions").line(kCoffee);
  const ExtractedStatement s = extract_statement(builder.document, "x.pdf");
  EXPECT_TRUE(s.warnings.empty());
  ASSERT_EQ(s.transactions.size(), 1u);
  EXPECT_EQ(s.transactions[0].source_file, "x.pdf");
}

// ---- ids and FITIDs -----------------------------------------------------------------------------------------

// A layout given up to the extraction has each page's storage released once its last line is read; the statement
// is the one a kept layout gives, a description continued on the next page included.
TEST(ExtractStatementTest, ALayoutGivenUpGivesWhatAKeptOneGives) {
  fixture::SpanBuilder spans;
  spans.text("Statement Period: 01/01/2024 - 01/31/2024").line({{"Date", 50}, {"Description", 100}, {"Amount", 400}});
  spans.line({{"01/04", 50}, {"Coffee", 100}, {"-3.50", 400}}).line({{"01/05", 50}, {"Wire", 100}, {"4.50", 400}});
  spans.next_page().line({{"WEB PMT ACME SUPPLY", 100}}).line({{"01/07", 50}, {"Deposit", 100}, {"12.00", 400}});
  spans.next_page().next_page().line({{"01/09", 50}, {"Fee", 100}, {"-1.00", 400}}).text("Ending Balance $11.00");
  // Built once and kept, so it can be read again and compared.
  const layout::DocumentLayout kept = layout::build_document_layout(spans.spans);
  ASSERT_EQ(kept.pages.size(), 3u);
  const ExtractedStatement from_kept = extract_statement(kept, "s.pdf");
  ASSERT_EQ(from_kept.transactions.size(), 4u);
  EXPECT_EQ(from_kept.transactions[1].description, "Wire WEB PMT ACME SUPPLY");
  // Built again as a temporary and handed over as an rvalue, so extraction may release each page
  // as it finishes; rows and metadata must match the kept run.
  const ExtractedStatement given_up = extract_statement(layout::build_document_layout(spans.spans), "s.pdf");
  EXPECT_EQ(given_up.transactions, from_kept.transactions);
  EXPECT_EQ(given_up.metadata, from_kept.metadata);

  // Hand-made lines, each with storage of its own.
  LayoutBuilder builder;
  // Hand-built lines across a page break, run once from a copy and once after moving the document
  // in; both runs must give the joined description.
  builder.line({{"01/05", 50}, {"Wire", 100}, {"4.50", 400}}).next_page().line({{"WEB PMT", 100}});
  const std::vector<types::Transaction> rows = extract_statement(builder.document, "").transactions;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].description, "Wire WEB PMT");
  EXPECT_EQ(extract_statement(std::move(builder.document), "").transactions, rows);
}

// Positions below 10000 are zero-padded to four digits; larger ones print in full, up to the
// largest uint64_t value.
TEST(TransactionIdTest, PaddedToFourDigitsNeverCut) {
  const std::pair<uint64_t, std::string> cases[] = {
      {0, "tx-0000"},        {1, "tx-0001"},   {42, "tx-0042"}, {123, "tx-0123"}, {9999, "tx-9999"},
      {10000, "tx-10000"}, {12345, "tx-12345"}, {18446744073709551615u, "tx-18446744073709551615"}};
  for (const auto& [position, id] : cases) EXPECT_EQ(fitids::transaction_id(position), id);
}

// A transaction with only date, amount and description set, which is all the FITID identity reads.
types::Transaction dated(std::string date, int64_t cents, std::string description) {
  types::Transaction t;
  t.date = std::move(date);
  t.amount_cents = cents;
  t.description = std::move(description);
  return t;
}

TEST(FitidTest, DigestOfDateAmountCleanDescriptionAndOccurrence) {
  struct Case {
    types::Transaction row;
    std::string identity;
  };
  const Case cases[] = {
      {dated("2024-01-05", -450, "Coffee #1"), "2024-01-05|-450|COFFEE 1|1"},
      {dated("2024-01-05", -450, "COFFEE 1"), "2024-01-05|-450|COFFEE 1|2"},
      {dated("2024-01-05", -450, "coffee 1"), "2024-01-05|-450|COFFEE 1|3"},
      {dated("2024-01-05", 450, "coffee 1"), "2024-01-05|450|COFFEE 1|1"},
      {dated("2024-01-06", 0, "Caf\u00e9"), "2024-01-06|0|CAF|1"},
      {dated("2024-01-06", 120000, " AMZN*MKTP  US\t"), "2024-01-06|120000|AMZNMKTP  US|1"},
      {dated("2024-01-06", -1, "#*!"), "2024-01-06|-1||1"},
      {dated("2024-01-06", -1, "\t- ...\u00a0"), "2024-01-06|-1||2"},
  };
  std::vector<types::Transaction> rows;
  for (const Case& c : cases) rows.push_back(c.row);
  // A payee edit must not change the identity; row 1 still expects occurrence 2.
  rows[1].payee = "edited payee";
  const std::vector<types::Transaction> before = rows;
  fitids::assign_fitids(rows);
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].fitid, fixture::openssl_fitid(cases[i].identity)) << cases[i].identity;
    // Each FITID is 22 characters long and contains no lowercase ASCII letter.
    EXPECT_EQ(rows[i].fitid.size(), 22u);
    EXPECT_EQ(rows[i].fitid.view().find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos);
    // Copying back the old FITID must restore the row exactly, showing that no other field was
    // touched.
    types::Transaction unchanged = rows[i];
    unchanged.fitid = before[i].fitid;
    EXPECT_EQ(unchanged, before[i]) << "only the FITID changes";
  }
}

// A long statement is hashed in batches that a runner may take in any order: every row still gets the FITID of
// its own identity and occurrence, repeats that straddle two batches included.
TEST(FitidTest, BatchesInAnyOrderGiveEveryRowItsOwnFitid) {
  std::vector<types::Transaction> rows;
  std::vector<std::string> identities;
  std::map<std::string, int> seen;
  for (int i = 0; i < 3000; ++i) {
    // When i is a multiple of seven (0, 7, 14, ...), the amount is -500; otherwise it is -(100 +
    // i).
    const int64_t cents = -(i % 7 == 0 ? 500 : 100 + i);  // every seventh row repeats one identity
    rows.push_back(dated("2024-02-01", cents, "Card purchase"));
    const std::string identity = "2024-02-01|" + std::to_string(cents) + "|CARD PURCHASE";
    // The expected occurrence is the running count of that identity in list order.
    identities.push_back(identity + "|" + std::to_string(++seen[identity]));
  }
  std::vector<types::Transaction> in_order = rows;
  fitids::assign_fitids(in_order);
  // A runner receives a job count and a job, and this one calls the jobs from the last index down
  // to zero.
  const jobs::Runner backwards = [](size_t count, const jobs::Job& job) {
    for (size_t index = count; index-- > 0;) job(index);
  };
  fitids::assign_fitids(rows, backwards);
  // The reversed batch order must give the same rows as the default runner.
  EXPECT_EQ(rows, in_order);
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].fitid, fixture::openssl_fitid(identities[i])) << identities[i];
  }
}

// Rows are counted by identity through a table of hashes: rows that only clean to the same text are one
// identity, rows whose identities differ anywhere (date, sign, a trailing word, nothing left after cleaning) are
// not, long runs of one identity keep counting, and the count does not depend on where the batches fall.
TEST(FitidTest, OccurrencesCountExactIdentitiesAcrossALongList) {
  // Kinds 0 and 1 clean to one identity, and so do kinds 6 and 7 (both empty after cleaning). The
  // others differ in date, sign, a trailing word or the amount digits: -45 with "0 coffee 1"
  // against -4 with "50 coffee 1". Kind 10 cleans to "CAF" once its trailing space is trimmed;
  // kind 11 has an empty date.
  const types::Transaction kinds[] = {
      dated("2024-03-01", -450, "Coffee #1"),     dated("2024-03-01", -450, "COFFEE 1"),
      dated("2024-03-01", 450, "coffee 1"),       dated("2024-03-02", -450, "coffee 1"),
      dated("2024-03-01", -450, "coffee 12"),     dated("2024-03-01", -450, "coffee"),
      dated("2024-03-01", -450, ""),              dated("2024-03-01", -450, "#*!"),
      dated("2024-03-01", -45, "0 coffee 1"),     dated("2024-03-01", -4, "50 coffee 1"),
      dated("2024-03-01", 0, "Caf\u00e9 \u00e9"), dated("", 0, ""),
  };
  struct Case {
    const char* name;
    std::vector<size_t> picks;  // kinds, in list order
  };
  std::vector<size_t> interleaved;
  // A scrambled walk over all kinds; for example i = 13 gives (91 + 1) % 12 = 8.
  for (size_t i = 0; i < 5000; ++i) interleaved.push_back((i * 7 + i / 13) % std::size(kinds));
  // 4100 copies of kind 1, so its occurrence count climbs to 4100.
  std::vector<size_t> one_run(4100, 1);  // one identity across five batches
  std::vector<size_t> run_then_mixed = one_run;
  // The long run continues straight into 1500 interleaved rows.
  run_then_mixed.insert(run_then_mixed.end(), interleaved.begin(), interleaved.begin() + 1500);
  const Case cases[] = {
      {"empty list", {}},
      {"every kind once", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {"interleaved over five batches", interleaved},
      {"one identity throughout", one_run},
      {"a run, then mixed", run_then_mixed},
  };
  for (const Case& c : cases) {
    std::vector<types::Transaction> rows;
    std::vector<std::string> messages;
    std::map<std::string, int> seen;
    for (const size_t pick : c.picks) {
      rows.push_back(kinds[pick]);
      types::Transaction reference = kinds[pick];
      std::string clean;
      // The expected identity is rebuilt here independently: digits, uppercase letters and spaces
      // are kept, lowercase is uppercased, and every other byte is dropped, so "Coffee #1" becomes
      // "COFFEE 1".
      for (const char ch : reference.description.view()) {
        if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || ch == ' ') clean += ch;
        if (ch >= 'a' && ch <= 'z') clean += static_cast<char>(ch - 'a' + 'A');
      }
      const size_t lead = clean.find_first_not_of(' ');
      // An empty or all-space result gives npos, and the cleaned text becomes empty.
      clean = lead == std::string::npos ? "" : clean.substr(lead, clean.find_last_not_of(' ') + 1 - lead);
      const std::string identity = reference.date.str() + "|" + std::to_string(reference.amount_cents) + "|" + clean;
      messages.push_back(identity + "|" + std::to_string(++seen[identity]));
    }
    std::vector<types::Transaction> in_order = rows;
    fitids::assign_fitids(in_order);
    // The same rows hashed with batches taken last to first.
    fitids::assign_fitids(rows, [](size_t count, const jobs::Job& job) {
      for (size_t index = count; index-- > 0;) job(index);
    });
    EXPECT_EQ(rows, in_order) << c.name;
    for (size_t i = 0; i < rows.size(); ++i) {
      ASSERT_EQ(rows[i].fitid, fixture::openssl_fitid(messages[i])) << c.name << ": row " << i << ", " << messages[i];
    }
    // The page's tally of the same list keeps those FITIDs: a row changed to another row's kind and back again
    // renews only what moved, and every FITID is again what a whole run gives.
    if (rows.size() < 2) continue;
    // The tally is taken from the current list, before the edit.
    fitids::FitidTally tally = fitids::tally_fitids(rows);
    std::vector<types::Transaction> edited = rows;
    // Row 0 takes the last pick's kind, and only index 0 is reassigned. The result must match a
    // full assign over the edited list, including the occurrences that shifted on other rows.
    edited[0] = kinds[c.picks.back()];
    (void)fitids::reassign_fitids(tally, edited, {0});
    std::vector<types::Transaction> whole = edited;
    fitids::assign_fitids(whole);
    EXPECT_EQ(edited, whole) << c.name;
    // Putting the original row back and reassigning index 0 must restore every FITID from before
    // the edit.
    edited[0] = rows[0];
    (void)fitids::reassign_fitids(tally, edited, {0});
    EXPECT_EQ(edited, rows) << c.name;
  }
}

// Both rows share one identity, so occurrence follows list position: after swapping, the row now
// first gets occurrence 1's FITID.
TEST(FitidTest, ReorderingEqualRowsExchangesTheirFitids) {
  std::vector<types::Transaction> rows = {dated("2024-01-05", -450, "Coffee #1"),
                                          dated("2024-01-05", -450, "coffee 1")};
  fitids::assign_fitids(rows);
  std::vector<types::Transaction> swapped = {rows[1], rows[0]};
  fitids::assign_fitids(swapped);
  EXPECT_NE(rows[0].fitid, rows[1].fitid);
  EXPECT_EQ(swapped[0].fitid, rows[0].fitid);
  EXPECT_EQ(swapped[1].fitid, rows[1].fitid);
  // Running again over the same list gives the same ids: the tally lives for one call.
  std::vector<types::Transaction> again = rows;
  // Counts start fresh on each call, so rerunning over the same list reproduces the same FITIDs.
  fitids::assign_fitids(again);
  EXPECT_EQ(again, rows);
}

}  // namespace
}  // namespace quorvel::profiles
