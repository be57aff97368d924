// native_save_export through dispatch: formats, paths, the receipt against the file on disk, and the sample
// statements end to end (file route, OCR of sent bytes) with the saved files checked by outside readers.
#include "commands/save_command.h"

#include <unistd.h>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_fixture.h"
#include "export/dispatch.h"
#include "routes/pdf_ocr.h"
#include "pipeline/engine.h"
#include "statement/types_json.h"
#include "support/base64.h"
#include "support/process.h"
#include "watch_fixture.h"

namespace quorvel::commands {
namespace {

namespace fs = std::filesystem;
using commands_test::chase_statement_json;
using commands_test::error;
using commands_test::ok;
using commands_test::quoted;
using watch_test::names_in;
using watch_test::openssl_sha256_hex;
using watch_test::read_bytes;
using watch_test::sample_pdf;
using watch_test::ScratchDir;
using watch_test::write_bytes;

// Rows the chase sample exports; the receipts expect it as both exportedCount and totalCount.
constexpr uint64_t kChaseRows = 44;

// The receipt the file on disk calls for, written out by hand.
std::string receipt_for(const std::string& format, const std::string& output_path, const std::string& filename,
                        const fs::path& written, uint64_t rows) {
  // byteSize and sha256 come from the bytes on disk, so a receipt matches only if it describes the
  // file actually written. The members are joined in a fixed order because answers are compared as
  // whole strings.
  const std::string bytes = read_bytes(written);
  return "{\"format\":" + quoted(format) + ",\"outputPath\":" + quoted(output_path) + ",\"filename\":" +
         quoted(filename) + ",\"byteSize\":" + std::to_string(bytes.size()) + ",\"sha256\":\"" +
         openssl_sha256_hex(bytes) + "\",\"exportedCount\":" + std::to_string(rows) +
         ",\"totalCount\":" + std::to_string(rows) + "}";
}

class SaveCommandTest : public commands_test::CommandTableTest {
 protected:
  SaveCommandTest() : CommandTableTest(pdf_ocr::default_span_routes()) {}
  Answer save(const std::string& statement_json, const std::string& format, const std::string& output_path) {
    return call("native_save_export", "{\"statementJson\":" + quoted(statement_json) + ",\"format\":" + quoted(format) +
                                          ",\"outputPath\":" + quoted(output_path) + "}");
  }
  ScratchDir dir_;
};

TEST_F(SaveCommandTest, FormatsAreTrimmedLoweredAndReportedAsMatched) {
  const Result<types::StatementResult> statement = types_json::parse_statement_result(chase_statement_json());
  ASSERT_TRUE(statement.ok());
  struct Case {
    std::string format;
    std::string reported;
    exporter::ExportFormat writer;
    std::string filename;
  };
  // Formats are trimmed of Unicode spaces (the UTF-8 no-break space and tab included) and
  // lowercased, and the receipt reports that name and not the writer's: "Xero" is reported as
  // "xero" while the xero_csv writer is used. The suggested filename follows the writer.
  const Case cases[] = {
      {" XLSX ", "xlsx", exporter::ExportFormat::xlsx, "chase-business-3p-audit.xlsx"},
      {"Xero", "xero", exporter::ExportFormat::xero_csv, "chase-business-3p-xero.csv"},
      {"XERO_CSV", "xero_csv", exporter::ExportFormat::xero_csv, "chase-business-3p-xero.csv"},
      {"\xC2\xA0" "Standard_CSV\t", "standard_csv", exporter::ExportFormat::standard_csv, "chase-business-3p.csv"},
      {"csv", "csv", exporter::ExportFormat::standard_csv, "chase-business-3p.csv"},
      {"QBO", "qbo", exporter::ExportFormat::qbo, "chase-business-3p.qbo"},
      {"iif\n", "iif", exporter::ExportFormat::iif, "chase-business-3p.iif"},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each case gets its own file, so the final count of files equals the count of cases.
    const fs::path path = dir_ / ("out-" + std::to_string(index++) + ".bin");
    const Answer answer = save(chase_statement_json(), c.format, path.string());
    EXPECT_EQ(answer, ok(receipt_for(c.reported, path.string(), c.filename, path, kChaseRows))) << c.format;
    // The saved bytes must equal those from calling the exporter directly on the same parsed
    // statement.
    const Result<exporter::ExportedFile> expected = exporter::export_statement(*statement, c.writer);
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(read_bytes(path), expected->bytes) << c.format;
  }
  EXPECT_EQ(names_in(dir_.path()).size(), std::size(cases));
}

TEST_F(SaveCommandTest, StatementFirstThenFormatThenPath) {
  const std::string blocked = (dir_ / "absent" / "x.pdf").string();
  // The parent folder "absent" does not exist, but the format is rejected first, so no folder is
  // made.
  EXPECT_EQ(save(chase_statement_json(), "pdf", blocked), error("Unsupported export format 'pdf'"));
  // An empty path with a bad format still reports the format, so the path is checked after it; the
  // quoted format is the trimmed, lowercased one.
  EXPECT_EQ(save(chase_statement_json(), " PDF\t", ""), error("Unsupported export format 'pdf'"));
  // Only whitespace is trimmed: the comma stays in the reported format.
  EXPECT_EQ(save(chase_statement_json(), "xlsx ,", blocked), error("Unsupported export format 'xlsx ,'"));
  // Broken statement JSON is reported even alongside a bad format, so the statement is checked
  // first.
  EXPECT_EQ(save("{\"metadata\":", "pdf", blocked),
            error("Invalid StatementResult JSON: EOF while parsing a value at line 1 column 13"));
  EXPECT_EQ(save("not json", "qbo", blocked),
            error("Invalid StatementResult JSON: expected ident at line 1 column 2"));
  // The 52 characters cover the fixed start of the message; its position suffix is left out.
  EXPECT_EQ(save(chase_statement_json() + "x", "qbo", blocked).text.substr(0, 52),
            "Invalid StatementResult JSON: trailing characters at");
  // None of the refused saves wrote or made anything.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(SaveCommandTest, PathsAreTrimmedFoldersMadeAndFilesReplacedWhole) {
  write_bytes(dir_ / "plain", "a file");
  fs::create_directory(dir_ / "folder");
  const std::string folder = (dir_ / "folder").string();
  // The path is trimmed before use, so "  " becomes empty and is reported as ''.
  EXPECT_EQ(save(chase_statement_json(), "csv", "  "), error("Failed to save export to '': No such file or directory"));
  EXPECT_EQ(save(chase_statement_json(), "csv", folder + " "), error("Failed to save export to '" + folder + "': Is a directory"));
  // A parent that is a regular file fails while folders are being made, both directly and one
  // level deeper.
  EXPECT_EQ(save(chase_statement_json(), "csv", (dir_ / "plain" / "x.csv").string()),
            error("Failed to create parent directory: Not a directory"));
  EXPECT_EQ(save(chase_statement_json(), "csv", (dir_ / "plain" / "sub" / "x.csv").string()),
            error("Failed to create parent directory: Not a directory"));
  // The refusals above left nothing new in the scratch folder.
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"folder", "plain"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));

