// Watch folder: the configuration reader, the JSON forms, and batch runs over real and stand-in inboxes.
#include "watch/watch_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "export/export.h"
#include "export/export_xlsx.h"
#include "routes/pdf_ocr.h"
#include "watch/watch_folder_files.h"
#include "watch/watch_folder_run.h"
#include "watch_fixture.h"

namespace quorvel::watch_folder {
namespace {

namespace fs = std::filesystem;
using watch_test::names_in;
using watch_test::openssl_sha256_hex;
using watch_test::read_bytes;
using watch_test::sample_pdf;
using watch_test::ScratchDir;
using watch_test::stand_in_steps;
using watch_test::write_bytes;

// A fixed moment handed to every run in place of the clock, so that generated_at_unix and
// processed_at_unix can be compared exactly; the clock test below also checks that the real clock
// is already past it.
constexpr uint64_t kClock = 1700000000;
// Two sample statements with opposite outcomes: the runs below find this one reconciled and
// exported.
const std::string kChase = "chase-business-3p.pdf";
// The runs below hold this one for review, with computed ending balance minus statement ending
// balance equal to 4250 cents, so none of its exports are written.
const std::string kTampered = "tampered-discrepancy.pdf";

// Reads a PDF the way a run does, refusing a final symbolic link, so the test can recompute the
// figures a run should have produced. On failure it records the test failure and returns an empty
// PdfInMemory, so the caller can go on and report its own mismatches.
pdf_ocr::PdfInMemory read_inbox_pdf(const fs::path& path) {
  Result<pdf_ocr::PdfInMemory> pdf = pdf_ocr::read_pdf_file(path.string(), files::FinalLink::refuse);
  EXPECT_TRUE(pdf.ok()) << pdf.error();
  return pdf.ok() ? std::move(pdf).value() : pdf_ocr::PdfInMemory{};
}

// Builds the smallest configuration a run needs. poll_interval_ms keeps its default, because the
// tests in this file only call the one-shot run.
WatchFolderConfig config_for(const fs::path& inbox, const fs::path& output, std::vector<std::string> formats) {
  WatchFolderConfig config;
  config.inbox_dir = inbox.string();
  config.output_dir = output.string();
  config.export_formats = std::move(formats);
  return config;
}

// ---------------------------------------------------------------------------------------------------------
// Configuration reader

TEST(WatchFolderConfigReader, ReadsObjectAndArrayForms) {
  struct Case {
    std::string json;
    WatchFolderConfig expected;
  };
  // The configuration the minimal object reads as. Every field not given keeps WatchFolderConfig's
  // defaults, so the array form with default formats {"qbo","xlsx"} and a null Tesseract path must
  // compare equal to it as well.
  WatchFolderConfig defaults;
  defaults.inbox_dir = "/in";
  defaults.output_dir = "/out";
  WatchFolderConfig full = defaults;
  // Formats are kept exactly as written, including the padded, blank and non-exporting entries.
  // Trimming and case folding happen only when a run picks the exports (see
  // FormatListDecidesTheFilesWritten).
  full.export_formats = {" QBO", "", "pdf"};
  full.tesseract_path = "/usr/bin/tesseract";
  full.poll_interval_ms = 0;
  // An explicit empty list stays empty. It is not replaced by the default pair.
  WatchFolderConfig empty_formats = defaults;
  empty_formats.export_formats = {};
  // Whitespace around the inbox path also survives reading. The run trims it later, as
  // RunFailuresNameTheStepAndThePath shows.
  WatchFolderConfig spaced = defaults;
  spaced.inbox_dir = "  /in ";
  // Unknown fields, even nested ones like pageAdds, are skipped. A null tesseractPath reads as
  // absent. The array form is positional: inbox, output, formats, Tesseract path, then an optional
  // poll interval.
  const Case cases[] = {
      {R"({"inboxDir":"/in","outputDir":"/out"})", defaults},
      {R"({"outputDir":"/out","pageAdds":{"nested":[1,{"a":null}]},"inboxDir":"/in","tesseractPath":null})",
       defaults},
      {R"({"inboxDir":"/in","outputDir":"/out","exportFormats":[" QBO","","pdf"],)"
       R"("tesseractPath":"/usr/bin/tesseract","pollIntervalMs":0})",
       full},
      {R"({"inboxDir":"/in","outputDir":"/out","exportFormats":[]})", empty_formats},
      {R"({"inboxDir":"  /in ","outputDir":"/out"})", spaced},
      {R"(["/in","/out",["qbo","xlsx"],null])", defaults},
      {R"(["/in","/out",[" QBO","","pdf"],"/usr/bin/tesseract",0])", full},
  };
  // Each case is read on its own. The JSON is printed with any failure, so a failing case can be
  // told apart from the others.
  for (const Case& c : cases) {
    const Result<WatchFolderConfig> read = parse_watch_folder_config(c.json);
    ASSERT_TRUE(read.ok()) << c.json << " -> " << read.error();
    EXPECT_EQ(*read, c.expected) << c.json;
  }
}

TEST(WatchFolderConfigReader, RefusesWithThePositionedReason) {
  struct Case {
    std::string json;
    std::string message_part;  // the whole message when it ends with the position
  };
  // The column is where the reader stood when it gave up. For a missing field that is the closing
  // brace: {"outputDir":"/out"} is 20 characters long, so the brace is at column 20. For the
  // duplicate key, the second "inboxDir" ends at column 45. Arrays must hold 4 or 5 items, so
  // lengths 2, 3 and 6 are refused. pollIntervalMs must be a non-negative whole number and, unlike
  // tesseractPath, may not be null.
  const Case cases[] = {
      {R"({"outputDir":"/out"})", "missing field `inboxDir` at line 1 column 20"},
      {R"({})", "missing field `inboxDir` at line 1 column 2"},
      {R"({"inboxDir":"/in"})", "missing field `outputDir` at line 1 column 18"},
      {R"({"inboxDir":"/in","outputDir":"/o","inboxDir":"/in"})", "duplicate field `inboxDir` at line 1 column 45"},
      {R"({"inboxDir":"/in","outputDir":"/o","pollIntervalMs":2500.5})", "invalid"},
      {R"({"inboxDir":"/in","outputDir":"/o","pollIntervalMs":-1})", "invalid"},
      {R"({"inboxDir":"/in","outputDir":"/o","pollIntervalMs":null})", "invalid type"},
      {R"({"inboxDir":"/in","outputDir":"/o","exportFormats":null})", "invalid type"},
      {R"({"inboxDir":"/in","outputDir":"/o","exportFormats":["qbo",1]})", "invalid type"},
      {R"({"inboxDir":1,"outputDir":"/o"})", "invalid type"},
      {R"("text")", "struct WatchFolderConfig"},
      {R"(null)", "struct WatchFolderConfig"},
      {R"(["/in","/out",["qbo"]])", "invalid length 3"},
      {R"(["/in","/out"])", "invalid length 2"},
      {R"(["/in","/out",["qbo"],null,1,2])", "invalid length 6"},
  };
  // Only a fragment is compared for most cases, but every refusal must still carry the position
  // text.
  for (const Case& c : cases) {
    const Result<WatchFolderConfig> read = parse_watch_folder_config(c.json);
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_NE(read.error().find(c.message_part), std::string::npos) << c.json << " -> " << read.error();
    EXPECT_NE(read.error().find(" at line 1 column "), std::string::npos) << read.error();
  }
}

// ---------------------------------------------------------------------------------------------------------
// JSON forms, clock, names

TEST(WatchFolderJson, InitialStatusIsWrittenCompactWithNulls) {
  // With nothing set, each optional field is written as null rather than left out. The formats
  // show the default pair, and the output is one line with no spaces.
  EXPECT_EQ(status_json(WatchFolderStatus{}),
            R"({"running":false,"inboxDir":null,"outputDir":null,"exportFormats":["qbo","xlsx"],)"
            R"("lastRunUnix":null,"totalRuns":0,"lastReport":null,"lastError":null})");
}

// An entry built to test escaping and sign handling. It has quotes in the name and path, an empty
// digest, a negative beginning balance, and a message with a non-ASCII character.
// discrepancy_cents and used_ocr are left at their defaults.
WatchFileEntry sample_entry() {
  WatchFileEntry entry;
  entry.file_name = "a \"b\".pdf";
  entry.source_path = "/in/a \"b\".pdf";
  entry.source_sha256 = "";
  entry.processed_at_unix = 7;
  entry.extraction_engine = "pdf_vector";
  entry.bank_profile = "Wells Fargo";
  entry.transaction_count = 2;
  entry.beginning_balance_cents = -5;
  entry.computed_ending_balance_cents = 10;
  entry.statement_ending_balance_cents = 10;
  entry.status = EntryStatus::reconciled;
  entry.exported_files = {"/out/a__b_.qbo"};
  entry.message = "RECONCILED ($0.00 diff) \u00B7 2 transactions exported automatically.";
  return entry;
}

TEST(WatchFolderJson, ManifestFileIsIndentedByTwoBlanks) {
  ReconciliationManifest manifest;
  manifest.generated_at_unix = 7;
  manifest.inbox_dir = "/in";
  manifest.output_dir = "/out";
  manifest.total_files = 1;
  manifest.reconciled_count = 1;
  manifest.entries = {sample_entry()};
  EXPECT_EQ(manifest_file_json(manifest),
            "{\n"
            "  \"schemaVersion\": 1,\n"
            "  \"generatedAtUnix\": 7,\n"
            "  \"inboxDir\": \"/in\",\n"
            "  \"outputDir\": \"/out\",\n"
            "  \"totalFiles\": 1,\n"
            "  \"reconciledCount\": 1,\n"
            "  \"needsReviewCount\": 0,\n"
            "  \"errorCount\": 0,\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"fileName\": \"a \\\"b\\\".pdf\",\n"
            "      \"sourcePath\": \"/in/a \\\"b\\\".pdf\",\n"
            "      \"sourceSha256\": \"\",\n"
            "      \"processedAtUnix\": 7,\n"
            "      \"extractionEngine\": \"pdf_vector\",\n"
            "      \"usedOcr\": false,\n"
            "      \"bankProfile\": \"Wells Fargo\",\n"
            "      \"transactionCount\": 2,\n"
            "      \"beginningBalanceCents\": -5,\n"
            "      \"computedEndingBalanceCents\": 10,\n"
            "      \"statementEndingBalanceCents\": 10,\n"
            "      \"discrepancyCents\": 0,\n"
            "      \"status\": \"reconciled\",\n"
            "      \"exportedFiles\": [\n"
            "        \"/out/a__b_.qbo\"\n"
            "      ],\n"
            "      \"message\": \"RECONCILED ($0.00 diff) \u00B7 2 transactions exported automatically.\"\n"
            "    }\n"
            "  ]\n"
            "}");

  // With no entries, the array is closed on its own line, "[]", and directly followed by the
  // closing brace.
  manifest.entries.clear();
  manifest.total_files = 0;
  manifest.reconciled_count = 0;
  const std::string empty = manifest_file_json(manifest);
  EXPECT_NE(empty.find("\"entries\": []\n}"), std::string::npos) << empty;
}

// The manifest file reads back as it was written, for the run that puts a manifest without some entries in its
// place; what is not a manifest says where it fails.
TEST(WatchFolderJson, ManifestFileReadsBackAsWritten) {
  ReconciliationManifest manifest;
  manifest.generated_at_unix = 7;
  manifest.inbox_dir = "/in";
  manifest.output_dir = "/out";
  // Three entries, so each status value and a non-default discrepancy and used_ocr all go through
  // the write-then-read round trip.
  manifest.entries = {sample_entry(), sample_entry(), sample_entry()};
  manifest.entries[1].status = EntryStatus::needs_review;
  manifest.entries[1].discrepancy_cents = -4250;
  manifest.entries[2].status = EntryStatus::error;
  manifest.entries[2].used_ocr = true;
  manifest.total_files = 3;
  // The counts are set by hand to agree with the entries. The comparison is field by field, so the
  // reader must return them as written, not recount them.
  manifest.reconciled_count = manifest.needs_review_count = manifest.error_count = 1;
  const Result<ReconciliationManifest> read = parse_manifest(manifest_file_json(manifest));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(*read, manifest);

  // Texts that are not manifests must fail with these exact messages, each giving the position
  // where reading stopped.
  const struct {
    std::string text;
    std::string error;
  } refused[] = {
      {"{}", "missing field `schemaVersion` at line 1 column 2"},
      {"{\"schemaVersion\": 1", "EOF while parsing an object at line 1 column 20"},
      {"not json", "expected ident at line 1 column 2"},
  };
  for (const auto& [text, error] : refused) {
    const Result<ReconciliationManifest> failed = parse_manifest(text);
    ASSERT_FALSE(failed.ok()) << text;
    EXPECT_EQ(failed.error(), error) << text;
  }
  // Only the first "needs_review" is replaced, which is entries[1]'s status. Its quoted form is 14
  // characters long, so the replacement swaps exactly the quoted word.
  std::string wrong_status = manifest_file_json(manifest);
  wrong_status.replace(wrong_status.find("\"needs_review\""), 14, "\"held\"");
  const Result<ReconciliationManifest> unknown = parse_manifest(wrong_status);
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().find("unknown variant `held`, expected `reconciled`, `needs_review` or `error`"),
            std::string::npos)
      << unknown.error();
}

// The status form stays compact even around the nested manifest. The status's own inbox keeps its
// blanks, while the manifest carries its own paths. An empty format list is written as [] rather
// than as the defaults.
TEST(WatchFolderJson, StatusCarriesTheReportCompactly) {
  WatchFolderStatus status;
  status.running = true;
  status.inbox_dir = " /in ";
  status.output_dir = "/out";
  status.export_formats = {};
  status.last_run_unix = 9;
  status.total_runs = 1;
  WatchFolderRunReport report;
  report.manifest_path = "/out/reconciliation-manifest.json";
  report.manifest.generated_at_unix = 9;
  report.manifest.inbox_dir = "/in";
  report.manifest.output_dir = "/out";
  status.last_report = report;
  status.last_error = "x";
  EXPECT_EQ(status_json(status),
            R"({"running":true,"inboxDir":" /in ","outputDir":"/out","exportFormats":[],"lastRunUnix":9,)"
            R"("totalRuns":1,"lastReport":{"manifestPath":"/out/reconciliation-manifest.json","manifest":)"
            R"({"schemaVersion":1,"generatedAtUnix":9,"inboxDir":"/in","outputDir":"/out","totalFiles":0,)"
            R"("reconciledCount":0,"needsReviewCount":0,"errorCount":0,"entries":[]}},"lastError":"x"})");
}

// unix_secs_at truncates toward zero: 1999 ms after the epoch is 1 second. Any moment before the
// epoch, whether half a second or a year, gives 0 instead of wrapping around in the unsigned
// result.
TEST(WatchFolderClock, SecondsSinceTheEpochAndNeverBelowZero) {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  const system_clock::time_point epoch{};
  EXPECT_EQ(unix_secs_at(epoch), 0u);
  EXPECT_EQ(unix_secs_at(epoch + milliseconds(1999)), 1u);
  EXPECT_EQ(unix_secs_at(epoch - milliseconds(500)), 0u);
  EXPECT_EQ(unix_secs_at(epoch - std::chrono::hours(24 * 365)), 0u);
  EXPECT_EQ(unix_secs_at(epoch + std::chrono::seconds(kClock)), kClock);
  EXPECT_GT(now_unix_secs(), kClock);
}

// The extension is dropped in any letter case. Remaining dots and blanks become underscores, while
// hyphens and underscores stay. Each multi-byte character becomes a single underscore, not one per
// byte: the two characters of three bytes each give "__". An empty stem falls back to "statement".
TEST(WatchFolderNames, ExportBaseNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"Chase Mar 2024.pdf", "Chase_Mar_2024"}, {"\xC3\xA9tat.pdf", "_tat"},  {"a.b.c.pdf", "a_b_c"},
      {"no-dot", "no-dot"},                     {"x-y_z.PDF", "x-y_z"},        {"\xE2\x82\xAC\xE2\x82\xAC.pdf", "__"},
      {".pdf", "statement"},                    {"", "statement"},             {"a b.pdf", "a_b"},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(export_base_name(name), base) << name;
}

