// Runs the measuring driver once over the committed samples and checks the JSON lines it prints (not timings).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "statement/types_json.h"
#include "support/json.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using quorvel::json::Kind;
using quorvel::json::Reader;

// QUORVEL_SOURCE_DIR comes from the build; the committed sample statements live under it.
const fs::path kSamples = fs::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples";

// One parsed output line. `keys` records each key in the order it was read, so tests can check
// both the set and the order. The timings start at -1, so a timing that is missing fails the later
// checks of "at least 0".
struct SummaryLine {
  std::vector<std::string> keys;
  std::string file;
  std::string engine;
  std::string status;
  std::string error;
  uint64_t pages = 0;
  uint64_t spans = 0;
  uint64_t transactions = 0;
  bool reconciled = false;
  int64_t discrepancy_cents = 0;
  double extract_ms = -1;
  double parse_ms = -1;
  std::vector<double> stage_ms;  // with --stages, in the order printed
  double release_ms = -1;
};

// The same order in which write_stage_times prints the stage keys.
const std::vector<std::string> kStageKeys = {"layoutMs", "headerMs", "rowsMs", "fitidsMs", "reconcileMs"};
constexpr std::string_view kReleaseKey = "releaseMs";

// Reads one summary or error line; the test fails on anything that is not one flat object of known keys.
SummaryLine read_line(std::string_view text) {
  // Failures use EXPECT rather than ASSERT because this function returns a value. A read that
  // fails stops the loop and returns what was read so far, and the caller's field comparisons then
  // report the gap.
  SummaryLine line;
  Reader reader(text);
  Reader::Container object;
  EXPECT_TRUE(reader.begin_object(object, "a summary line").ok()) << text;
  std::string key;
  for (;;) {
    // next_key yields false at the end of the object; an error or the end both leave the loop.
    const auto more = reader.next_key(object, key);
    EXPECT_TRUE(more.ok()) << text;
    if (!more.ok() || !*more) break;
    line.keys.push_back(key);
    // Starts as ok, so a key that is known but not matched by any branch adds no second failure
    // here.
    quorvel::Status read = quorvel::ok_status();
    if (key == "file") read = reader.read_string(line.file);
    else if (key == "engine") read = reader.read_string(line.engine);
    else if (key == "status") read = reader.read_string(line.status);
    else if (key == "error") read = reader.read_string(line.error);
    else if (key == "pages") read = reader.read_u64(line.pages);
    else if (key == "spans") read = reader.read_u64(line.spans);
    else if (key == "transactions") read = reader.read_u64(line.transactions);
    else if (key == "reconciled") read = reader.read_bool(line.reconciled);
    else if (key == "discrepancyCents") read = reader.read_i64(line.discrepancy_cents);
    else if (key == "extractMs") read = reader.read_f64(line.extract_ms);
    else if (key == "parseMs") read = reader.read_f64(line.parse_ms);
    else if (std::find(kStageKeys.begin(), kStageKeys.end(), key) != kStageKeys.end()) {
      // Each stage key appends a slot set to -1 and reads into it. stage_ms therefore keeps the
      // printed order, and its size counts the stage keys that were seen.
      read = reader.read_f64(line.stage_ms.emplace_back(-1));
    } else if (key == kReleaseKey) {
      read = reader.read_f64(line.release_ms);
    } else ADD_FAILURE() << "unexpected key " << key << " in " << text;
    EXPECT_TRUE(read.ok()) << key << ": " << (read.ok() ? "" : read.error());
    if (!read.ok()) break;
  }
  // finish fails if anything follows the object.
  EXPECT_TRUE(reader.finish().ok()) << text;
  return line;
}

// Splits on '\n' and drops the breaks: "a\nb\n" gives {"a", "b"} with start ending at 4, the
// text's size. Text after the last break is not returned, and the check below reports it. Empty
// text gives no lines and passes.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, text.size()) << "the output ends without a line break";
  return lines;
}

// Runs the built driver with a five-minute limit. A run that fails to start or times out records a
// failure and returns a default ProcessOutput, so callers then see no lines.
quorvel::process::ProcessOutput run_driver(const std::vector<std::string>& arguments) {
  quorvel::process::ChildOptions options;
  options.time_limit = std::chrono::minutes(5);  // a driver waiting on a file must not hold the tests for ever
  auto output = quorvel::process::run_process(QUORVEL_MEASURE, arguments, options);
  EXPECT_FALSE(output.ok() && output->timed_out) << "the driver did not finish";
  EXPECT_TRUE(output.ok()) << (output.ok() ? "" : output.error());
  return output.ok() ? std::move(output).value() : quorvel::process::ProcessOutput{};
}