  const fs::path nested = dir_ / "2024" / "03" / "chase.qbo";
  // Surrounding whitespace is trimmed, the missing 2024/03 folders are made, and the receipt
  // reports the trimmed path.
  const Answer nested_receipt = save(chase_statement_json(), "qbo", " " + nested.string() + "\n");
  EXPECT_EQ(nested_receipt, ok(receipt_for("qbo", nested.string(), "chase-business-3p.qbo", nested, kChaseRows)));

  // Saving twice replaces the file, and the second receipt describes the second file.
  const fs::path twice = dir_ / "twice.out";
  ASSERT_EQ(save(chase_statement_json(), "csv", twice.string()).kind, Answer::Kind::success);
  const Answer second = save(chase_statement_json(), "xlsx", twice.string());
  EXPECT_EQ(second, ok(receipt_for("xlsx", twice.string(), "chase-business-3p-audit.xlsx", twice, kChaseRows)));
  // "PK" is the ZIP signature of an xlsx file, so the csv saved first was replaced in full.
  EXPECT_EQ(read_bytes(twice).substr(0, 2), "PK");
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"2024", "folder", "plain", "twice.out"}));

  // A bare name goes into the current directory and makes no folder.
  const fs::path previous = fs::current_path();
  // The working directory is restored before any assertion, so a failure cannot leave later tests
  // in the scratch folder.
  fs::current_path(dir_ / "folder");
  const Answer bare = save(chase_statement_json(), "iif", "bare.iif");
  fs::current_path(previous);
  // The receipt keeps the relative path as it was sent.
  EXPECT_EQ(bare, ok(receipt_for("iif", "bare.iif", "chase-business-3p.iif", dir_ / "folder" / "bare.iif", kChaseRows)));
  EXPECT_EQ(names_in(dir_ / "folder"), std::vector<std::string>{"bare.iif"});
}