// ".pdf" must follow a non-empty stem, in any letter case. A dot-only name such as ".pdf" does not
// count, but ".x.pdf" does. The last literal is split in two so that \xFF ends its escape and "f"
// is not read as part of it.
TEST(WatchFolderNames, PdfExtension) {
  const std::pair<std::string, bool> cases[] = {
      {"a.pdf", true},      {"a.PDF", true}, {"SCAN.Pdf", true}, {".x.pdf", true}, {"a.pdf.txt", false},
      {"pdf", false},       {".pdf", false}, {"a.", false},      {"a.pdff", false}, {"a.p\xFF" "f", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(has_pdf_extension(name), expected) << name;
}

// ---------------------------------------------------------------------------------------------------------
// Batch runs over the sample statements

TEST(WatchFolderRun, SamplesInboxExportsOnlyTheReconciledStatement) {
  // One inbox that holds every kind of entry a run must pass over, next to the two statements it
  // must take.
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  // The output folder is two levels below any existing folder, so the run has to create the whole
  // chain.
  const fs::path output = dir / "out" / "nested";
  // A folder whose name ends in .pdf is not a statement, and its contents are not searched.
  fs::create_directories(inbox / "sub.pdf");
  fs::copy_file(sample_pdf(kChase), inbox / kChase);
  fs::copy_file(sample_pdf(kTampered), inbox / kTampered);
  // Hidden names are skipped even with the .pdf extension, which keeps total_files at 2 below.
  fs::copy_file(sample_pdf(kChase), inbox / ".hidden.pdf");
  fs::copy_file(sample_pdf(kChase), inbox / "sub.pdf" / "inner.pdf");
  write_bytes(inbox / "notes.txt", "not a statement");

  // Formats are trimmed and compared without regard to case. "pdf" and "" write nothing, and
  // Xero_CSV gives the _xero.csv file. The exported_files order below follows this list.
  WatchFolderConfig config = config_for(inbox, output, {" QBO", "pdf", "", "xlsx", "Xero_CSV"});
  // The padding around the inbox path is trimmed before use, so the manifest's inbox_dir equals
  // the bare path.
  config.inbox_dir = "  " + config.inbox_dir + "\t";
  const Result<WatchFolderRunReport> report = process_watch_folder_once(config, kClock);
  ASSERT_TRUE(report.ok()) << report.error();

  EXPECT_EQ(names_in(output), (std::vector<std::string>{"chase-business-3p.qbo", "chase-business-3p_audit.xlsx",
                                                         "chase-business-3p_xero.csv",
                                                         "reconciliation-manifest.json"}));
  const ReconciliationManifest& manifest = report->manifest;
  EXPECT_EQ(report->manifest_path, (output / "reconciliation-manifest.json").string());
  // The file on disk must be exactly the file form of the manifest the run returned.
  EXPECT_EQ(read_bytes(output / "reconciliation-manifest.json"), manifest_file_json(manifest));
  EXPECT_EQ(manifest.schema_version, 1u);
  EXPECT_EQ(manifest.generated_at_unix, kClock);
  EXPECT_EQ(manifest.inbox_dir, inbox.string());
  EXPECT_EQ(manifest.output_dir, output.string());
  EXPECT_EQ(manifest.total_files, 2u);
  EXPECT_EQ(manifest.reconciled_count, 1u);
  EXPECT_EQ(manifest.needs_review_count, 1u);
  EXPECT_EQ(manifest.error_count, 0u);
  ASSERT_EQ(manifest.entries.size(), 2u);

  // The expected figures are recomputed through the default steps rather than written in, so this
  // test follows the extractor and parser as they change.
  const BatchSteps steps = default_batch_steps();
  const WatchFileEntry& chase = manifest.entries[0];
  Result<pdf_ocr::StatementText> chase_text = steps.extract(read_inbox_pdf(inbox / kChase), std::nullopt);
  ASSERT_TRUE(chase_text.ok());
  const std::string chase_engine = chase_text->extraction.engine;
  const types::StatementResult chase_statement = steps.parse(std::move(chase_text).value(), kChase);
  EXPECT_EQ(chase.file_name, kChase);
  EXPECT_EQ(chase.source_path, (inbox / kChase).string());
  // The digest is taken over the sample's original bytes, and it matches the copy in the inbox.
  EXPECT_EQ(chase.source_sha256, openssl_sha256_hex(read_bytes(sample_pdf(kChase))));
  EXPECT_EQ(chase.processed_at_unix, kClock);
  EXPECT_EQ(chase.extraction_engine, chase_engine);
  EXPECT_FALSE(chase.used_ocr);
  EXPECT_EQ(chase.bank_profile, "Chase Business / Banking");
  EXPECT_EQ(chase.transaction_count, chase_statement.transactions.size());
  EXPECT_GT(chase.transaction_count, 0u);
  EXPECT_EQ(chase.beginning_balance_cents, chase_statement.reconciliation.beginning_balance_cents);
  EXPECT_EQ(chase.computed_ending_balance_cents, chase.statement_ending_balance_cents);
  EXPECT_EQ(chase.discrepancy_cents, 0);
  EXPECT_EQ(chase.status, EntryStatus::reconciled);
  EXPECT_EQ(chase.exported_files,
            (std::vector<std::string>{(output / "chase-business-3p.qbo").string(),
                                      (output / "chase-business-3p_audit.xlsx").string(),
                                      (output / "chase-business-3p_xero.csv").string()}));
  EXPECT_EQ(chase.message, "RECONCILED ($0.00 diff) \u00B7 " + std::to_string(chase.transaction_count) +
                               " transactions exported automatically.");
  // Each export must hold exactly what the exporter produces for the statement the run parsed.
  EXPECT_EQ(read_bytes(output / "chase-business-3p.qbo"), exporter::export_qbo(chase_statement).content);
  EXPECT_EQ(read_bytes(output / "chase-business-3p_xero.csv"), exporter::export_xero_csv(chase_statement).content);
  const Result<exporter::ExportBinaryResult> workbook = exporter::export_xlsx(chase_statement);
  ASSERT_TRUE(workbook.ok());
  EXPECT_EQ(read_bytes(output / "chase-business-3p_audit.xlsx"),
            std::string(workbook->bytes.begin(), workbook->bytes.end()));

  const WatchFileEntry& tampered = manifest.entries[1];
  Result<pdf_ocr::StatementText> tampered_text = steps.extract(read_inbox_pdf(inbox / kTampered), std::nullopt);
  ASSERT_TRUE(tampered_text.ok());
  const types::StatementResult tampered_statement = steps.parse(std::move(tampered_text).value(), kTampered);
  EXPECT_EQ(tampered.file_name, kTampered);
  EXPECT_EQ(tampered.source_sha256, openssl_sha256_hex(read_bytes(sample_pdf(kTampered))));
  EXPECT_EQ(tampered.status, EntryStatus::needs_review);
  // The sign convention is computed minus statement ending balance, so 4250 here means the
  // computed balance is 42.50 higher.
  EXPECT_EQ(tampered.discrepancy_cents, 4250);
  EXPECT_EQ(tampered.computed_ending_balance_cents - tampered.statement_ending_balance_cents, 4250);
  EXPECT_TRUE(tampered.exported_files.empty());
  // The held entry's message wraps the parser's own status message between a fixed prefix and a
  // fixed suffix.
  EXPECT_EQ(tampered.message, "NEEDS REVIEW: " + tampered_statement.reconciliation.status_message +
                                  " (export withheld to prevent unbalanced accounting entry)");
}

// A run that cannot start fails as a whole, with the step and the path in its message.
TEST(WatchFolderRun, RunFailuresNameTheStepAndThePath) {
  ScratchDir dir;
  fs::create_directories(dir / "inbox");
  write_bytes(dir / "plain-file", "x");
  struct Case {
    std::string inbox;
    std::string output;
    std::string message;
  };
  // Valid paths for the cases that must get past the inbox check.
  const std::string inbox = (dir / "inbox").string();
  const std::string file = (dir / "plain-file").string();
  // The padded path is reported trimmed, and an empty inbox path leaves nothing after the colon.
  // An output under a regular file fails at creation with the system's text. std::string(ptr, n)
  // keeps the embedded NUL, which the message quotes whole. The last case is the real inbox plus a
  // NUL, given as the output, and it is refused too.
  const Case cases[] = {
      {(dir / "missing").string(), (dir / "out").string(),
       "Inbox directory does not exist: " + (dir / "missing").string()},
      {" " + file + " ", (dir / "out").string(), "Inbox directory does not exist: " + file},
      {"", (dir / "out").string(), "Inbox directory does not exist: "},
      {inbox, file + "/out", "Failed to create output directory '" + file + "/out': Not a directory"},
      // The system would stop reading at the NUL and use the folder named by the part before it.
      {inbox + std::string("\0/elsewhere", 11), (dir / "out").string(),
       "Invalid inbox directory '" + inbox + std::string("\0/elsewhere", 11) +
           "': the path holds a NUL character (U+0000)"},
      {inbox, (dir / "out").string() + std::string("\0x", 2),
       "Invalid output directory '" + (dir / "out").string() + std::string("\0x", 2) +
           "': the path holds a NUL character (U+0000)"},
      {inbox, inbox + std::string("\0", 1) + "/out",
       "Invalid output directory '" + inbox + std::string("\0", 1) + "/out': the path holds a NUL character (U+0000)"},
  };
  // No formats are given, so any failure comes from the folders and not from an export.
  for (const Case& c : cases) {
    const Result<WatchFolderRunReport> report = process_watch_folder_once(config_for(c.inbox, c.output, {}), kClock);
    ASSERT_FALSE(report.ok()) << c.inbox;
    EXPECT_EQ(report.error(), c.message);
  }
  // The inbox is checked before anything is created.
  EXPECT_FALSE(fs::exists(dir / "out"));
  // Nothing was added to the inbox by any of the failed runs.
  EXPECT_TRUE(fs::is_empty(dir / "inbox"));
}

// A statement held for review takes away its exports under its current base name, but leaves other
// files and folders alone.
TEST(WatchFolderRun, AStatementHeldForReviewTakesAwayItsEarlierExports) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  // The step set from stand_in_steps judges by file name, so both of these reconcile on the first
  // run.
  write_bytes(inbox / "march.pdf", "reconciles");
  write_bytes(inbox / "april.pdf", "reconciles");
  ASSERT_TRUE(process_watch_folder_once(config_for(inbox, output, {"qbo", "xlsx"}), kClock, stand_in_steps()).ok());
  EXPECT_EQ(names_in(output), (std::vector<std::string>{"april.qbo", "april_audit.xlsx", "march.qbo",
                                                        "march_audit.xlsx", "reconciliation-manifest.json"}));

  // March comes back in a version that does not balance (the stand-in holds names with "review" for review,
  // so its exports are renamed to where the new name puts them). Other files beside them are not the run's.
  fs::rename(inbox / "march.pdf", inbox / "review.pdf");
  fs::rename(output / "march.qbo", output / "review.qbo");
  // A symbolic link sits where the held statement's audit export would go. It is removed, but its
  // target april.qbo survives, so the link itself is deleted and not followed.
  fs::create_symlink(output / "april.qbo", output / "review_audit.xlsx");
  // This file stays because csv is not among the chosen formats. march_audit.xlsx stays too,
  // because it belongs to the old base name.
  write_bytes(output / "review.csv", "a format not chosen");
  const Result<WatchFolderRunReport> report =
      process_watch_folder_once(config_for(inbox, output, {"qbo", "xlsx"}), kClock, stand_in_steps());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->manifest.needs_review_count, 1u);
  EXPECT_EQ(names_in(output), (std::vector<std::string>{"april.qbo", "april_audit.xlsx", "march_audit.xlsx",
                                                        "reconciliation-manifest.json", "review.csv"}));
  EXPECT_EQ(read_bytes(output / "review.csv"), "a format not chosen");

  // A folder at such a name was never an export and stays.
  fs::create_directories(output / "review.qbo");
  ASSERT_TRUE(process_watch_folder_once(config_for(inbox, output, {"qbo"}), kClock, stand_in_steps()).ok());
  EXPECT_TRUE(fs::is_directory(output / "review.qbo"));
}

