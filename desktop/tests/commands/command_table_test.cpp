// The command table through dispatch: names, argument reading, the parse and OCR routes, dialogs, runtime
// information and the watch commands, over stand-in routes and recorded dialogs.
#include "commands/command_table.h"

#include <sys/stat.h>
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "commands/dialog_commands.h"
#include "commands_fixture.h"
#include "pipeline/engine.h"
#include "statement/types_json.h"
#include "support/base64.h"
#include "watch_fixture.h"

namespace quorvel::commands {
namespace {

namespace fs = std::filesystem;
using commands_test::CommandTableTest;
using commands_test::error;
using commands_test::kNotHandled;
using commands_test::ok;
using commands_test::quoted;
using commands_test::route_log;
using commands_test::without_duration;
using watch_test::names_in;
using watch_test::read_bytes;
using watch_test::ScratchDir;
using watch_test::write_bytes;

// One span as JSON text; its fields equal PageSpan{1, 72.5, 100.25, 30, 9, "Deposit"}, so the
// tests can compute an expected answer from the struct while the command reads the text.
constexpr const char* kSpan = R"({"page":1,"x":72.5,"y":100.25,"width":30,"height":9,"text":"Deposit"})";
// The parse command answers this when it has neither a non-empty span list to use nor a path to
// load; rows of several different shapes share it.
constexpr const char* kNeedsInput = "native_parse_and_reconcile requires either non-empty spans or a local filePath";
// The OCR command answers this when both inputs are absent, null or blank.
constexpr const char* kOcrNeedsInput = "native_ocr_pdf_spans requires either pdfPath or pdfBytesBase64";

// Builds the expected success answer by running the engine itself over the spans. The rows
// therefore check the command's routing and wrapping, not a hand-written statement.
std::string spans_answer(const std::vector<types::PageSpan>& spans, const std::string& file_name,
                         const std::string& engine, bool used_ocr) {
  // Rows compare whole strings, so key order and spelling must match the command byte for byte.
  // spanCount counts duplicates, and durationMs is "_" to match the text that without_duration
  // leaves.
  return "{\"statement\":" + types_json::statement_result_json(engine::parse_statement_native(spans, file_name)) +
         ",\"extractionEngine\":\"" + engine + "\",\"usedOcr\":" + (used_ocr ? "true" : "false") +
         ",\"spanCount\":" + std::to_string(spans.size()) + ",\"durationMs\":_}";
}

// `expected` is an error text, or "=" and the success answer with its duration taken out.
void expect_parse_answer(const Answer& answer, const std::string& expected, const std::string& args) {
  // A leading "=" marks a success row; any other text is the exact error message expected.
  if (!expected.starts_with("=")) {
    EXPECT_EQ(answer, error(expected)) << args;
    return;
  }
  // The ASSERT stops the row on a wrong kind before the text is compared, and prints the text that
  // came back.
  ASSERT_EQ(answer.kind, Answer::Kind::success) << args << "\n" << answer.text;
  // substr(1) drops the "=" marker. The duration is removed only from the actual answer, because
  // the expected one already holds "_".
  EXPECT_EQ(without_duration(answer.text), expected.substr(1)) << args;
}

// Only the exact lower-case name is a command. A capital letter, one space on either side, the
// empty name and a prefix all fall through as not handled.
TEST_F(CommandTableTest, NamesMatchWholeAndCaseSensitively) {
  for (const char* name : {"Pick_pdf_file", "pick_pdf_file ", " pick_pdf_file", "PICK_PDF_FILE", "", "pick"}) {
    EXPECT_EQ(call(name), kNotHandled) << "'" << name << "'";
  }
  // None of the near names may open a dialog.
  EXPECT_TRUE(dialogs_.empty());
  // The unknown-command text repeats the name exactly as given, case included.
  EXPECT_EQ(unknown_command_text("Pick_pdf_file"), "Unknown command: Pick_pdf_file");
}

// Each row: the arguments of native_parse_and_reconcile and the answer; no row may reach a span route.
TEST_F(CommandTableTest, ParseArgumentsAreReadInOrderAndTheFirstFaultAnswers) {
  const std::string span = kSpan;
  // The span that kSpan describes, used to compute the success rows.
  const std::vector<types::PageSpan> one = {types::PageSpan{1, 72.5, 100.25, 30, 9, "Deposit"}};
  struct Case {
    std::string args;
    std::string answer;
  };
  // The first two rows show the reading order: both lack fileName, yet the bad spans in row two is
  // the one named, so spans is read first. A null counts as absent for spans, forceOcr and
  // filePath, but a null fileName is a type error. Unknown keys and extra span fields are ignored.
  // A top-level array or cut-off JSON is charged to spans, the first argument. Columns count
  // characters of the whole args string, for example 117 in the forceOcr row.
  const Case cases[] = {
      {"{\"spans\":[" + span + "]}", "Missing argument `fileName` of command native_parse_and_reconcile"},
      {R"({"spans":"x"})",
       "Invalid argument `spans` of command native_parse_and_reconcile: invalid type: string \"x\", expected a "
       "sequence at line 1 column 12"},
      {R"({"fileName":"a.pdf","spans":[{"page":1,"x":1,"y":2,"width":3,"height":4}]})",
       "Invalid argument `spans` of command native_parse_and_reconcile: missing field `text` at line 1 column 72"},
      {"{\"spans\":[" + span + "],\"fileName\":\"a.pdf\",\"forceOcr\":\"true\"}",
       "Invalid argument `forceOcr` of command native_parse_and_reconcile: invalid type: string \"true\", expected a "
       "boolean at line 1 column 117"},
      {"{\"spans\":[" + span + "],\"fileName\":\"a.pdf\",\"forceOcr\":null}",
       "=" + spans_answer(one, "a.pdf", "native_engine", false)},
      {R"({"spans":[{"page":1,"x":72.5,"y":100.25,"width":30,"height":9,"text":"Deposit","font":"Helvetica"}],"fileName":"a.pdf"})",
       "=" + spans_answer(one, "a.pdf", "native_engine", false)},
      {"{\"spans\":[" + span + "],\"fileName\":\"a.pdf\",\"pageHint\":7,\"filePath\":null}",
       "=" + spans_answer(one, "a.pdf", "native_engine", false)},
      {R"({"fileName":"a.pdf","fileName":"b.pdf"})",
       "Invalid argument `fileName` of command native_parse_and_reconcile: duplicate field `fileName` at line 1 "
       "column 30"},
      {R"({"fileName":null})",
       "Invalid argument `fileName` of command native_parse_and_reconcile: invalid type: null, expected a string at "
       "line 1 column 16"},
      {R"({"spans":null,"fileName":"a.pdf","forceOcr":1})",
       "Invalid argument `forceOcr` of command native_parse_and_reconcile: invalid type: integer `1`, expected a "
       "boolean at line 1 column 45"},
      {R"([{"fileName":"a.pdf"}])",
       "Invalid argument `spans` of command native_parse_and_reconcile: invalid type: sequence, expected a map at "
       "line 1 column 1"},
      {R"({"fileName":"a.pdf")",
       "Invalid argument `spans` of command native_parse_and_reconcile: EOF while parsing an object at line 1 "
       "column 20"},
  };
  // Each row is sent on its own, and its answer is compared through expect_parse_answer.
  for (const Case& c : cases) {
    expect_parse_answer(call("native_parse_and_reconcile", c.args), c.answer, c.args);
  }
  // Success rows here parse the given spans, and every error stops before routing, so no row calls
  // a route.
  EXPECT_TRUE(route_log.calls.empty());
}

// Commands without arguments ignore raw bytes and answer as a plain call would. Commands with
// arguments refuse raw bytes, even empty ones, and name the first argument they would read:
// defaultFilename, title or spans.
TEST_F(CommandTableTest, RawBytesRefuseTheFirstArgumentReadOnly) {
  EXPECT_EQ(call_raw("desktop_runtime_info", "%PDF-1.7"), call("desktop_runtime_info"));
  EXPECT_EQ(call_raw("get_watch_folder_status", "\x01\x02"), call("get_watch_folder_status"));
  EXPECT_EQ(call_raw("pick_save_path", "{\"defaultFilename\":\"a.csv\",\"extension\":\"csv\"}"),
            error("Invalid argument `defaultFilename` of command pick_save_path: the arguments are raw bytes, not a "
                  "JSON object"));
  EXPECT_EQ(call_raw("pick_directory", ""),
            error("Invalid argument `title` of command pick_directory: the arguments are raw bytes, not a JSON object"));
  EXPECT_EQ(call_raw("native_parse_and_reconcile", "x"),
            error("Invalid argument `spans` of command native_parse_and_reconcile: the arguments are raw bytes, not a "
                  "JSON object"));
  // The refusals come before any dialog opens.
  EXPECT_TRUE(dialogs_.empty());
  // They also come before any route runs.
  EXPECT_TRUE(route_log.calls.empty());
}

TEST_F(CommandTableTest, ParseRoutes) {
  ScratchDir dir;
  const fs::path pdf = dir / "statement.pdf";
  // The file is read back at the end to show that no row writes to it.
  write_bytes(pdf, "%PDF-1.4 stand-in");
  const std::string pdf_json = quoted(pdf.string());
  // Three identical spans show that duplicates are kept, not merged.
  const std::string three = std::string("[") + kSpan + "," + kSpan + "," + kSpan + "]";
  const std::vector<types::PageSpan> sent(3, types::PageSpan{1, 72.5, 100.25, 30, 9, "Deposit"});
  // What the content-stream route yields; the filePath-only row expects exactly these, labelled
  // pdf_vector.
  const std::vector<types::PageSpan> text_layer = {types::PageSpan{1, 72.5, 100.25, 30, 9, "Deposit"},
                                                   types::PageSpan{1, 400, 100.25, 40, 9, "1,234.56"}};
  // What the recogniser route yields; the forceOcr row expects these and ignores the three given
  // spans.
  const std::vector<types::PageSpan> recognised = {types::PageSpan{1, 72.25, 84.5, 40.1, 11, "Deposit"}};
  struct Case {
    std::string args;
    std::string answer;
    std::vector<std::string> calls;
  };
  // A non-empty span list without forceOcr wins and opens nothing. An empty or null list needs a
  // path, and forceOcr needs a path even when spans are given. A path alone goes to the content
  // stream; a path with forceOcr goes straight to the recogniser. Paths are not trimmed: " x.pdf"
  // is tried as given. A missing file goes to the content stream, then the pdf service, then the
  // content stream again before the load error.
  const Case cases[] = {
      // Spans win over a path; the same span three times counts three times; the file is not opened.
      {"{\"spans\":" + three + ",\"filePath\":" + pdf_json + ",\"fileName\":\"Renamed.pdf\"}",
       "=" + spans_answer(sent, "Renamed.pdf", "native_engine", false), {}},
      {R"({"spans":[],"fileName":"a.pdf"})", kNeedsInput, {}},
      {R"({"spans":null,"fileName":"a.pdf","filePath":null})", kNeedsInput, {}},
      {R"({"fileName":"a.pdf"})", kNeedsInput, {}},
      {"{\"spans\":" + three + ",\"fileName\":\"a.pdf\",\"forceOcr\":true}", kNeedsInput, {}},
      {"{\"filePath\":" + pdf_json + ",\"fileName\":\"a.pdf\"}",
       "=" + spans_answer(text_layer, "a.pdf", "pdf_vector", false), {"content stream " + pdf.string()}},
      {"{\"spans\":" + three + ",\"filePath\":" + pdf_json + ",\"fileName\":\"a.pdf\",\"forceOcr\":true}",
       "=" + spans_answer(recognised, "a.pdf", "tesseract_api", true), {"recogniser " + pdf.string()}},
      {R"({"filePath":" x.pdf","fileName":"x.pdf"})", "Failed to load PDF ' x.pdf': No such file or directory",
       {"content stream  x.pdf", "pdf service", "content stream  x.pdf"}},
      {R"({"filePath":"","fileName":"x.pdf"})", "Failed to load PDF '': No such file or directory",
       {"content stream ", "pdf service", "content stream "}},
  };
  for (const Case& c : cases) {
    // Cleared so that each row is checked against its own route calls only.
    route_log = {};
    expect_parse_answer(call("native_parse_and_reconcile", c.args), c.answer, c.args);
    EXPECT_EQ(route_log.calls, c.calls) << c.args;
  }
  // None of the routes changed the input file.
  EXPECT_EQ(read_bytes(pdf), "%PDF-1.4 stand-in");
}

// A path holding U+0000 would be read by the system only up to it, naming another file or folder: every path
// argument is refused before anything is opened, created or run, and the error names the argument.
TEST_F(CommandTableTest, PathsHoldingANulCharacterAreRefusedBeforeAnythingHappens) {
  ScratchDir dir;
  // The inbox and the PDF exist, so a path cut at its NUL would name something real; the last
  // checks show that neither was touched.
  fs::create_directories(dir / "inbox");
  write_bytes(dir / "chase.pdf", "%PDF-1.4 stand-in");
  // This is a JSON escape, so after parsing the argument holds a real NUL byte.
  const std::string nul = "\\u0000";  // the JSON escape
  const std::string pdf = quoted((dir / "chase.pdf").string());
  // The part before the NUL is the existing PDF's path. Refusing it shows the check comes before
  // any open.
  const std::string cut_pdf = "\"" + (dir / "chase.pdf").string() + nul + "junk\"";
  const std::string inbox = quoted((dir / "inbox").string());
  const std::string out = (dir / "out").string();
  const std::string statement = quoted(commands_test::chase_statement_json());
  const std::string why = ": a path cannot hold a NUL character (U+0000)";
  // Save paths with the NUL in the file name and in a folder name, a valid filePath with a bad
  // tesseractPath, and a pdfPath that is only a NUL beside valid bytes. The path is checked even
  // when the bytes could serve, and a lone NUL is not taken as blank.
  const std::pair<std::string, std::string> cases[] = {
      {"native_save_export", "{\"statementJson\":" + statement + ",\"format\":\"qbo\",\"outputPath\":\"" + out +
                                 "/nul.qbo" + nul + ".txt\"}"},
      {"native_save_export", "{\"statementJson\":" + statement + ",\"format\":\"qbo\",\"outputPath\":\"" + out +
                                 nul + "/x.qbo\"}"},
      {"native_parse_and_reconcile", "{\"filePath\":" + cut_pdf + ",\"fileName\":\"chase.pdf\"}"},
      {"native_parse_and_reconcile",
       "{\"filePath\":" + pdf + ",\"fileName\":\"chase.pdf\",\"tesseractPath\":\"/usr/bin/tesseract" + nul + "x\"}"},
      {"native_ocr_pdf_spans", "{\"pdfPath\":" + cut_pdf + "}"},
      {"native_ocr_pdf_spans", "{\"pdfPath\":\"" + nul + "\",\"pdfBytesBase64\":\"JVBERg==\"}"},
  };
  // Matched to cases by index: the argument each refusal must name.
  const std::string keys[] = {"outputPath", "outputPath", "filePath", "tesseractPath", "pdfPath", "pdfPath"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& [command, args] = cases[i];
    route_log = {};
    EXPECT_EQ(call(command, args), error("Invalid argument `" + keys[i] + "` of command " + command + why)) << args;
    // Refused before any route is called.
    EXPECT_TRUE(route_log.calls.empty()) << args;
  }
  // The watch folder's configured paths, for a start and for one run.
  const std::string configs[] = {
      "{\"inboxDir\":" + inbox + ",\"outputDir\":\"" + out + nul + "\"}",
      "{\"inboxDir\":" + inbox + ",\"outputDir\":\"" + out + "/a" + nul + "/b\"}",
      "{\"inboxDir\":\"" + (dir / "inbox").string() + nul + "/x\",\"outputDir\":" + quoted(out) + "}",
      "{\"inboxDir\":" + inbox + ",\"outputDir\":" + quoted(out) + ",\"tesseractPath\":\"tess" + nul + "\"}",
  };
  // Matched to configs by index. The refusal names `config`, then the field inside it.
  const std::string fields[] = {"outputDir", "outputDir", "inboxDir", "tesseractPath"};
  for (size_t i = 0; i < std::size(configs); ++i) {
    for (const char* command : {"start_watch_folder", "watch_folder_process_once"}) {
      EXPECT_EQ(call(command, "{\"config\":" + configs[i] + "}"),
                error(std::string("Invalid argument `config` of command ") + command + ": `" + fields[i] +
                      "` cannot hold a NUL character (U+0000)"))
          << configs[i];
    }
  }
  // No refused start left the watcher running.
  EXPECT_FALSE(call("get_watch_folder_status").text.find("\"running\":false") == std::string::npos);
  // No output folder or export was created, and nothing appeared beside the two entries made
  // above.
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"chase.pdf", "inbox"}));
  // The inbox is untouched as well.
  EXPECT_TRUE(fs::is_empty(dir / "inbox"));
}