// What stands at the path must be a file the save may replace: a FIFO or a device node (also behind a link) is
// refused and stays as it is, and a path that names a folder is refused before any folder is made for it.
TEST_F(SaveCommandTest, OnlyARegularFileIsReplacedAndAFolderPathCreatesNothing) {
  const fs::path fifo = dir_ / "pipe.qbo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A link to /dev/null checks that the type is judged after following the link.
  fs::create_symlink("/dev/null", dir_ / "null.qbo");
  struct Case {
    std::string path;
    std::string why;
  };
  // A trailing slash, "." and ".." all name folders; the "new" folder they sit under must not be
  // made.
  const Case cases[] = {
      {fifo.string(), "not a regular file"},
      {(dir_ / "null.qbo").string(), "not a regular file"},
      {(dir_ / "new" / "dir.qbo/").string(), "Is a directory"},
      {(dir_ / "new" / "sub" / ".").string(), "Is a directory"},
      {(dir_ / "new" / "..").string(), "Is a directory"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save(chase_statement_json(), "qbo", c.path), error("Failed to save export to '" + c.path + "': " + c.why));
  }
  // The FIFO, the device and the link are left as they were.
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
  EXPECT_TRUE(fs::is_symlink(dir_ / "null.qbo"));
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"null.qbo", "pipe.qbo"}));
}

TEST(CreateDirectoryTree, MakesEveryMissingAncestorAndAcceptsExistingOnes) {
  ScratchDir dir;
  // Every missing level of a/b/c is made in one call; existing folders, "..", "/" and an empty
  // path all succeed.
  ASSERT_TRUE(create_directory_tree(dir / "a/b/c").ok());
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(create_directory_tree(dir / "a/b").ok());
  EXPECT_TRUE(create_directory_tree(dir / "a/b/c/..").ok());
  EXPECT_TRUE(create_directory_tree("/").ok());
  EXPECT_TRUE(create_directory_tree("").ok());
  // The explicit length of 10 keeps the NUL inside the string; without it the path would end at
  // "made".
  const Status cut = create_directory_tree(dir / std::string("made\0/not", 10));
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), "the path holds a NUL character (U+0000)");
  // The NUL is caught before anything is made, so not even the part before it exists.
  EXPECT_FALSE(fs::exists(dir / "made"));
}