TEST(WatchFolderRun, UnwritableExportFailsTheRunAndKeepsTheEarlierManifest) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  fs::copy_file(sample_pdf(kChase), inbox / kChase);
  // Three formats, so that one export fails while other exports of the same statement are already
  // in place.
  const WatchFolderConfig config = config_for(inbox, output, {"qbo", "xlsx", "iif"});
  ASSERT_TRUE(process_watch_folder_once(config, 100).ok());
  const std::string first_manifest = read_bytes(output / "reconciliation-manifest.json");
  ASSERT_NE(first_manifest.find("\"generatedAtUnix\": 100,"), std::string::npos);

  // The xlsx export is replaced by a folder, which makes its write fail, and the qbo export is
  // deleted. The check below shows the failed run does not write the qbo file back.
  fs::remove(output / "chase-business-3p_audit.xlsx");
  fs::create_directory(output / "chase-business-3p_audit.xlsx");
  fs::remove(output / "chase-business-3p.qbo");
  // Export failures name the path unquoted, while the manifest failure below quotes it.
  const Result<WatchFolderRunReport> failed = process_watch_folder_once(config, 200);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "Failed to write " + (output / "chase-business-3p_audit.xlsx").string() +
                                ": Is a directory");
  // The earlier manifest stays byte for byte. Its generatedAtUnix is still 100, not 200.
  EXPECT_EQ(read_bytes(output / "reconciliation-manifest.json"), first_manifest);
  // The run changes nothing: the export before the failing one is not written either, so the statement does not
  // stand with one format of this run beside another of the earlier one; nothing temporary is left behind.
  EXPECT_EQ(names_in(output), (std::vector<std::string>{"chase-business-3p.iif", "chase-business-3p_audit.xlsx",
                                                         "reconciliation-manifest.json"}));
  // The folder standing at the export's name is left empty, so nothing was written or staged
  // inside it.
  EXPECT_TRUE(fs::is_empty(output / "chase-business-3p_audit.xlsx"));

  // A directory standing where the manifest goes fails the run with the quoted path.
  fs::remove(output / "chase-business-3p_audit.xlsx");
  fs::remove(output / "reconciliation-manifest.json");
  fs::create_directory(output / "reconciliation-manifest.json");
  const Result<WatchFolderRunReport> no_manifest = process_watch_folder_once(config, 300);
  ASSERT_FALSE(no_manifest.ok());
  EXPECT_EQ(no_manifest.error(),
            "Failed to write '" + (output / "reconciliation-manifest.json").string() + "': Is a directory");
}