// A FIFO, a device or a pipe given by path would hold a reader that opens it by name without end (or feed it
// without end): the parse and OCR commands answer the load error at once, before any route sees the path.
TEST_F(CommandTableTest, PdfPathsThatAreNotRegularFilesAreRefusedAtOnce) {
  ScratchDir dir;
  // A FIFO with no writer: opening it to read would wait forever, so the refusal must come from
  // checking the path, not from reading it.
  ASSERT_EQ(::mkfifo((dir / "statement.pdf").c_str(), 0600), 0);
  // A link to the FIFO is refused too, so the check looks at the file the link leads to.
  fs::create_symlink(dir / "statement.pdf", dir / "link.pdf");
  // /dev/zero and /dev/urandom never end, so reading either one whole would not stop.
  for (const std::string& path : {(dir / "statement.pdf").string(), (dir / "link.pdf").string(), std::string("/dev/zero"),
                                 std::string("/dev/urandom")}) {
    const std::string refusal = "Failed to load PDF '" + path + "': not a regular file";
    route_log = {};
    EXPECT_EQ(call("native_parse_and_reconcile", "{\"filePath\":" + quoted(path) + ",\"fileName\":\"a.pdf\"}"),
              error(refusal));
    // forceOcr takes the OCR branch, which refuses in the same way.
    EXPECT_EQ(call("native_parse_and_reconcile",
                   "{\"filePath\":" + quoted(path) + ",\"fileName\":\"a.pdf\",\"forceOcr\":true}"),
              error(refusal));
    EXPECT_EQ(call("native_ocr_pdf_spans", "{\"pdfPath\":" + quoted(path) + "}"), error(refusal));
    // Every refusal comes before any route sees the path.
    EXPECT_TRUE(route_log.calls.empty()) << path;
  }
}

