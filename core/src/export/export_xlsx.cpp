// Builds the audit workbook's XML parts (two worksheets and five fixed parts) and packs them into a ZIP archive.
#include "export/export_xlsx.h"

#include <array>
#include <charconv>
#include <initializer_list>
#include <string>
#include <string_view>

#include "reconcile/reconcile.h"
#include "statement/amount.h"
#include "support/zip.h"

namespace quorvel::exporter {
namespace {

// MIME type of an Office Open XML workbook, handed to callers in the result.
constexpr std::string_view kMimeType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
// Every part begins with this declaration; standalone="yes" marks the part as needing no external
// declarations.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// Style indexes into the cellXfs list of styles.xml.
constexpr int kPlain = 0;
// Each index is the position of an xf in the cellXfs list that styles_xml writes, so reordering
// that list changes every cell's look: 1 uses the bold font, 2 uses built-in number format 4, 3
// uses both.
constexpr int kBold = 1;
constexpr int kMoney = 2;
constexpr int kBoldMoney = 3;

// Joins the parts with LF between them and none after the last; an empty list gives an empty
// string.
std::string lines(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out += '\n';
    out += part;
  }
  return out;
}

// Every part in the archive must be typed here: .rels and other .xml files by extension, and the
// workbook, styles and both sheets by overrides naming their paths in export_xlsx's entry list.
std::string content_types_xml() {
  return lines({
      kDeclaration,
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">",
      "  <Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>",
      "  <Default Extension=\"xml\" ContentType=\"application/xml\"/>",
      "  <Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>",
      "  <Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>",
      "  <Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
      "  <Override PartName=\"/xl/worksheets/sheet2.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>",
      "</Types>",
  });
}

// The package root points at xl/workbook.xml; this target must match the workbook's path in the
// archive.
std::string package_relationships_xml() {
  return lines({
      kDeclaration,
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">",
      "  <Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
      "Target=\"xl/workbook.xml\"/>",
      "</Relationships>",
  });
}

// Sheet order here is tab order; the r:id values rId1 and rId2 must match the Ids in
// workbook_relationships_xml, and the second sheet's formulas refer to the first by its name
// "Transactions".
std::string workbook_xml() {
  return lines({
      kDeclaration,
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">",
      "  <sheets>",
      "    <sheet name=\"Transactions\" sheetId=\"1\" r:id=\"rId1\"/>",
      "    <sheet name=\"Reconciliation\" sheetId=\"2\" r:id=\"rId2\"/>",
      "  </sheets>",
      "</workbook>",
  });
}

// rId1 and rId2 map to the two worksheet paths and rId3 to the styles part; targets are relative
// to xl/.
std::string workbook_relationships_xml() {
  return lines({
      kDeclaration,
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">",
      "  <Relationship Id=\"rId1\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet1.xml\"/>",
      "  <Relationship Id=\"rId2\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
      "Target=\"worksheets/sheet2.xml\"/>",
      "  <Relationship Id=\"rId3\" "
      "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>",
      "</Relationships>",
  });
}

// Fonts 0 and 1 are regular and bold Calibri 11; fills 0 and 1 are the none and gray125 patterns;
// the four cellXfs combine font and number format in the order the style constants assume.
std::string styles_xml() {
  return lines({
      kDeclaration,
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">",
      "  <fonts count=\"2\">",
      "    <font><sz val=\"11\"/><name val=\"Calibri\"/></font>",
      "    <font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font>",
      "  </fonts>",
      "  <fills count=\"2\">",
      "    <fill><patternFill patternType=\"none\"/></fill>",
      "    <fill><patternFill patternType=\"gray125\"/></fill>",
      "  </fills>",
      "  <borders count=\"1\">",
      "    <border><left/><right/><top/><bottom/><diagonal/></border>",
      "  </borders>",
      "  <cellStyleXfs count=\"1\">",
      "    <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>",
      "  </cellStyleXfs>",
      "  <cellXfs count=\"4\">",
      "    <xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>",
      "    <xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>",
      "    <xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>",
      "    <xf numFmtId=\"4\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" "
      "applyNumberFormat=\"1\"/>",
      "  </cellXfs>",
      "</styleSheet>",
  });
}

// Writes the unsigned value in base 10 through std::to_chars, which uses no locale.
std::string decimal(uint64_t value) {
  std::array<char, 24> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  (void)ec;  // 24 characters hold every 64-bit value
  return std::string(buffer.data(), end);
}

// The opening of a cell element up to its type: reference (column letter and row number) and style index.
std::string cell_start(char column, uint64_t row, int style) {
  // Example: column 'E', row 12, style kMoney gives <c r="E12" s="2". A single letter limits
  // references to columns A to Z.
  return "<c r=\"" + std::string(1, column) + decimal(row) + "\" s=\"" + decimal(static_cast<uint64_t>(style)) + "\"";
}

std::string xlsx_inline_str(char column, uint64_t row, int style, std::string_view text) {
  // Inline strings keep the text in the sheet itself, so no shared-strings part is needed;
  // xml_escape makes any statement text legal inside <t>.
  return cell_start(column, row, style) + " t=\"inlineStr\"><is><t>" + xml_escape(text) + "</t></is></c>";
}

std::string xlsx_num(char column, uint64_t row, int style, std::string_view number) {
  // The number text goes in unescaped, so callers pass only text from money or decimal.
  return cell_start(column, row, style) + "><v>" + std::string(number) + "</v></c>";
}

std::string xlsx_formula_num(char column, uint64_t row, int style, std::string_view formula,
                             std::string_view cached_number) {
  // The formula is written without a leading "=", and the cached number is what a reader shows
  // until it recalculates.
  return cell_start(column, row, style) + "><f>" + xml_escape(formula) + "</f><v>" + std::string(cached_number) +
         "</v></c>";
}

// The one cell whose formula gives text: the reconciliation verdict.
std::string xlsx_formula_str(char column, uint64_t row, int style, std::string_view formula,
                             std::string_view cached_text) {
  // t="str" marks the cached value as text a formula produced; the cached text is escaped like any
  // other.
  return cell_start(column, row, style) + " t=\"str\"><f>" + xml_escape(formula) + "</f><v>" + xml_escape(cached_text) +
         "</v></c>";
}

std::string row_xml(uint64_t row, std::string_view cells) {
  // Callers must give cells whose references carry this same row number.
  return "<row r=\"" + decimal(row) + "\">" + std::string(cells) + "</row>";
}

// An inclusive range of 1-based column numbers and the width written for it in a <col> element.
struct ColumnWidth {
  int first;
  int last;
  int width;
};

// The cols element goes before sheetData, the order the worksheet schema requires; rows is
// already-built row XML.
std::string worksheet_xml(std::initializer_list<ColumnWidth> columns, std::string_view rows) {
  std::string out(kDeclaration);
  out += "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cols>";
  for (const ColumnWidth& c : columns) {
    out += "<col min=\"" + decimal(static_cast<uint64_t>(c.first)) + "\" max=\"" +
           decimal(static_cast<uint64_t>(c.last)) + "\" width=\"" + decimal(static_cast<uint64_t>(c.width)) +
           "\" customWidth=\"1\"/>";
  }
  out += "</cols><sheetData>";
  out += rows;
  out += "</sheetData></worksheet>";
  return out;
}

// Every money cell goes through the same decimal formatting as the text exports.
std::string money(int64_t cents) { return amount::format_cents_decimal(cents); }

// Row 1 holds headings A to J, transaction n sits in row n+1, and the totals row is last_row+1.
std::string transactions_sheet(const types::StatementResult& statement, const types::ReconciliationSummary& r,
                               uint64_t last_row) {
  std::string cells;
  const char* const headings[] = {"Date",   "Payee",      "Description",     "Section", "Debit",
                                  "Credit", "Net Amount", "Running Balance", "FITID",   "Page"};
  char column = 'A';
  // column++ advances from 'A' to 'J' across the ten headings.
  for (const char* heading : headings) cells += xlsx_inline_str(column++, 1, kBold, heading);
  std::string rows = row_xml(1, cells);

  uint64_t row = 1;
  for (const types::Transaction& t : statement.transactions) {
    ++row;
    const bool debit = t.amount_cents < 0;
    // Assigning rather than appending resets cells for each row.
    cells = xlsx_inline_str('A', row, kPlain, t.date);
    cells += xlsx_inline_str('B', row, kPlain, t.payee);
    cells += xlsx_inline_str('C', row, kPlain, t.description);
    cells += xlsx_inline_str('D', row, kPlain, t.section);
    // Both sides are numeric and the side that does not apply holds zero, so the column sums stay
    // plain: amount_cents -4500 puts its magnitude in E, zero in F, and the signed amount in G.
    cells += xlsx_num('E', row, kMoney, debit ? format_cents_magnitude(t.amount_cents) : money(0));
    cells += xlsx_num('F', row, kMoney, debit ? money(0) : money(t.amount_cents));
    cells += xlsx_num('G', row, kMoney, money(t.amount_cents));
    // H is left out when no running balance was read, giving an empty cell rather than a zero.
    if (t.running_balance_cents) cells += xlsx_num('H', row, kMoney, money(*t.running_balance_cents));
    cells += xlsx_inline_str('I', row, kPlain, t.fitid);
    cells += xlsx_num('J', row, kPlain, decimal(t.page));
    rows += row_xml(row, cells);
  }

  // With 3 transactions in rows 2 to 4, last_row is 4, the totals go in row 5, and the formulas
  // read SUM(E2:E4).
  const uint64_t total_row = last_row + 1;
  const std::string last = decimal(last_row);
  cells = xlsx_inline_str('A', total_row, kBold, "TOTAL");
  // Cached totals come from the reconciliation summary, not from the rows summed here.
  cells += xlsx_formula_num('E', total_row, kBoldMoney, "SUM(E2:E" + last + ")", money(r.total_debits_cents));
  cells += xlsx_formula_num('F', total_row, kBoldMoney, "SUM(F2:F" + last + ")", money(r.total_credits_cents));
  cells += xlsx_formula_num('G', total_row, kBoldMoney, "SUM(G2:G" + last + ")", money(r.net_change_cents));
  rows += row_xml(total_row, cells);
  // Widths per column: A 13, B 26, C 46, D 24, E to H 16, I 24, J 8.
  return worksheet_xml({{1, 1, 13}, {2, 2, 26}, {3, 3, 46}, {4, 4, 24}, {5, 8, 16}, {9, 9, 24}, {10, 10, 8}}, rows);
}

// One row of the reconciliation block: the metric, its figure and the audit basis.
std::string metric_row(uint64_t row, int label_style, std::string_view label, const std::string& figure,
                       std::string_view basis) {
  // label goes in column A, basis in C; figure must already be a complete column-B cell for the
  // same row.
  return row_xml(row,
                 xlsx_inline_str('A', row, label_style, label) + figure + xlsx_inline_str('C', row, kPlain, basis));
}

std::string reconciliation_sheet(const types::StatementResult& statement, const types::ReconciliationSummary& r,
                                 uint64_t last_row) {
  const types::StatementMetadata& m = statement.metadata;
  // Label "Checking" with last four "1234" gives "Checking (****1234)".
  const std::string account = m.account_label + " (****" + m.account_last4 + ")";
  // A missing start or end shows as "N/A"; the dates are written as stored, not parsed.
  const std::string period = m.period_start.value_or("N/A") + " to " + m.period_end.value_or("N/A");
  std::string rows;
  rows += row_xml(
      1, xlsx_inline_str('A', 1, kBold, "Quorvel Audit Reconciliation") + xlsx_inline_str('B', 1, kBold, m.bank_name));
  rows += row_xml(2, xlsx_inline_str('A', 2, kBold, "Source File") + xlsx_inline_str('B', 2, kPlain, m.file_name));
  rows += row_xml(3, xlsx_inline_str('A', 3, kBold, "Account") + xlsx_inline_str('B', 3, kPlain, account));
  rows += row_xml(4, xlsx_inline_str('A', 4, kBold, "Statement Period") + xlsx_inline_str('B', 4, kPlain, period));
  // Rows 5 and 6 are never written, leaving a blank gap between the header and the metric table.
  rows += row_xml(7, xlsx_inline_str('A', 7, kBold, "Metric") + xlsx_inline_str('B', 7, kBold, "Amount") +
                         xlsx_inline_str('C', 7, kBold, "Formula / Audit Basis"));

  const std::string last = decimal(last_row);
  // These ranges use the same last_row as the Transactions totals, so after recalculation B9 and
  // B10 equal that sheet's F and E totals.
  const std::string credits = "SUM(Transactions!F2:F" + last + ")";
  const std::string debits = "SUM(Transactions!E2:E" + last + ")";
  rows += metric_row(8, kPlain, "Beginning Balance", xlsx_num('B', 8, kMoney, money(r.beginning_balance_cents)),
                     "Statement Header");
  // The basis column shows the formula as text: an inline string is never evaluated, so the
  // leading "=" stays literal.
  rows += metric_row(9, kPlain, "Total Credits (+)",
                     xlsx_formula_num('B', 9, kMoney, credits, money(r.total_credits_cents)), "=" + credits);
  rows += metric_row(10, kPlain, "Total Debits (-)",
                     xlsx_formula_num('B', 10, kMoney, debits, money(r.total_debits_cents)), "=" + debits);
  // B11, B12 and B14 refer to rows 8 to 13 of this sheet, so moving a metric row means updating
  // these formulas and the verdict.
  rows += metric_row(11, kPlain, "Net Change", xlsx_formula_num('B', 11, kMoney, "B9-B10", money(r.net_change_cents)),
                     "=B9-B10");
  rows += metric_row(12, kBold, "Computed Ending Balance",
                     xlsx_formula_num('B', 12, kBoldMoney, "B8+B9-B10", money(r.computed_ending_balance_cents)),
                     "=B8+B9-B10");
  rows += metric_row(13, kBold, "Statement Ending Balance",
                     xlsx_num('B', 13, kBoldMoney, money(r.statement_ending_balance_cents)), "Statement Header");
  rows += metric_row(14, kBold, "Discrepancy (Variance)",
                     xlsx_formula_num('B', 14, kBoldMoney, "B12-B13", money(r.discrepancy_cents)), "=B12-B13");
  // A zero variance alone does not reconcile a statement: both printed balances must be there and every printed
  // running balance must agree. Those two facts get cells of their own (rows 16 and 17) that the verdict reads,
  // so that a recalculated workbook never calls a statement reconciled that our own check does not.
  const std::string verdict = "IF(AND(ROUND(B14,2)=0,B16=\"Present\",B17=0),\"RECONCILED\",\"DISCREPANCY\")";
  // ROUND(B14,2) compares the variance at cent precision, so floating-point residue in the sums
  // does not count as a discrepancy.
  rows += metric_row(15, kBold, "Reconciliation Status",
                     xlsx_formula_str('B', 15, kBold, verdict, r.reconciled ? "RECONCILED" : "DISCREPANCY"),
                     r.status_message);
  rows += metric_row(16, kPlain, "Header Balances",
                     xlsx_inline_str('B', 16, kPlain, r.has_statement_balances ? "Present" : "Missing"),
                     "Statement Header");
  // The mismatch count is written as a plain number; the verdict needs it to be 0.
  rows += metric_row(17, kPlain, "Running-Balance Mismatches",
                     xlsx_num('B', 17, kPlain, decimal(r.discrepancy_rows.size())),
                     "Printed running balances that differ from the running sum");
  return worksheet_xml({{1, 1, 34}, {2, 2, 24}, {3, 3, 42}}, rows);
}

}  // namespace