// A statement still arriving and a text file with a .pdf name each become one error entry, and the
// run itself succeeds.
TEST(WatchFolderRun, FilesThatAreNotWholePdfsBecomeErrorEntries) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  const std::string chase = read_bytes(sample_pdf(kChase));
  // A statement still being copied in: only its first half has arrived.
  write_bytes(inbox / "arriving.pdf", chase.substr(0, chase.size() / 2));
  write_bytes(inbox / "letter.pdf", "Dear customer, this is not a PDF.");
  const Result<WatchFolderRunReport> report = process_watch_folder_once(config_for(inbox, dir / "out", {}), kClock);
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->manifest.error_count, 2u);
  EXPECT_EQ(report->manifest.total_files, 2u);
  for (const WatchFileEntry& entry : report->manifest.entries) {
    // Load failures carry the path in quotes and the "Extraction failed: " prefix, and each entry
    // checks its own path.
    const std::string prefix = "Extraction failed: Failed to load PDF '" + entry.source_path + "': ";
    EXPECT_EQ(entry.message.substr(0, prefix.size()), prefix) << entry.message;
    EXPECT_EQ(entry.status, EntryStatus::error);
    EXPECT_EQ(entry.extraction_engine, "none");
    EXPECT_EQ(entry.bank_profile, "Unknown");
    // These files were read whole, so unlike the non-regular and oversized files elsewhere, they
    // do get a digest.
    EXPECT_EQ(entry.source_sha256, openssl_sha256_hex(read_bytes(entry.source_path)));
    EXPECT_TRUE(entry.exported_files.empty());
  }
  // Error entries write no exports; only the manifest is written.
  EXPECT_EQ(names_in(dir / "out"), std::vector<std::string>{"reconciliation-manifest.json"});
}

