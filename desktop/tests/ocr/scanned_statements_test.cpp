// Scans as scanners make them: the sample statements rendered, tilted and grained, then read by both OCR routes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "routes/pdf_ocr.h"
#include "sample_truth.h"
#include "pipeline/engine.h"
#include "support/process.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

bool scan_tools_installed() {
  for (const char* tool : {"/usr/bin/pdftoppm", "/usr/bin/tesseract", "/usr/bin/img2pdf"}) {
    if (!fs::exists(tool)) return false;
  }
  return fs::exists("/usr/bin/convert") || fs::exists("/usr/local/bin/convert");
}

struct ScanCase {
  const char* sample;
  const char* dpi;
  const char* degrees;
  const char* noise;
  // Compare every row's date, amount and running balance with the truth (else only the period and the year).
  bool every_row;
};

// How a case is named in test listings and failures.
void PrintTo(const ScanCase& test, std::ostream* out) {
  *out << test.sample << " at " << test.dpi << " dpi tilted " << test.degrees << " degrees, grain " << test.noise;
}

// The scan of `test` made by tools/scans/make_scan.sh into `directory`, or the reason it could not be made.
Result<fs::path> make_scan(const ScanCase& test, const fs::path& directory) {
  const fs::path out = directory / (std::string(test.sample) + "-" + test.dpi + "-" + test.degrees + "-" +
                                    test.noise + ".pdf");
  Result<process::ProcessOutput> made = process::run_process(
      "bash", {QUORVEL_SOURCE_DIR "/tools/scans/make_scan.sh",
               std::string(testing::kSamplesDir) + test.sample + ".pdf", test.dpi, test.degrees, test.noise,
               out.string()});
  if (!made) return make_error(made.error());
  if (!process::succeeded(*made)) return make_error(made->stderr_bytes);
  return out;
}

void expect_truth(const types::StatementResult& statement, const testing::Truth& truth, const ScanCase& test) {
  EXPECT_EQ(statement.metadata.period_start, truth.period_start);
  EXPECT_EQ(statement.metadata.period_end, truth.period_end);
  const std::string year = truth.period_start.substr(0, 4);
  for (const types::Transaction& row : statement.transactions) {
    EXPECT_EQ(row.date.view().substr(0, 4), year) << "row " << row.id << " dated " << row.date;
  }
  if (!test.every_row) return;
  ASSERT_EQ(statement.transactions.size(), truth.transactions.size());
  for (size_t i = 0; i < statement.transactions.size(); ++i) {
    EXPECT_EQ(statement.transactions[i].date, truth.transactions[i].date) << "row " << i;
    EXPECT_EQ(statement.transactions[i].amount_cents, truth.transactions[i].amount_cents) << "row " << i;
  }
  EXPECT_EQ(statement.reconciliation.reconciled, truth.reconciled);
  EXPECT_EQ(statement.reconciliation.discrepancy_cents, truth.discrepancy_cents);
}

// One test a scan, so that the scans are made and read side by side.
class ScannedStatements : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScannedStatements, ReadToTheirTruthOnBothRoutes) {
  if (!scan_tools_installed()) GTEST_SKIP() << "pdftoppm, tesseract, ImageMagick or img2pdf is not installed";
  // Tesseract's worker threads spin for a long time on a busy machine; the program limits them in main.
  ::setenv("OMP_THREAD_LIMIT", "1", 0);
  Result<process::WorkDirectory> scratch = process::create_work_directory(fs::temp_directory_path(), "quorvel-test-");
  ASSERT_TRUE(scratch.ok()) << scratch.error();
  const ScanCase& test = GetParam();
  const Result<testing::Truth> truth = testing::sample_truth(test.sample);
  ASSERT_TRUE(truth.ok()) << truth.error();
  const Result<fs::path> scan = make_scan(test, scratch->path());
  ASSERT_TRUE(scan.ok()) << test.sample << ": " << scan.error();
  const std::optional<std::string> routes[] = {std::nullopt, "tesseract"};
  for (const std::optional<std::string>& program : routes) {
    SCOPED_TRACE(std::string(test.sample) + " at " + test.dpi + " dpi tilted " + test.degrees + " degrees, grain " +
                 test.noise + (program ? ", through the tesseract program" : ", through the recogniser in memory"));
    const Result<pdf_ocr::PdfSpanExtraction> spans = pdf_ocr::extract_spans_auto(scan->string(), false, program);
    ASSERT_TRUE(spans.ok()) << spans.error();
    EXPECT_EQ(spans->engine, program ? "tesseract_tsv" : "tesseract_api");
    EXPECT_EQ(spans->page_count, truth->page_count);
    expect_truth(engine::parse_statement_native(spans->spans, scan->filename().string()), *truth, test);
  }
}

// "chase-business-3p", 200 dpi, -1.5 degrees, grain 0.3 -> chase_business_3p_200dpi_minus1_5deg_grain0_3
std::string case_name(const ::testing::TestParamInfo<ScanCase>& info) {
  std::string name = std::string(info.param.sample) + "_" + info.param.dpi + "dpi_" + info.param.degrees + "deg_grain" +
                     info.param.noise;
  std::string out;
  for (const char c : name) {
    if (c == '-' && out.size() > 0 && out.back() == '_') {
      out += "minus";
    } else {
      out += (c == '-' || c == '.') ? '_' : c;
    }
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    TiltedAndGrainy, ScannedStatements,
    // The first is an office scanner's page: grain and a slight tilt.
    ::testing::Values(ScanCase{"chase-business-3p", "200", "0.7", "0.3", true},
                      ScanCase{"chase-business-3p", "300", "-1", "0", true},
                      ScanCase{"chase-business-3p", "300", "0.5", "0", true},
                      ScanCase{"chase-business-3p", "300", "1.5", "0", true},
                      // debits printed with a minus sign before "$"
                      ScanCase{"mercury-startup-checking", "300", "0", "0", true},
                      // the period's dash sits below its line
                      ScanCase{"wells-fargo-dualcol", "300", "0", "0", false}),
    case_name);

}  // namespace
}  // namespace quorvel