// The bytes route's temporary file lives in TMPDIR only while the recogniser reads it.
class OcrCommandTest : public CommandTableTest {
 protected:
  // The scratch folder that TMPDIR points at for each test here; the tests check that it is left
  // empty.
  ScratchDir temp_;
  // Members are built in declaration order, so temp_ exists before tmpdir_ reads its path.
  commands_test::ScopedEnvironment tmpdir_{"TMPDIR", temp_.path().string()};
  // The name the bytes route tries first, built from the fixture clock's fixed nanosecond count.
  const std::string first_name_ = "quorvel-ocr-input-" + std::to_string(commands_test::kClockNanoseconds) + ".pdf";

  Answer ocr(const std::string& args) { return call("native_ocr_pdf_spans", args); }
};

TEST_F(OcrCommandTest, RoutesAndInputChecks) {
  const std::string pdf = (temp_.path() / "given.pdf").string();
  // The explicit length of 18 keeps the embedded NUL and the 0xFF byte, which a C-string
  // constructor would cut at the NUL.
  const std::string sent_bytes = std::string("%PDF-1.4\n\x00\xFF binary", 18);
  const std::string base64 = base64::encode(sent_bytes);
  // Where the first row's decoded bytes are written for the recogniser.
  const std::string in_temp = (temp_.path() / first_name_).string();
  // 120 bytes encode to 160 characters; the row below breaks them with a newline after 76, as
  // line-wrapped base64 does.
  const std::string wrapped = base64::encode(std::string(120, 'p'));
  struct Case {
    std::string args;
    Answer answer;
    std::vector<std::string> calls;
  };
  // A whitespace-only pdfPath counts as absent, so the bytes are used. A usable pdfPath wins, and
  // its bad base64 is never decoded. A path with a leading space is passed untrimmed. An empty
  // path with blank bytes, U+3000 included, needs input. The decoder refuses newlines, missing
  // padding, stray bits, an early '=', '_' and '-', each time naming an offset. The 18 sent bytes
  // encode to 24 characters, hence offset 24.
  const Case cases[] = {
      {"{\"pdfPath\":\" \\t\",\"pdfBytesBase64\":\"" + base64 + "\"}", ok(commands_test::kRecognisedExtraction),
       {"recogniser " + in_temp}},
      {"{\"pdfPath\":" + quoted(pdf) + ",\"pdfBytesBase64\":\"not base64!\"}", ok(commands_test::kRecognisedExtraction),
       {"recogniser " + pdf}},
      {"{\"pdfPath\":" + quoted(" " + pdf) + "}", ok(commands_test::kRecognisedExtraction), {"recogniser  " + pdf}},
      {"{}", error(kOcrNeedsInput), {}},
      {R"({"pdfPath":null,"pdfBytesBase64":null,"tesseractPath":null})", error(kOcrNeedsInput), {}},
      {R"({"pdfPath":"","pdfBytesBase64":"\u3000 "})", error(kOcrNeedsInput), {}},
      {"{\"pdfBytesBase64\":\"" + wrapped.substr(0, 76) + "\\n" + wrapped.substr(76) + "\"}",
       error("Invalid base64 PDF payload: invalid character '\\n' at offset 76"), {}},
      {"{\"pdfBytesBase64\":\"" + base64 + "\\n\"}",
       error("Invalid base64 PDF payload: invalid character '\\n' at offset 24"), {}},
      {R"({"pdfBytesBase64":"Zm9vYg"})",
       error("Invalid base64 PDF payload: length 6 is not a multiple of four (missing '=' padding?)"), {}},
      {R"({"pdfBytesBase64":"QR=="})", error("Invalid base64 PDF payload: stray bits in the last character at offset 1"),
       {}},
      {R"({"pdfBytesBase64":"Zm=vYmFy"})", error("Invalid base64 PDF payload: padding '=' before the end at offset 2"),
       {}},
      {R"({"pdfBytesBase64":"Zm9v_-Fy"})", error("Invalid base64 PDF payload: invalid character '_' at offset 4"), {}},
  };
  for (const Case& c : cases) {
    route_log = {};
    EXPECT_EQ(ocr(c.args), c.answer) << c.args;
    EXPECT_EQ(route_log.calls, c.calls) << c.args;
    // After every row, success or error, the temporary file is gone.
    EXPECT_TRUE(fs::is_empty(temp_.path())) << c.args;
  }
  // The first row's recogniser read the decoded bytes from the temporary file.
  route_log = {};
  // The bytes route is run again alone, to read what the recogniser received.
  ASSERT_EQ(ocr("{\"pdfBytesBase64\":\"" + base64 + "\"}"), ok(commands_test::kRecognisedExtraction));
  // The recogniser saw exactly the decoded bytes, NUL and 0xFF included.
  EXPECT_EQ(route_log.recognised_bytes, std::vector<std::string>{sent_bytes});
}