// ---------------------------------------------------------------------------------------------------------
// Batch runs with stand-in extraction and statements: selection, order, formats and names

TEST(WatchFolderRun, TakesPdfsInByteOrderOfTheirNames) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox / "sub.pdf");
  for (const char* name : {"b.pdf", "A.pdf", "a.pdf", "SCAN.PDF", "B.Pdf", "10.pdf", "9.pdf", ".hidden.pdf",
                           "a.pdf.txt", "pdf", "sub.pdf/inner.pdf"}) {
    write_bytes(inbox / name, name);
  }
  // A link to a regular PDF is taken under the link's own name, as the last entry in the order
  // shows; a link to a folder is not.
  fs::create_symlink(inbox / "b.pdf", inbox / "link.pdf");
  fs::create_symlink(inbox / "sub.pdf", inbox / "dirlink.pdf");
  std::vector<std::string> extracted;
  const Result<WatchFolderRunReport> report =
      process_watch_folder_once(config_for(inbox, dir / "out", {"pdf"}), kClock, stand_in_steps(&extracted));
  ASSERT_TRUE(report.ok()) << report.error();
  const std::vector<std::string> order = {"10.pdf", "9.pdf", "A.pdf", "B.Pdf", "SCAN.PDF", "a.pdf", "b.pdf",
                                          "link.pdf"};
  EXPECT_EQ(extracted, order);
  std::vector<std::string> listed;
  for (const WatchFileEntry& entry : report->manifest.entries) listed.push_back(entry.file_name);
  EXPECT_EQ(listed, order);
  // The fifth statement in order, SCAN.PDF, is recorded as read by OCR.
  EXPECT_TRUE(report->manifest.entries[4].used_ocr);
  // Each file holds its own name as its bytes, so the digest can be checked against the name.
  EXPECT_EQ(report->manifest.entries[0].source_sha256, openssl_sha256_hex("10.pdf"));
}