class MeasureDriverTest : public ::testing::Test {
 protected:
  // Each test gets a fresh work directory holding notes.pdf, a plain text file with a PDF name.
  void SetUp() override {
    auto directory = quorvel::process::create_work_directory(fs::temp_directory_path(), "quorvel-measure-");
    ASSERT_TRUE(directory.ok()) << directory.error();
    directory_.emplace(std::move(directory).value());
    not_a_pdf_ = (directory_->path() / "notes.pdf").string();
    std::ofstream(not_a_pdf_) << "these are notes, not a PDF\n";
  }

  // Optional because the directory can only be made in SetUp, where ASSERT can stop the test.
  std::optional<quorvel::process::WorkDirectory> directory_;
  std::string not_a_pdf_;
};

// The summary keys in exactly the order summary_line writes them.
const std::vector<std::string> kSummaryKeys = {"file",       "engine",           "pages",  "spans",
                                               "transactions", "reconciled",     "discrepancyCents", "status",
                                               "extractMs",  "parseMs"};

TEST_F(MeasureDriverTest, OneLinePerFileAndUnreadableFilesDoNotStopTheRun) {
  struct Case {
    std::string path;
    uint64_t pages;                 // for a readable file
    int64_t transactions;           // -1: not pinned here
    bool reconciled;
    int64_t discrepancy_cents;
    bool fails;
  };
  // Never created, so opening it fails.
  const std::string missing = (directory_->path() / "missing.pdf").string();
  const std::string fifo = (directory_->path() / "fifo.pdf").string();
  // A FIFO with no writer would block a reader; the driver's regular-file check must refuse it at
  // once.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string device = (directory_->path() / "zero.pdf").string();
  // A symbolic link to /dev/zero would read forever; the driver refuses a final link.
  fs::create_symlink("/dev/zero", device);
  // A checked statement, one whose ending balance is off by $42.50, a file that is no PDF between them, a file
  // that does not exist, and a FIFO and a device, which are neither waited on nor read without end: the run goes
  // on past every failure.
  const std::vector<Case> cases = {
      {(kSamples / "chase-business-3p.pdf").string(), 3, 44, true, 0, false},
      {not_a_pdf_, 0, -1, false, 0, true},
      {(kSamples / "tampered-discrepancy.pdf").string(), 3, 44, false, 4250, false},
      {missing, 0, -1, false, 0, true},
      {fifo, 0, -1, false, 0, true},
      {device, 0, -1, false, 0, true},
      {(kSamples / "month-01.pdf").string(), 1, 14, true, 0, false},
  };
  // All the paths go to one run, so the driver must go on past each failure, and the one exit
  // status reflects them all.
  std::vector<std::string> arguments;
  for (const Case& c : cases) arguments.push_back(c.path);
  const quorvel::process::ProcessOutput output = run_driver(arguments);
  EXPECT_TRUE(output.exited);
  EXPECT_EQ(output.exit_code, 1) << "a failed file must show in the exit status";
  const std::vector<std::string> lines = lines_of(output.stdout_bytes);
  // Exactly one line per file, in argument order.
  ASSERT_EQ(lines.size(), cases.size()) << output.stdout_bytes;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const SummaryLine line = read_line(lines[i]);
    EXPECT_EQ(line.file, c.path);
    if (c.fails) {
      EXPECT_EQ(line.keys, (std::vector<std::string>{"file", "error"})) << lines[i];
      // Every failure checked here is expected to carry this text: the missing file, the FIFO and
      // the device as well as the non-PDF.
      EXPECT_NE(line.error.find("Failed to load PDF"), std::string::npos) << lines[i];
      continue;
    }
    EXPECT_EQ(line.keys, kSummaryKeys) << lines[i];
    // Each readable sample has a text layer, so the vector engine reads it.
    EXPECT_EQ(line.engine, "pdf_vector") << c.path;
    EXPECT_EQ(line.pages, c.pages) << c.path;
    EXPECT_GT(line.spans, 0u) << c.path;
    EXPECT_EQ(static_cast<int64_t>(line.transactions), c.transactions) << c.path;
    EXPECT_EQ(line.reconciled, c.reconciled) << c.path;
    EXPECT_EQ(line.discrepancy_cents, c.discrepancy_cents) << c.path;
    EXPECT_FALSE(line.status.empty()) << c.path;
    EXPECT_GE(line.extract_ms, 0) << c.path;
    EXPECT_GE(line.parse_ms, 0) << c.path;
  }
}

