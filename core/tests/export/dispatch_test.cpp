// The format dispatch: which identifiers name which writer, and that it hands on each writer's file unchanged.
#include "export/dispatch.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "export/export.h"
#include "export/export_xlsx.h"
#include "transaction_fixture.h"

namespace quorvel::exporter {
namespace {

// Matching is exact apart from ASCII case: there is no trimming, "-" does not stand for "_", and
// both "csv" and "standard_csv" name the same writer.
TEST(ExportDispatch, IdentifiersNameTheirWriterInAnyAsciiCase) {
  struct Case {
    std::string id;
    std::optional<ExportFormat> format;
  };
  const std::vector<Case> cases = {
      {"qbo", ExportFormat::qbo},
      {"QBO", ExportFormat::qbo},
      {"iif", ExportFormat::iif},
      {"csv", ExportFormat::standard_csv},
      {"Standard_CSV", ExportFormat::standard_csv},
      {"xero", ExportFormat::xero_csv},
      {"XERO_CSV", ExportFormat::xero_csv},
      {"xlsx", ExportFormat::xlsx},
      {" qbo", std::nullopt},   // callers trim where they are asked to
      {"qbo\n", std::nullopt},
      {"pdf", std::nullopt},
      {"", std::nullopt},
      {"standard-csv", std::nullopt},
      {"\xC3\x9F" "bo", std::nullopt},  // no Unicode case folding
  };
  // On failure, the quoted identifier is printed so that white space cases can be told apart.
  for (const Case& c : cases) EXPECT_EQ(format_from_id(c.id), c.format) << "'" << c.id << "'";
}

TEST(ExportDispatch, GivesEachWritersOwnFile) {
  types::StatementResult statement;
  statement.metadata.file_name = "June Statement.pdf";
  statement.transactions = {fixture::transaction("tx-0001", "2024-06-03", 12550, "Deposit"),
                            fixture::transaction("tx-0002", "2024-06-04", -4000, "Card purchase")};
  // Each text writer is also called directly, and the dispatch result must match it field for
  // field. Both counts are 2 because each fixture transaction is exported.
  const auto expect_text = [&](ExportFormat format, const ExportTextResult& direct) {
    const Result<ExportedFile> file = export_statement(statement, format);
    // ASSERT_TRUE inside the lambda returns only from the lambda, so the later formats are still
    // checked.
    ASSERT_TRUE(file);
    EXPECT_TRUE(is_text_format(format));
    EXPECT_EQ(file->bytes, direct.content);
    EXPECT_EQ(file->filename, direct.filename);
    EXPECT_EQ(file->mime_type, direct.mime_type);
    EXPECT_EQ(file->exported_count, 2u);
    EXPECT_EQ(file->total_count, 2u);
  };
  expect_text(ExportFormat::qbo, export_qbo(statement));
  expect_text(ExportFormat::iif, export_iif(statement));
  expect_text(ExportFormat::standard_csv, export_standard_csv(statement));
  expect_text(ExportFormat::xero_csv, export_xero_csv(statement));

  const Result<ExportBinaryResult> workbook = export_xlsx(statement);
  const Result<ExportedFile> file = export_statement(statement, ExportFormat::xlsx);
  ASSERT_TRUE(workbook);
  ASSERT_TRUE(file);
  EXPECT_FALSE(is_text_format(ExportFormat::xlsx));
  // The workbook holds its bytes in another container, so they are copied into a std::string
  // before the comparison.
  EXPECT_EQ(file->bytes, std::string(workbook->bytes.begin(), workbook->bytes.end()));
  // The expected name drops ".pdf", turns the space into "-" and adds "-audit.xlsx".
  EXPECT_EQ(file->filename, "June-Statement-audit.xlsx");
  EXPECT_EQ(file->mime_type, workbook->mime_type);
  EXPECT_EQ(file->total_count, 2u);
}

}  // namespace
}  // namespace quorvel::exporter