// The trimmed, case-folded format list decides which files are written and in what order.
TEST(WatchFolderRun, FormatListDecidesTheFilesWritten) {
  struct Case {
    std::vector<std::string> formats;
    std::vector<std::string> written;  // in writing order, relative to the output directory
  };
  // An empty list means the default qbo and xlsx. A list of blanks is not empty, so it writes
  // nothing. A repeated format, under either of its names, is written and listed again each time,
  // though it leaves only one file on disk.
  const Case cases[] = {
      {{}, {"Chase_Mar_2024.qbo", "Chase_Mar_2024_audit.xlsx"}},
      {{"", "   "}, {}},
      {{" QBO", "xlsx"}, {"Chase_Mar_2024.qbo", "Chase_Mar_2024_audit.xlsx"}},
      {{"pdf", "json"}, {}},
      {{"csv", "Standard_CSV", "iif", "xero", "xero_csv\t"},
       {"Chase_Mar_2024.csv", "Chase_Mar_2024.csv", "Chase_Mar_2024.iif", "Chase_Mar_2024_xero.csv",
        "Chase_Mar_2024_xero.csv"}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const fs::path inbox = dir / "inbox";
    fs::create_directories(inbox);
    // Bytes starting with "%PDF" that form no real PDF. Only the steps from stand_in_steps read
    // them, so every case reconciles.
    write_bytes(inbox / "Chase Mar 2024.pdf", "%PDF");
    const Result<WatchFolderRunReport> report =
        process_watch_folder_once(config_for(inbox, dir / "out", c.formats), kClock, stand_in_steps());
    ASSERT_TRUE(report.ok()) << report.error();
    ASSERT_EQ(report->manifest.entries.size(), 1u);
    const WatchFileEntry& entry = report->manifest.entries[0];
    std::vector<std::string> expected;
    for (const std::string& name : c.written) expected.push_back((dir / "out" / name).string());
    EXPECT_EQ(entry.exported_files, expected);
    EXPECT_EQ(entry.status, EntryStatus::reconciled);
    // The count is written without choosing singular or plural, so a single transaction reads "1
    // transactions".
    EXPECT_EQ(entry.message, "RECONCILED ($0.00 diff) \u00B7 1 transactions exported automatically.");
    // The expected names on disk are the written names plus the manifest, sorted and deduplicated,
    // to match a plain folder listing.
    std::vector<std::string> on_disk = c.written;
    on_disk.push_back("reconciliation-manifest.json");
    std::sort(on_disk.begin(), on_disk.end());
    on_disk.erase(std::unique(on_disk.begin(), on_disk.end()), on_disk.end());
    EXPECT_EQ(names_in(dir / "out"), on_disk);
  }
}

// One run covering every outcome, plus a name clash and a name that is not UTF-8. The entries
// follow byte order, so the non-UTF-8 name comes last.
TEST(WatchFolderRun, EntriesForEachOutcome) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  for (const char* name : {"1-unreadable.pdf", "2-review.pdf", "3-flagged.pdf", "a b.pdf", "a_b.pdf"}) {
    write_bytes(inbox / name, name);
  }
  write_bytes(inbox / "\xFF\xFE.pdf", "not utf-8 name");
  const fs::path output = dir / "out";
  const Result<WatchFolderRunReport> report =
      process_watch_folder_once(config_for(inbox, output, {"qbo"}), kClock, stand_in_steps());
  ASSERT_TRUE(report.ok()) << report.error();
  const ReconciliationManifest& manifest = report->manifest;
  ASSERT_EQ(manifest.entries.size(), 6u);
  EXPECT_EQ(manifest.total_files, 6u);
  EXPECT_EQ(manifest.error_count, 1u);
  EXPECT_EQ(manifest.needs_review_count, 2u);
  EXPECT_EQ(manifest.reconciled_count, 3u);

  // The whole error entry is compared. Fields left unset must keep their defaults: zero
  // transactions and balances, no exports, and no OCR.
  WatchFileEntry error;
  error.file_name = "1-unreadable.pdf";
  error.source_path = (inbox / "1-unreadable.pdf").string();
  error.source_sha256 = openssl_sha256_hex("1-unreadable.pdf");
  error.processed_at_unix = kClock;
  error.extraction_engine = "none";
  error.bank_profile = "Unknown";
  error.status = EntryStatus::error;
  error.message = "Extraction failed: no text on any page";
  EXPECT_EQ(manifest.entries[0], error);

  const WatchFileEntry& review = manifest.entries[1];
  EXPECT_EQ(review.status, EntryStatus::needs_review);
  EXPECT_EQ(review.extraction_engine, "stand_in");
  EXPECT_EQ(review.bank_profile, "Stand-in Bank");
  EXPECT_EQ(review.transaction_count, 1u);
  // Worked figures: beginning balance 100, computed ending 1350, statement ending 1350 - 4250 =
  // -2900, so the discrepancy is 1350 - (-2900) = 4250.
  EXPECT_EQ(review.beginning_balance_cents, 100);
  EXPECT_EQ(review.computed_ending_balance_cents, 1350);
  EXPECT_EQ(review.statement_ending_balance_cents, 1350 - 4250);
  EXPECT_EQ(review.discrepancy_cents, 4250);
  EXPECT_TRUE(review.exported_files.empty());
  EXPECT_EQ(review.message,
            "NEEDS REVIEW: stand-in verdict (export withheld to prevent unbalanced accounting entry)");
  // A statement flagged as reconciled while a cent remains is still held back.
  EXPECT_EQ(manifest.entries[2].status, EntryStatus::needs_review);
  EXPECT_EQ(manifest.entries[2].discrepancy_cents, 1);
  EXPECT_FALSE(fs::exists(output / "2-review.qbo"));
  EXPECT_FALSE(fs::exists(output / "3-flagged.qbo"));

  // "a b.pdf" and "a_b.pdf" would share their export name; the later one gets a number and each keeps its own.
  EXPECT_EQ(manifest.entries[3].exported_files, std::vector<std::string>{(output / "a_b.qbo").string()});
  EXPECT_EQ(manifest.entries[4].exported_files, std::vector<std::string>{(output / "a_b-2.qbo").string()});
  // Each export holds its own source's name, so the numbered name went to the later file and the
  // two were not swapped.
  EXPECT_NE(read_bytes(output / "a_b.qbo").find("a b.pdf"), std::string::npos);
  EXPECT_NE(read_bytes(output / "a_b-2.qbo").find("a_b.pdf"), std::string::npos);

  // A name that is not UTF-8 is shown as "statement.pdf" and its path with replacement characters.
  const WatchFileEntry& odd = manifest.entries[5];
  EXPECT_EQ(odd.file_name, "statement.pdf");
  EXPECT_EQ(odd.source_path, (inbox / "\xEF\xBF\xBD\xEF\xBF\xBD.pdf").string());
  EXPECT_EQ(odd.exported_files, std::vector<std::string>{(output / "statement.qbo").string()});
}

