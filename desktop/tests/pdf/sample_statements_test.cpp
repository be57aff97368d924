// The sample statements from file to reconciled result: each through its own route, then the engine, to its truth.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "routes/pdf_ocr.h"
#include "pipeline/engine.h"
#include "sample_truth.h"

namespace quorvel {
namespace {

using testing::Truth;
using testing::TruthRow;

// Each case pairs a sample's base name with the engine name that extract_spans_auto must report
// for it. A set tesseract_path is passed straight on. The scanned sample is listed twice, so both
// of its OCR engines are held to the same truth.
struct SampleCase {
  const char* file;
  std::optional<std::string> tesseract_path;
  const char* engine;
};

// For every case the route's engine and page count, the parsed metadata, each transaction row and
// the reconciliation outcome are compared with the sample's recorded truth.
TEST(SampleStatements, EachSampleTakesItsRouteAndParsesToItsTruth) {
  const std::vector<SampleCase> cases = {
      {"chase-business-3p", std::nullopt, "pdf_vector"},
      {"tampered-discrepancy", std::nullopt, "pdf_vector"},
      {"bofa-crossyear-dec-jan", std::nullopt, "pdf_vector"},
      {"wells-fargo-dualcol", std::nullopt, "pdf_vector"},
      {"month-01", std::nullopt, "pdf_vector"},
      {"month-02", std::nullopt, "pdf_vector"},
      {"mercury-startup-checking", std::nullopt, "pdf_vector"},
      {"scanned-chase-image", std::nullopt, "tesseract_api"},
      {"scanned-chase-image", "tesseract", "tesseract_tsv"},
  };
  // The samples are read from apps/web/public/samples under the source root named by
  // QUORVEL_SOURCE_DIR.
  const std::string root = QUORVEL_SOURCE_DIR;
  for (const SampleCase& test : cases) {
    // The trace labels every failure below with the file and the engine. This matters because one
    // file appears under two engines.
    SCOPED_TRACE(std::string(test.file) + " through " + test.engine);
    const Result<Truth> truth = testing::sample_truth(test.file);
    // An ASSERT inside the loop returns from the whole test body, so a sample with no truth stops
    // every case after it too.
    ASSERT_TRUE(truth.ok()) << truth.error();
    const std::string file_name = std::string(test.file) + ".pdf";
    const Result<pdf_ocr::PdfSpanExtraction> spans =
        pdf_ocr::extract_spans_auto(root + "/apps/web/public/samples/" + file_name, false, test.tesseract_path);
    ASSERT_TRUE(spans.ok()) << spans.error();
    EXPECT_EQ(spans->engine, test.engine);
    EXPECT_EQ(spans->page_count, truth->page_count);

    // Parsing gets only the spans and the file name, so vector text and OCR spans of the same
    // statement must parse to the same truth.
    const types::StatementResult statement = engine::parse_statement_native(spans->spans, file_name);
    EXPECT_EQ(types::bank_profile_id(statement.metadata.bank_profile), truth->bank_profile);
    EXPECT_EQ(statement.metadata.period_start, truth->period_start);
    EXPECT_EQ(statement.metadata.period_end, truth->period_end);
    EXPECT_EQ(statement.metadata.beginning_balance_cents, truth->beginning_balance_cents);
    EXPECT_EQ(statement.metadata.ending_balance_cents, truth->ending_balance_cents);
    // Asserting the count first keeps the row loop's index inside both vectors.
    ASSERT_EQ(statement.transactions.size(), truth->transactions.size());
    for (size_t i = 0; i < statement.transactions.size(); ++i) {
      const types::Transaction& row = statement.transactions[i];
      const TruthRow& expected = truth->transactions[i];
      EXPECT_EQ(row.date, expected.date) << "row " << i;
      EXPECT_EQ(row.amount_cents, expected.amount_cents) << "row " << i;
      EXPECT_EQ(row.running_balance_cents, expected.running_balance_cents) << "row " << i;
    }
    const types::ReconciliationSummary& summary = statement.reconciliation;
    EXPECT_EQ(summary.reconciled, truth->reconciled);
    EXPECT_EQ(summary.discrepancy_cents, truth->discrepancy_cents);
    // The reported row indexes are gathered in order, so both their order and their count must
    // match the truth.
    std::vector<uint64_t> pinpointed;
    for (const types::RowDiscrepancy& row : summary.discrepancy_rows) pinpointed.push_back(row.row_index);
    EXPECT_EQ(pinpointed, truth->discrepancy_rows);
  }
}

}  // namespace
}  // namespace quorvel
