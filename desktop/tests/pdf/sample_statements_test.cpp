// The sample statements from file to reconciled result: each through its own route, then the engine, to its truth.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "routes/pdf_ocr.h"
#include "pipeline/engine.h"
#include "support/json.h"

namespace quorvel {
namespace {

// What the generator of the samples wrote down for each statement.
struct TruthRow {
  std::string date;
  int64_t amount_cents = 0;
  std::optional<int64_t> running_balance_cents;
};
struct Truth {
  std::string bank_profile;
  std::string period_start;
  std::string period_end;
  int64_t beginning_balance_cents = 0;
  int64_t ending_balance_cents = 0;
  uint32_t page_count = 0;
  bool reconciled = false;
  int64_t discrepancy_cents = 0;
  std::vector<uint64_t> discrepancy_rows;
  std::vector<TruthRow> transactions;
};

using json::Field;
using json::Presence;
using json::Reader;

Status read_row_index(Reader& reader, uint64_t& index) { return reader.read_u64(index); }

const std::array<Field<TruthRow>, 3> kRowFields{{
    {"date", Presence::required, [](Reader& r, TruthRow& row) { return r.read_string(row.date); }},
    {"amountCents", Presence::required, [](Reader& r, TruthRow& row) { return r.read_i64(row.amount_cents); }},
    {"runningBalanceCents", Presence::optional,
     [](Reader& r, TruthRow& row) { return r.read_optional_i64(row.running_balance_cents); }},
}};
Status read_row(Reader& reader, TruthRow& row) { return json::read_record(reader, row, "a truth row", kRowFields); }

const std::array<Field<Truth>, 3> kExpectedFields{{
    {"reconciled", Presence::required, [](Reader& r, Truth& t) { return r.read_bool(t.reconciled); }},
    {"discrepancyCents", Presence::required, [](Reader& r, Truth& t) { return r.read_i64(t.discrepancy_cents); }},
    {"discrepancyRowIndexes", Presence::required,
     [](Reader& r, Truth& t) { return json::read_list(r, t.discrepancy_rows, read_row_index); }},
}};

const std::array<Field<Truth>, 8> kTruthFields{{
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
Status read_truth(Reader& reader, Truth& truth) {
  return json::read_record(reader, truth, "a statement truth", kTruthFields);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct SampleCase {
  const char* file;
  std::optional<std::string> tesseract_path;
  const char* engine;
};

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
  const std::string root = QUORVEL_SOURCE_DIR;
  for (const SampleCase& test : cases) {
    SCOPED_TRACE(std::string(test.file) + " through " + test.engine);
    const Result<Truth> truth =
        json::read_document(read_file(root + "/tools/samples/truth/" + test.file + ".truth.json"), read_truth);
    ASSERT_TRUE(truth.ok()) << truth.error();
    const std::string file_name = std::string(test.file) + ".pdf";
    const Result<pdf_ocr::PdfSpanExtraction> spans =
        pdf_ocr::extract_spans_auto(root + "/apps/web/public/samples/" + file_name, false, test.tesseract_path);
    ASSERT_TRUE(spans.ok()) << spans.error();
    EXPECT_EQ(spans->engine, test.engine);
    EXPECT_EQ(spans->page_count, truth->page_count);

    const types::StatementResult statement = engine::parse_statement_native(spans->spans, file_name);
    EXPECT_EQ(types::bank_profile_id(statement.metadata.bank_profile), truth->bank_profile);
    EXPECT_EQ(statement.metadata.period_start, truth->period_start);
    EXPECT_EQ(statement.metadata.period_end, truth->period_end);
    EXPECT_EQ(statement.metadata.beginning_balance_cents, truth->beginning_balance_cents);
    EXPECT_EQ(statement.metadata.ending_balance_cents, truth->ending_balance_cents);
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
    std::vector<uint64_t> pinpointed;
    for (const types::RowDiscrepancy& row : summary.discrepancy_rows) pinpointed.push_back(row.row_index);
    EXPECT_EQ(pinpointed, truth->discrepancy_rows);
  }
}

}  // namespace
}  // namespace quorvel