TEST(WatchFolderRun, ExportNamesThatWouldMeetGetANumberInFileOrder) {
  // Each case lists files, formats and the names expected for each file's exports.
  struct Case {
    std::vector<std::string> files;  // in the run's order (byte order of the names)
    std::vector<std::string> formats;
    std::vector<std::vector<std::string>> exported;  // per file, relative to the output directory
    // When false, both sources show the same display name, so the content check below could not
    // tell their exports apart.
    bool names_in_content;  // the statements' own names tell their exports apart
  };
  // A number is added to the base name, so every format of one statement carries the same number.
  // For example, a_xero.pdf would write a_xero.csv, which a.pdf already took, so both of its
  // exports take -2.
  const std::vector<Case> cases = {
      {{"a b.pdf", "a_b.pdf"}, {"qbo", "xlsx"}, {{"a_b.qbo", "a_b_audit.xlsx"}, {"a_b-2.qbo", "a_b-2_audit.xlsx"}},
       true},
      {{"Jan.PDF", "Jan.pdf"}, {"qbo"}, {{"Jan.qbo"}, {"Jan-2.qbo"}}, true},
      {{"\xC3\xA9tat.pdf", "\xC3\xBCtat.pdf"}, {"qbo"}, {{"_tat.qbo"}, {"_tat-2.qbo"}}, true},
      {{"\xFE.pdf", "\xFF.pdf"}, {"qbo"}, {{"statement.qbo"}, {"statement-2.qbo"}}, false},
      // Names differing only in case are one file on a case-insensitive file system.
      {{"Jan.pdf", "jan.pdf"}, {"qbo"}, {{"Jan.qbo"}, {"jan-2.qbo"}}, true},
      // A numbered name already taken by a file of the run is passed over.
      {{"a b.pdf", "a_b-2.pdf", "a_b.pdf"}, {"qbo"}, {{"a_b.qbo"}, {"a_b-2.qbo"}, {"a_b-3.qbo"}}, true},
      // Names meet across formats too: "a" + "_xero.csv" is "a_xero" + ".csv".
      {{"a.pdf", "a_xero.pdf"}, {"csv", "xero"}, {{"a.csv", "a_xero.csv"}, {"a_xero-2.csv", "a_xero-2_xero.csv"}},
       true},
      // With nothing written, nothing is renamed.
      {{"a b.pdf", "a_b.pdf"}, {"pdf"}, {{}, {}}, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const fs::path inbox = dir / "inbox";
    const fs::path output = dir / "out";
    fs::create_directories(inbox);
    for (const std::string& name : c.files) write_bytes(inbox / name, name);
    const Result<WatchFolderRunReport> report =
        process_watch_folder_once(config_for(inbox, output, c.formats), kClock, stand_in_steps());
    ASSERT_TRUE(report.ok()) << report.error();
    ASSERT_EQ(report->manifest.entries.size(), c.files.size()) << c.files[0];
    for (size_t i = 0; i < c.files.size(); ++i) {
      const WatchFileEntry& entry = report->manifest.entries[i];
      // The source path is compared in the form path_text gives it. For non-UTF-8 names this is
      // the same form the manifest uses.
      EXPECT_EQ(entry.source_path, path_text(inbox / c.files[i])) << c.files[i];
      std::vector<std::string> expected;
      for (const std::string& name : c.exported[i]) expected.push_back((output / name).string());
      EXPECT_EQ(entry.exported_files, expected) << c.files[i];
      // The first export must mention its own statement's name, so names were not assigned across
      // files.
      if (c.names_in_content && !expected.empty()) {
        EXPECT_NE(read_bytes(expected.front()).find(entry.file_name), std::string::npos) << expected.front();
      }
    }
  }
}

// The digest and the figures must both come from the single read made before extraction starts.
TEST(WatchFolderRun, TheDigestAndTheFiguresComeFromOneRead) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  const std::string chase = read_bytes(sample_pdf(kChase));
  const std::string tampered = read_bytes(sample_pdf(kTampered));
  write_bytes(inbox / "statement.pdf", chase);
  // The file is replaced by another statement after the run has read it, before its text is taken.
  BatchSteps steps = default_batch_steps();
  const auto extract = steps.extract;
  // The file on disk is overwritten with the tampered statement before extraction is handed the
  // bytes already in memory. The entry therefore still reconciles, with 44 transactions, and
  // carries the first statement's digest.
  steps.extract = [&, extract](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>& tesseract) {
    write_bytes(pdf.path, tampered);
    return extract(pdf, tesseract);
  };
  const Result<WatchFolderRunReport> report =
      process_watch_folder_once(config_for(inbox, dir / "out", {"qbo"}), kClock, steps);
  ASSERT_TRUE(report.ok()) << report.error();
  ASSERT_EQ(report->manifest.entries.size(), 1u);
  const WatchFileEntry& entry = report->manifest.entries[0];
  EXPECT_EQ(entry.source_sha256, openssl_sha256_hex(chase));
  EXPECT_EQ(entry.status, EntryStatus::reconciled) << entry.message;
  EXPECT_EQ(entry.transaction_count, 44u);
}