TEST_F(OcrCommandTest, TemporaryInputIsRemovedAfterFailureAndNeverTakesAnExistingFile) {
  const std::string args = "{\"pdfBytesBase64\":\"" + base64::encode("%PDF-1.4") + "\"}";
  // The recogniser is made to fail, to show the cleanup on the error path.
  route_log.recogniser_fails = true;
  EXPECT_EQ(ocr(args), error(commands_test::kNoTesseract));
  // Two route calls were logged before the error came back.
  EXPECT_EQ(route_log.calls.size(), 2u);
  // The temporary input is removed even though the recogniser failed.
  EXPECT_TRUE(fs::is_empty(temp_.path()));

  route_log = {};
  // A file already holding the first name must be neither opened nor overwritten.
  write_bytes(temp_.path() / first_name_, "someone else's file");
  EXPECT_EQ(ocr(args), ok(commands_test::kRecognisedExtraction));
  // The next candidate name uses the clock count plus one, so names are tried in turn until one
  // can be created new.
  const std::string second = "quorvel-ocr-input-" + std::to_string(commands_test::kClockNanoseconds + 1) + ".pdf";
  EXPECT_EQ(route_log.calls, std::vector<std::string>{"recogniser " + (temp_.path() / second).string()});
  EXPECT_EQ(route_log.recognised_bytes, std::vector<std::string>{"%PDF-1.4"});
  // Only the occupying file remains; the temporary file made under the second name was removed
  // after use.
  EXPECT_EQ(names_in(temp_.path()), std::vector<std::string>{first_name_});
  EXPECT_EQ(read_bytes(temp_.path() / first_name_), "someone else's file");

  // A link in the way is not followed either.
  fs::remove(temp_.path() / first_name_);
  // A dangling link at the first name; creating through it would make target-of-link.
  fs::create_symlink(temp_.path() / "target-of-link", temp_.path() / first_name_);
  route_log = {};
  EXPECT_EQ(ocr(args), ok(commands_test::kRecognisedExtraction));
  // The link was not followed.
  EXPECT_FALSE(fs::exists(temp_.path() / "target-of-link"));
  // The link itself stays, and the temporary file that was used is gone.
  EXPECT_EQ(names_in(temp_.path()), std::vector<std::string>{first_name_});
}