// Outside readers agree with every saved file and with its receipt.
void check_with_outside_readers(const fs::path& file, const std::string& format, const std::string& receipt) {
  const std::string bytes = read_bytes(file);
  const Result<process::ProcessOutput> sum = process::run_process("sha256sum", {file.string()});
  ASSERT_TRUE(sum.ok() && process::succeeded(*sum)) << file;
  // sha256sum prints 64 hex digits before the file name.
  const std::string digest = sum->stdout_bytes.substr(0, 64);
  EXPECT_NE(receipt.find("\"sha256\":\"" + digest + "\""), std::string::npos) << receipt;
  EXPECT_NE(receipt.find("\"byteSize\":" + std::to_string(fs::file_size(file)) + ","), std::string::npos) << receipt;
  std::vector<std::vector<std::string>> checks;
  // xlsx must pass ZIP integrity, open in openpyxl with the two named sheets, and hold at least
  // kChaseRows rows after its header row; qbo must be well-formed XML; csv and xero must read as
  // 45 rows, one more than kChaseRows. iif gets only the digest and size checks.
  if (format == "xlsx") {
    checks = {{"unzip", "-tq", file.string()},
              {"/usr/bin/python3", "-c",
               "import sys, openpyxl\n"
               "book = openpyxl.load_workbook(sys.argv[1])\n"
               "assert book.sheetnames == ['Transactions', 'Reconciliation'], book.sheetnames\n"
               "rows = [r for r in book['Transactions'].iter_rows(min_row=2, values_only=True) if r[0] is not None]\n"
               "assert len(rows) >= 44, len(rows)\n",
               file.string()}};
  } else if (format == "qbo") {
    checks = {{"xmllint", "--noout", file.string()}};
  } else if (format == "csv" || format == "xero") {
    checks = {{"/usr/bin/python3", "-c",
               "import sys, csv\n"
               "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
               "assert len(rows) == 45, len(rows)\n",
               file.string()}};
  }
  for (const std::vector<std::string>& check : checks) {
    // The first element is the program and the rest are its arguments.
    const Result<process::ProcessOutput> run =
        process::run_process(check[0], std::vector<std::string>(check.begin() + 1, check.end()));
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_TRUE(process::succeeded(*run)) << check[0] << " on " << file << ":\n" << run->stdout_bytes << run->stderr_bytes;
  }
}

TEST_F(SaveCommandTest, ChaseSampleFromItsFileEqualsItsSpansAndSavesReadableFiles) {
  const std::string pdf = sample_pdf("chase-business-3p.pdf").string();
  const Answer by_file = call("native_parse_and_reconcile", "{\"filePath\":" + quoted(pdf) + ",\"fileName\":\"chase-business-3p.pdf\"}");
  ASSERT_EQ(by_file.kind, Answer::Kind::success) << by_file.text;
  const Result<pdf_ocr::PdfSpanExtraction> spans = pdf_ocr::extract_spans_auto(pdf, false, std::nullopt);
  ASSERT_TRUE(spans.ok());
  const Answer by_spans =
      call("native_parse_and_reconcile",
           "{\"spans\":" + types_json::page_span_list_json(spans->spans) + ",\"fileName\":\"chase-business-3p.pdf\"}");
  ASSERT_EQ(by_spans.kind, Answer::Kind::success) << by_spans.text;
  // Reading by path and sending spans must give the same statement as the fixture's; only the
  // engine name differs (pdf_vector against native_engine), and the span counts match.
  const std::string statement_prefix = "{\"statement\":" + chase_statement_json() + ",\"extractionEngine\":";
  EXPECT_EQ(by_file.text.substr(0, statement_prefix.size()), statement_prefix);
  EXPECT_EQ(by_spans.text.substr(0, statement_prefix.size()), statement_prefix);
  const std::string count = ",\"spanCount\":" + std::to_string(spans->spans.size()) + ",";
  EXPECT_NE(by_file.text.find("\"pdf_vector\",\"usedOcr\":false" + count), std::string::npos);
  EXPECT_NE(by_spans.text.find("\"native_engine\",\"usedOcr\":false" + count), std::string::npos);

  // "xero" is saved as well, and goes through the same readers as csv.
  for (const std::string format : {"xlsx", "qbo", "iif", "csv", "xero"}) {
    const fs::path file = dir_ / ("chase." + format);
    const Answer receipt = save(chase_statement_json(), format, file.string());
    ASSERT_EQ(receipt.kind, Answer::Kind::success) << receipt.text;
    check_with_outside_readers(file, format, receipt.text);
  }
}