TEST(WatchFolderRun, WhatIsNoLongerARegularFileBecomesAnErrorEntryAtOnce) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) write_bytes(inbox / name, name);
  // After the scan, while the first PDF is read, a FIFO and a link to a device take the places of the others.
  BatchSteps steps = stand_in_steps();
  const auto extract = steps.extract;
  // While a.pdf is being extracted, the other two files, already found by the scan, become a FIFO
  // and a link to a device. The run then meets them only when it opens them.
  steps.extract = [&, extract](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>& tesseract) {
    if (fs::path(pdf.path).filename() == "a.pdf") {
      fs::remove(inbox / "b.pdf");
      EXPECT_EQ(::mkfifo((inbox / "b.pdf").c_str(), 0600), 0);
      fs::remove(inbox / "c.pdf");
      fs::create_symlink("/dev/zero", inbox / "c.pdf");
    }
    return extract(pdf, tesseract);
  };
  auto run = std::async(std::launch::async, [&] {
    return process_watch_folder_once(config_for(inbox, dir / "out", {"qbo"}), kClock, steps);
  });
  // If opening the FIFO blocks, the test records the failure instead of hanging.
  if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "the run waits on the FIFO";
    // Opening the FIFO's write end releases a reader that is blocked opening it for reading, so
    // the run can finish and the test can report.
    const int writer = ::open((inbox / "b.pdf").c_str(), O_WRONLY);  // lets the waiting reader go
    if (writer >= 0) ::close(writer);
  }
  const Result<WatchFolderRunReport> report = run.get();
  ASSERT_TRUE(report.ok()) << report.error();
  ASSERT_EQ(report->manifest.entries.size(), 3u);
  EXPECT_EQ(report->manifest.entries[0].status, EntryStatus::reconciled);
  for (size_t i = 1; i < 3; ++i) {
    const WatchFileEntry& entry = report->manifest.entries[i];
    EXPECT_EQ(entry.status, EntryStatus::error) << entry.file_name;
    // Nothing was read from these two, so there is nothing to hash and the digest stays empty.
    EXPECT_EQ(entry.source_sha256, "") << entry.file_name;
    EXPECT_EQ(entry.message, "Extraction failed: Failed to load PDF '" + entry.source_path + "': not a regular file");
  }
  EXPECT_EQ(report->manifest.error_count, 2u);
}

// An inbox with no PDFs still gets a manifest. The output folder three levels down is created for
// it.
TEST(WatchFolderRun, EmptyInboxStillWritesAManifest) {
  ScratchDir dir;
  fs::create_directories(dir / "inbox");
  write_bytes(dir / "inbox" / "readme.txt", "no statements here");
  const Result<WatchFolderRunReport> report =
      process_watch_folder_once(config_for(dir / "inbox", dir / "a" / "b" / "c", {}), kClock, stand_in_steps());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->manifest.total_files, 0u);
  EXPECT_TRUE(report->manifest.entries.empty());
  EXPECT_EQ(names_in(dir / "a" / "b" / "c"), std::vector<std::string>{"reconciliation-manifest.json"});
}

// Three threads start runs over one inbox at the same time. The extract step counts how many runs
// are inside it at once, and a maximum of 1 shows the runs are serialised.
TEST(WatchFolderRun, RunsNeverOverlap) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) write_bytes(inbox / name, name);
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  BatchSteps steps = stand_in_steps();
  const auto extract = steps.extract;
  steps.extract = [&, extract](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>& tesseract) {
    const int now_inside = ++inside;
    // A compare-and-swap loop raises the maximum. A failed exchange reloads seen, and the loop
    // ends once the recorded maximum is at least this thread's count.
    int seen = most_inside.load();
    while (now_inside > seen && !most_inside.compare_exchange_weak(seen, now_inside)) {
    }
    // The pause widens the window in which overlapping runs would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    --inside;
    return extract(pdf, tesseract);
  };
  const WatchFolderConfig config = config_for(inbox, dir / "out", {"qbo"});
  std::vector<std::thread> runs;
  std::atomic<int> succeeded{0};
  for (int i = 0; i < 3; ++i) {
    runs.emplace_back([&] {
      if (process_watch_folder_once(config, kClock, steps).ok()) ++succeeded;
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(succeeded.load(), 3);
  EXPECT_EQ(most_inside.load(), 1);
}

TEST(WatchFolderRun, ThrowingStepBecomesTheRunsError) {
  ScratchDir dir;
  fs::create_directories(dir / "inbox");
  write_bytes(dir / "inbox" / "a.pdf", "a");
  BatchSteps steps = stand_in_steps();
  // An ordinary exception from a step fails the whole run. This differs from running out of memory
  // on one file, which becomes that file's error entry.
  steps.parse = [](const pdf_ocr::StatementText&, std::string_view) -> types::StatementResult {
    throw std::runtime_error("engine fault");
  };
  const Result<WatchFolderRunReport> report =
      process_watch_folder_once(config_for(dir / "inbox", dir / "out", {}), kClock, steps);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error(), "Watch folder run failed: engine fault");
  // A failed run writes no manifest at all.
  EXPECT_FALSE(fs::exists(dir / "out" / "reconciliation-manifest.json"));
}

// replace_file_contents swaps in the new bytes and leaves the target untouched on failure.
TEST(WatchFolderFiles, ReplacingKeepsTheOldFileOnFailure) {
  ScratchDir dir;
  write_bytes(dir / "target", "old");
  ASSERT_TRUE(replace_file_contents(dir / "target", "new contents").ok());
  EXPECT_EQ(read_bytes(dir / "target"), "new contents");
  const Status missing_directory = replace_file_contents(dir / "absent" / "target", "x");
  ASSERT_FALSE(missing_directory.ok());
  // The failure text is the system's bare message, with no path. The listing below shows that no
  // temporary file was left beside the target.
  EXPECT_EQ(missing_directory.error(), "No such file or directory");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"target"});
}

}  // namespace
}  // namespace quorvel::watch_folder