TEST_F(OcrCommandTest, AnUnusableTemporaryDirectoryIsTheWriteError) {
  const std::string args = "{\"pdfBytesBase64\":\"" + base64::encode("%PDF-1.4") + "\"}";
  // A plain file, so that TMPDIR can point at something that is not a folder.
  write_bytes(temp_.path() / "plain-file", "x");
  const std::pair<std::string, std::string> cases[] = {
      {(temp_.path() / "absent").string(), "Failed writing temporary OCR PDF: No such file or directory"},
      {(temp_.path() / "plain-file").string(), "Failed writing temporary OCR PDF: Not a directory"},
  };
  // Each TMPDIR value holds only for its own round, and the message carries the system's error
  // text for the failed create.
  for (const auto& [directory, message] : cases) {
    commands_test::ScopedEnvironment unusable("TMPDIR", directory);
    EXPECT_EQ(ocr(args), error(message)) << directory;
  }
  // The write fails before any route runs.
  EXPECT_TRUE(route_log.calls.empty());
}

TEST_F(CommandTableTest, DialogRequestsAndAnswers) {
  struct Case {
    const char* name;
    std::string args;
    DialogRequest request;
  };
  // The fixed title of a save request, with the given filter name, a single extension and the
  // default name.
  const auto save = [](std::string name, std::string filter, std::string extension) {
    return DialogRequest{DialogKind::save, "Save Reconciled Accounting Export", std::move(filter), {std::move(extension)},
                         std::move(name)};
  };
  // pick_pdf_file has a fixed title and a pdf filter. A null title counts as absent, but an empty
  // or padded title is passed exactly. Save extensions lose every leading dot and keep their case.
  // The filter name is the extension in upper case plus " File", so "Csv" gives "CSV File" and
  // "straße" gives "STRASSE File". An extension made only of dots leaves an empty extension and "
  // File".
  const Case cases[] = {
      {"pick_pdf_file", "{}",
       DialogRequest{DialogKind::open_file, "Select Local Bank Statement PDF", "PDF Bank Statement", {"pdf"}, {}}},
      {"pick_directory", "{}", DialogRequest{DialogKind::folder, std::nullopt, std::nullopt, {}, {}}},
      {"pick_directory", R"({"title":null})", DialogRequest{DialogKind::folder, std::nullopt, std::nullopt, {}, {}}},
      {"pick_directory", R"({"title":""})", DialogRequest{DialogKind::folder, "", std::nullopt, {}, {}}},
      {"pick_directory", R"({"title":" Inbox "})", DialogRequest{DialogKind::folder, " Inbox ", std::nullopt, {}, {}}},
      {"pick_save_path", R"({"defaultFilename":"march.csv","extension":".csv"})", save("march.csv", "CSV File", "csv")},
      {"pick_save_path", R"({"defaultFilename":"march.csv","extension":"..csv"})", save("march.csv", "CSV File", "csv")},
      {"pick_save_path", R"({"defaultFilename":" a b_audit.xlsx","extension":"xlsx"})",
       save(" a b_audit.xlsx", "XLSX File", "xlsx")},
      {"pick_save_path", R"({"defaultFilename":"x","extension":"Csv"})", save("x", "CSV File", "Csv")},
      {"pick_save_path", R"({"defaultFilename":"x","extension":".stra\u00dfe"})",
       save("x", "STRASSE File", "stra\xC3\x9F" "e")},
      {"pick_save_path", R"({"defaultFilename":"","extension":"..."})", save("", " File", "")},
  };
  for (const Case& c : cases) {
    dialogs_.clear();
    // One queued answer per row, used by the single dialog that the row opens.
    dialog_answers_ = {"/home/keeper/Statements/chosen.file"};
    EXPECT_EQ(call(c.name, c.args), ok("\"/home/keeper/Statements/chosen.file\"")) << c.name << c.args;
    ASSERT_EQ(dialogs_.size(), 1u) << c.name << c.args;
    // On failure the recorded request is also printed in its JSON form.
    EXPECT_EQ(dialogs_[0], c.request) << c.name << c.args << "\n" << dialog_request_json(dialogs_[0]);
  }
  // Cancelled dialogs answer null; a path that is not UTF-8 is answered with U+FFFD in place of its bad bytes.
  dialog_answers_ = {std::nullopt, std::nullopt, std::nullopt, std::string("/tmp/caf\xE9\"\\.pdf")};
  EXPECT_EQ(call("pick_pdf_file"), ok("null"));
  EXPECT_EQ(call("pick_directory", R"({"title":"t"})"), ok("null"));
  EXPECT_EQ(call("pick_save_path", R"({"defaultFilename":"a","extension":"qbo"})"), ok("null"));
  // A lone 0xE9 is not valid UTF-8 and becomes EF BF BD, the UTF-8 of U+FFFD; the quote and the
  // backslash are JSON-escaped.
  EXPECT_EQ(call("pick_pdf_file"), ok("\"/tmp/caf\xEF\xBF\xBD\\\"\\\\.pdf\""));

  // Argument errors must come before any dialog opens, which the check at the end confirms.
  dialogs_.clear();
  EXPECT_EQ(call("pick_save_path", R"({"extension":"qbo"})"),
            error("Missing argument `defaultFilename` of command pick_save_path"));
  EXPECT_EQ(call("pick_save_path", R"({"defaultFilename":"a"})"),
            error("Missing argument `extension` of command pick_save_path"));
  EXPECT_EQ(call("pick_directory", R"({"title":7})"),
            error("Invalid argument `title` of command pick_directory: invalid type: integer `7`, expected a string at "
                  "line 1 column 10"));
  EXPECT_TRUE(dialogs_.empty());
}