TEST_F(SaveCommandTest, OcrOfTheScannedSampleSentAsBytesReconciles) {
  ScratchDir temp;
  // TMPDIR points at an empty scratch folder, so the check that it is still empty after OCR shows
  // the temporary copy of the sent bytes was removed.
  commands_test::ScopedEnvironment tmpdir("TMPDIR", temp.path().string());
  const std::string bytes = read_bytes(sample_pdf("scanned-chase-image.pdf"));
  const Answer ocr = call("native_ocr_pdf_spans", "{\"pdfPath\":null,\"pdfBytesBase64\":\"" + base64::encode(bytes) +
                                                      "\",\"tesseractPath\":null}");
  ASSERT_EQ(ocr.kind, Answer::Kind::success) << ocr.text;
  EXPECT_TRUE(fs::is_empty(temp.path()));
  // read_raw_members gives each key with the offsets of its raw value, so the spans array can be
  // cut out exactly as the answer wrote it.
  json::Reader reader(ocr.text);
  std::vector<json::RawMember> members = *json::read_raw_members(reader, "a map");
  ASSERT_EQ(members.size(), 5u);
  EXPECT_EQ(members[0].key, "spans");
  const std::string spans = ocr.text.substr(members[0].value_begin, members[0].value_end - members[0].value_begin);
  // Everything after the spans is fixed: one page, the tesseract_api engine, OCR used, no vector
  // spans.
  EXPECT_EQ(ocr.text.substr(members[0].value_end), ",\"pageCount\":1,\"engine\":\"tesseract_api\",\"usedOcr\":true,\"vectorSpanCount\":0}");

  const Answer parsed = call("native_parse_and_reconcile", "{\"spans\":" + spans + ",\"fileName\":\"scanned-chase-image.pdf\"}");
  ASSERT_EQ(parsed.kind, Answer::Kind::success);
  const Result<std::vector<types::PageSpan>> span_list = types_json::parse_page_span_list(spans);
  ASSERT_TRUE(span_list.ok());
  // The spans are parsed again here, so the statement can be checked for reconciliation and at
  // least 8 transactions.
  const types::StatementResult statement = engine::parse_statement_native(*span_list, "scanned-chase-image.pdf");
  EXPECT_TRUE(statement.reconciliation.reconciled);
  EXPECT_EQ(statement.reconciliation.discrepancy_cents, 0);
  EXPECT_GE(statement.transactions.size(), 8u);
  // 13 is the length of {"statement":, so the answer must start with exactly this statement's
  // JSON.
  EXPECT_EQ(parsed.text.substr(0, 13 + types_json::statement_result_json(statement).size()),
            "{\"statement\":" + types_json::statement_result_json(statement));
}

// A PDF that has a text layer, when sent by path to the OCR command, is still recognised and
// reports no vector spans.
TEST_F(SaveCommandTest, ATextLayerPdfByPathIsStillReadByOcr) {
  const Answer ocr = call("native_ocr_pdf_spans", "{\"pdfPath\":" + quoted(sample_pdf("month-01.pdf").string()) + "}");
  ASSERT_EQ(ocr.kind, Answer::Kind::success) << ocr.text;
  EXPECT_NE(ocr.text.find("\"usedOcr\":true,\"vectorSpanCount\":0}"), std::string::npos) << ocr.text;
  EXPECT_NE(ocr.text.find("\"text\":"), std::string::npos);
}

}  // namespace
}  // namespace quorvel::commands