Result<ExportBinaryResult> export_xlsx(const types::StatementResult& statement) {
  // Reconciliation runs once here and feeds the cached values of both sheets.
  const types::ReconciliationSummary r = reconcile::reconcile_transactions(statement.metadata, statement.transactions);
  const uint64_t count = statement.transactions.size();
  // With no transactions the sums still span row 2, which stays empty.
  const uint64_t last_row = count + 1 > 2 ? count + 1 : 2;
  const std::string sheet1 = transactions_sheet(statement, r, last_row);
  const std::string sheet2 = reconciliation_sheet(statement, r, last_row);
  const std::string content_types = content_types_xml();
  const std::string package_rels = package_relationships_xml();
  const std::string workbook = workbook_xml();
  const std::string workbook_rels = workbook_relationships_xml();
  const std::string styles = styles_xml();
  // Entry order sets the order inside the archive, with [Content_Types].xml first; these paths
  // must match the part names in content_types_xml and the relationship targets.
  const std::array<zip::ZipEntry, 7> entries = {{
      {"[Content_Types].xml", content_types},
      {"_rels/.rels", package_rels},
      {"xl/workbook.xml", workbook},
      {"xl/_rels/workbook.xml.rels", workbook_rels},
      {"xl/styles.xml", styles},
      {"xl/worksheets/sheet1.xml", sheet1},
      {"xl/worksheets/sheet2.xml", sheet2},
  }};
  Result<std::vector<uint8_t>> archive = zip::write_archive(entries);
  if (!archive.ok()) return make_error("xlsx export: " + archive.error());
  ExportBinaryResult out;
  out.bytes = std::move(archive).value();
  // Unlike the text exports, the workbook name adds "-audit" before the extension.
  out.filename = safe_stem(statement.metadata.file_name) + "-audit.xlsx";
  out.mime_type = std::string(kMimeType);
  // As with the text writers, both counts are the full transaction count.
  out.exported_count = count;
  out.total_count = count;
  return out;
}

}  // namespace quorvel::exporter