// Keys always come in this order; an absent title or name is null, and an empty filter list is [].
TEST(DialogRequestJson, EveryFieldInOrder) {
  // save_path_request drops the leading dot of ".csv", as the command does.
  EXPECT_EQ(dialog_request_json(save_path_request("march.csv", ".csv")),
            R"({"kind":"save","title":"Save Reconciled Accounting Export","filterName":"CSV File",)"
            R"("filterExtensions":["csv"],"defaultName":"march.csv"})");
  EXPECT_EQ(dialog_request_json(directory_request(std::nullopt)),
            R"({"kind":"folder","title":null,"filterName":null,"filterExtensions":[],"defaultName":null})");
}

// The answer is fixed text except arch, which is the machine field from uname.
TEST_F(CommandTableTest, RuntimeInfoIsFixedHonestAndStable) {
  utsname names{};
  ASSERT_EQ(::uname(&names), 0);
  const std::string expected =
      std::string(R"x({"appName":"Quorvel","version":"0.1.0","engineVersion":"statement-core/0.1.0 (native desktop build)",)x") +
      R"("os":"linux","arch":")" + names.machine +
      R"(","ocrEngine":"Tesseract OCR (Native On-Device, pages rendered by Poppler) + Tesseract TSV fallback"})";
  EXPECT_EQ(call("desktop_runtime_info"), ok(expected));
  // Arguments are ignored, even when they are not JSON at all.
  EXPECT_EQ(call("desktop_runtime_info", R"({"unexpected":[1,2]})"), ok(expected));
  EXPECT_EQ(call("desktop_runtime_info", "not json"), ok(expected));
}