// The summary must say what the statement says: every sample's line against the same file's whole result and
// against the spans the driver read from it.
TEST_F(MeasureDriverTest, SummaryAgreesWithTheFullStatementAndTheSpans) {
  // Sorted so that the three runs below see the files in the same order and their lines match up
  // by index.
  std::vector<std::string> samples;
  for (const auto& entry : fs::directory_iterator(kSamples)) {
    if (entry.path().extension() == ".pdf") samples.push_back(entry.path().string());
  }
  std::sort(samples.begin(), samples.end());
  ASSERT_FALSE(samples.empty());
  // The three output modes run separately over the same files: summary, whole statement and spans.
  const quorvel::process::ProcessOutput summary = run_driver(samples);
  std::vector<std::string> full_arguments = {"--full"};
  full_arguments.insert(full_arguments.end(), samples.begin(), samples.end());
  const quorvel::process::ProcessOutput full = run_driver(full_arguments);
  std::vector<std::string> spans_arguments = {"--spans"};
  spans_arguments.insert(spans_arguments.end(), samples.begin(), samples.end());
  const quorvel::process::ProcessOutput spans = run_driver(spans_arguments);
  EXPECT_EQ(summary.exit_code, 0) << summary.stderr_bytes;
  EXPECT_EQ(full.exit_code, 0) << full.stderr_bytes;
  EXPECT_EQ(spans.exit_code, 0) << spans.stderr_bytes;
  const std::vector<std::string> summary_lines = lines_of(summary.stdout_bytes);
  const std::vector<std::string> full_lines = lines_of(full.stdout_bytes);
  const std::vector<std::string> span_lines = lines_of(spans.stdout_bytes);
  ASSERT_EQ(summary_lines.size(), samples.size());
  ASSERT_EQ(full_lines.size(), samples.size());
  ASSERT_EQ(span_lines.size(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    const SummaryLine line = read_line(summary_lines[i]);
    const auto statement = quorvel::types_json::parse_statement_result(full_lines[i]);
    ASSERT_TRUE(statement.ok()) << samples[i] << ": " << statement.error();
    EXPECT_EQ(line.file, samples[i]);
    // The line's "file" is the full path as given, while the statement holds only the base name.
    EXPECT_EQ(statement->metadata.file_name, fs::path(samples[i]).filename().string());
    EXPECT_EQ(line.transactions, statement->transactions.size()) << samples[i];
    EXPECT_EQ(line.reconciled, statement->reconciliation.reconciled) << samples[i];
    EXPECT_EQ(line.discrepancy_cents, statement->reconciliation.discrepancy_cents) << samples[i];
    EXPECT_EQ(line.status, statement->reconciliation.status_message) << samples[i];
    const auto read = quorvel::types_json::parse_page_span_list(span_lines[i]);
    ASSERT_TRUE(read.ok()) << samples[i] << ": " << read.error();
    // The summary's span count, taken from the parse route, must equal the length of the PageSpan
    // list that --spans prints through the span-extraction route.
    EXPECT_EQ(line.spans, read->size()) << samples[i];
  }
}

// The stage times account for the parse: every stage once, in order, none negative, together no more than the
// parse took, and the time spent giving memory back is part of the whole. Neither changes the statement.
TEST_F(MeasureDriverTest, StagesSplitTheParseTimeAndGivingMemoryBackChangesNothing) {
  const std::string sample = (kSamples / "chase-business-3p.pdf").string();
  const quorvel::process::ProcessOutput full = run_driver({"--full", sample});
  // Giving memory back must leave the whole StatementResult JSON byte for byte the same.
  const quorvel::process::ProcessOutput full_given_back = run_driver({"--full", "--give-back-memory", sample});
  EXPECT_EQ(full_given_back.exit_code, 0) << full_given_back.stderr_bytes;
  EXPECT_FALSE(full.stdout_bytes.empty());
  EXPECT_EQ(full_given_back.stdout_bytes, full.stdout_bytes);
  const quorvel::process::ProcessOutput plain = run_driver({sample});
  // Stages are measured with memory given back so that "releaseMs" covers real work.
  const quorvel::process::ProcessOutput staged = run_driver({"--stages", "--give-back-memory", sample});
  EXPECT_EQ(staged.exit_code, 0) << staged.stderr_bytes;
  const std::vector<std::string> plain_lines = lines_of(plain.stdout_bytes);
  const std::vector<std::string> staged_lines = lines_of(staged.stdout_bytes);
  ASSERT_EQ(plain_lines.size(), 1u);
  ASSERT_EQ(staged_lines.size(), 1u);
  const SummaryLine without = read_line(plain_lines[0]);
  const SummaryLine with = read_line(staged_lines[0]);
  std::vector<std::string> keys = kSummaryKeys;
  keys.insert(keys.end(), kStageKeys.begin(), kStageKeys.end());
  keys.emplace_back(kReleaseKey);
  // The stage keys follow the ten summary keys, and "releaseMs" comes last.
  EXPECT_EQ(with.keys, keys) << staged_lines[0];
  EXPECT_EQ(without.keys, kSummaryKeys) << plain_lines[0];
  EXPECT_EQ(with.transactions, without.transactions);
  EXPECT_EQ(with.status, without.status);
  ASSERT_EQ(with.stage_ms.size(), kStageKeys.size());
  double sum = 0;
  for (const double ms : with.stage_ms) {
    EXPECT_GE(ms, 0) << staged_lines[0];
    sum += ms;
  }
  // Five stage figures and the parse time are each rounded by at most 0.0005 ms, at most 0.003 ms
  // in all, which the 0.01 ms margin covers.
  EXPECT_LE(sum, with.parse_ms + 0.01) << staged_lines[0];  // each figure is rounded to a microsecond
  EXPECT_GE(with.release_ms, 0) << staged_lines[0];
  // Memory is given back both after reading and during the parse, so the release time is bounded
  // by the two phases together.
  EXPECT_LE(with.release_ms, with.extract_ms + with.parse_ms + 0.01) << staged_lines[0];
}

TEST_F(MeasureDriverTest, TheTesseractProgramRouteReadsAScanStraightenedOrAsRendered) {
  // The route calls these programs at fixed paths; without them the test is skipped.
  if (!fs::exists("/usr/bin/pdftoppm") || !fs::exists("/usr/bin/tesseract")) {
    GTEST_SKIP() << "pdftoppm or tesseract is not installed";
  }
  const std::string scan = (kSamples / "scanned-chase-image.pdf").string();
  const std::string text_layer = (kSamples / "month-01.pdf").string();
  // Runs the same two files once straightened and once as rendered.
  for (const bool straightened : {true, false}) {
    std::vector<std::string> arguments = {"--tesseract-program", "--", scan, text_layer};
    // Inserted before "--": after it, "--unstraightened" would be taken as a path.
    if (!straightened) arguments.insert(arguments.begin() + 1, "--unstraightened");
    const quorvel::process::ProcessOutput output = run_driver(arguments);
    EXPECT_EQ(output.exit_code, 0) << straightened << ": " << output.stderr_bytes;
    const std::vector<std::string> lines = lines_of(output.stdout_bytes);
    ASSERT_EQ(lines.size(), 2u) << straightened;
    // Both files go through the programs, the text-layer statement too.
    for (const std::string& text : lines) {
      const SummaryLine line = read_line(text);
      // The text-layer statement goes through the programs too, so both lines report the OCR
      // engine.
      EXPECT_EQ(line.engine, "tesseract_tsv") << straightened << ": " << text;
      EXPECT_EQ(line.pages, 1u) << straightened << ": " << text;
      EXPECT_GT(line.transactions, 0u) << straightened << ": " << text;
    }
  }
}

// Usage errors exit with 2 and print no line on standard output. A dash-led path after "--" is
// read as a file: it fails to load, so the run prints one error line and exits with 1.
TEST_F(MeasureDriverTest, UsageErrorsAndPathsThatLookLikeOptions) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int exit_code;
    size_t lines;
  };
  const Case cases[] = {
      {"no file", {}, 2, 0},
      {"only the option", {"--full"}, 2, 0},
      {"only the other option", {"--spans"}, 2, 0},
      {"only the stages", {"--stages", "--give-back-memory"}, 2, 0},
      {"unknown option", {"--fast", (kSamples / "month-01.pdf").string()}, 2, 0},
      {"unstraightened without the program route", {"--unstraightened", (kSamples / "month-01.pdf").string()}, 2, 0},
      {"after -- a dash path is a file", {"--", "-missing.pdf"}, 1, 1},
  };
  for (const Case& c : cases) {
    const quorvel::process::ProcessOutput output = run_driver(c.arguments);
    EXPECT_EQ(output.exit_code, c.exit_code) << c.name;
    EXPECT_EQ(lines_of(output.stdout_bytes).size(), c.lines) << c.name;
    // Only usage errors print the usage text, and they print it on standard error.
    if (c.exit_code == 2) {
      EXPECT_NE(output.stderr_bytes.find("usage:"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
