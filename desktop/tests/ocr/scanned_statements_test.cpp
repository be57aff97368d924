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
  // The fonts the sample's unembedded Helvetica is drawn with (tools/scans/fonts): "liberation", metric-compatible,
  // or "dejavu", wider, as a machine without Liberation draws it; Tesseract then splits some words apart.
  const char* fonts;
  const char* sample;
  const char* dpi;
  const char* degrees;
  const char* noise;
  enum class Check {
    every_row,        // every row's date and amount, and the reconciliation, as the truth has them
    rows_and_period,  // the period, every row's year and the number of rows
    period,           // the period and every row's year
  } check;
};

// How a case is named in test listings and failures.
void PrintTo(const ScanCase& test, std::ostream* out) {
  *out << test.sample << " drawn with " << test.fonts << " at " << test.dpi << " dpi tilted " << test.degrees << " degrees, grain " << test.noise;
}

// The scan of `test` made by tools/scans/make_scan.sh into `directory`, or the reason it could not be made.
Result<fs::path> make_scan(const ScanCase& test, const fs::path& directory) {
  const fs::path out = directory / (std::string(test.sample) + "-" + test.fonts + "-" + test.dpi + "-" +
                                    test.degrees + "-" + test.noise + ".pdf");
  process::ChildOptions options;
  options.environment.push_back(std::string("SCAN_FONTS=") + test.fonts);
  Result<process::ProcessOutput> made = process::run_process(
      "bash",
      {QUORVEL_SOURCE_DIR "/tools/scans/make_scan.sh", std::string(testing::kSamplesDir) + test.sample + ".pdf",
       test.dpi, test.degrees, test.noise, out.string()},
      options);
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
  if (test.check == ScanCase::Check::period) return;
  ASSERT_EQ(statement.transactions.size(), truth.transactions.size());
  if (test.check == ScanCase::Check::rows_and_period) return;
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
    SCOPED_TRACE(std::string(test.sample) + " drawn with " + test.fonts + " at " + test.dpi + " dpi tilted " + test.degrees + " degrees, grain " +
                 test.noise + (program ? ", through the tesseract program" : ", through the recogniser in memory"));
    const Result<pdf_ocr::PdfSpanExtraction> spans = pdf_ocr::extract_spans_auto(scan->string(), false, program);
    ASSERT_TRUE(spans.ok()) << spans.error();
    EXPECT_EQ(spans->engine, program ? "tesseract_tsv" : "tesseract_api");
    EXPECT_EQ(spans->page_count, truth->page_count);
    expect_truth(engine::parse_statement_native(spans->spans, scan->filename().string()), *truth, test);
  }
}

// "dejavu", "chase-business-3p", 200 dpi, -1.5 degrees, grain 0.3
//   -> dejavu_chase_business_3p_200dpi_minus1_5deg_grain0_3
std::string case_name(const ::testing::TestParamInfo<ScanCase>& info) {
  std::string name = std::string(info.param.fonts) + "_" + info.param.sample + "_" + info.param.dpi + "dpi_" + info.param.degrees + "deg_grain" +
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

constexpr ScanCase::Check kEveryRow = ScanCase::Check::every_row;
constexpr ScanCase::Check kRowsAndPeriod = ScanCase::Check::rows_and_period;
constexpr ScanCase::Check kPeriod = ScanCase::Check::period;

INSTANTIATE_TEST_SUITE_P(
    TiltedAndGrainy, ScannedStatements,
    // The first is an office scanner's page: grain and a slight tilt.
    ::testing::Values(ScanCase{"liberation", "chase-business-3p", "200", "0.7", "0.3", kEveryRow},
                      ScanCase{"liberation", "chase-business-3p", "300", "-1", "0", kEveryRow},
                      ScanCase{"liberation", "chase-business-3p", "300", "0.5", "0", kEveryRow},
                      ScanCase{"liberation", "chase-business-3p", "300", "1.5", "0", kEveryRow},
                      // Tesseract splits "January" into "J anuary" on these
                      ScanCase{"dejavu", "chase-business-3p", "300", "0", "0", kEveryRow},
                      ScanCase{"dejavu", "chase-business-3p", "300", "0.5", "0", kEveryRow},
                      // and here reads one amount's separators as ";" and ":", which the reconciliation flags
                      ScanCase{"dejavu", "chase-business-3p", "200", "0.7", "0.3", kRowsAndPeriod},
                      // debits printed with a minus sign before "$", read as a hyphen and an em dash at 300 dpi
                      ScanCase{"liberation", "mercury-startup-checking", "300", "0", "0", kEveryRow},
                      ScanCase{"dejavu", "mercury-startup-checking", "300", "0", "0", kEveryRow},
                      // the period's dash sits below its line
                      ScanCase{"liberation", "wells-fargo-dualcol", "300", "0", "0", kPeriod}),
    case_name);

}  // namespace
}  // namespace quorvel