TEST_F(CommandTableTest, WatchCommands) {
  // The default status: not running, no folders, qbo and xlsx exports, no runs.
  constexpr const char* kInitial =
      R"({"running":false,"inboxDir":null,"outputDir":null,"exportFormats":["qbo","xlsx"],"lastRunUnix":null,)"
      R"("totalRuns":0,"lastReport":null,"lastError":null})";
  EXPECT_EQ(call("get_watch_folder_status"), ok(kInitial));
  // Stopping a watcher that is not running answers the current status, not an error.
  EXPECT_EQ(call("stop_watch_folder"), ok(kInitial));

  ScratchDir dir;
  const std::string missing = (dir / "missing").string();
  const std::string config = "{\"inboxDir\":" + quoted(missing) + ",\"outputDir\":" + quoted((dir / "out").string()) + "}";
  // Both watch commands check that the inbox exists, and both give the same text.
  EXPECT_EQ(call("start_watch_folder", "{\"config\":" + config + "}"),
            error("Inbox directory does not exist: " + missing));
  EXPECT_EQ(call("watch_folder_process_once", "{\"config\":" + config + "}"),
            error("Inbox directory does not exist: " + missing));
  // config is required; a null config is a type error, not an absent one.
  EXPECT_EQ(call("start_watch_folder"), error("Missing argument `config` of command start_watch_folder"));
  EXPECT_EQ(call("watch_folder_process_once", R"({"config":null})"),
            error("Invalid argument `config` of command watch_folder_process_once: invalid type: null, expected "
                  "struct WatchFolderConfig at line 1 column 14"));
  // pollIntervalMs must be an unsigned whole number, so 2500.5 is refused, at column 65.
  EXPECT_EQ(call("start_watch_folder", R"({"config":{"inboxDir":"a","outputDir":"b","pollIntervalMs":2500.5}})"),
            error("Invalid argument `config` of command start_watch_folder: invalid type: floating point `2500.5`, "
                  "expected u64 at line 1 column 65"));
  // None of the failed calls changed the status.
  EXPECT_EQ(call("get_watch_folder_status"), ok(kInitial));
  // No failed call created the output folder.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// Answers do not change with the process locale (the window runs under the user's).
TEST_F(CommandTableTest, AnswersAreTheSameUnderAGermanLocale) {
  // Fractional coordinates and a number with comma grouping. Under de_DE the decimal separator is
  // a comma, so formatting or parsing that followed the locale would change the answer.
  const std::string parse_args =
      R"({"spans":[{"page":1,"x":72.5,"y":100.25,"width":30.125,"height":9.5,"text":"Opening balance 1,234.56"}],"fileName":"a.pdf"})";
  const std::string ocr_args = R"({"pdfPath":"/in/scan.pdf"})";
  const std::string parse_c = without_duration(call("native_parse_and_reconcile", parse_args).text);
  const Answer ocr_c = call("native_ocr_pdf_spans", ocr_args);
  const Answer info_c = call("desktop_runtime_info");
  // Copied, because the string that setlocale returns may be overwritten by the next call.
  const std::string old_locale = std::setlocale(LC_ALL, nullptr);
  // If this fails the locale is unchanged, so the early return leaves nothing to restore.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "the de_DE.UTF-8 locale is missing: run scripts/setup.sh";
  const std::string parse_de = without_duration(call("native_parse_and_reconcile", parse_args).text);
  const Answer ocr_de = call("native_ocr_pdf_spans", ocr_args);
  const Answer info_de = call("desktop_runtime_info");
  // Restored before the checks, so a failed expectation does not leave later tests running under
  // de_DE.
  std::setlocale(LC_ALL, old_locale.c_str());
  EXPECT_EQ(parse_de, parse_c);
  EXPECT_EQ(ocr_de, ocr_c);
  EXPECT_EQ(info_de, info_c);
  // In both locales the OCR path gives the recogniser's fixed extraction.
  EXPECT_EQ(ocr_c, ok(commands_test::kRecognisedExtraction));
}

}  // namespace
}  // namespace quorvel::commands
