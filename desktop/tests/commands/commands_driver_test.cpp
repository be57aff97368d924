// The quorvel_commands driver as a child process: single commands, sessions with one watch manager, recorded
// dialog answers, a save under a file size limit, paths that are not regular files, an ending signal during OCR,
// and answers under a German locale.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands_fixture.h"
#include "support/base64.h"
#include "support/process.h"
#include "watch_fixture.h"

namespace quorvel::commands {
namespace {

namespace fs = std::filesystem;
using commands_test::chase_statement_json;
using commands_test::quoted;
using commands_test::without_duration;
using watch_test::names_in;
using watch_test::read_bytes;
using watch_test::sample_pdf;
using watch_test::ScratchDir;
using watch_test::write_bytes;

// The outcome of one driver run. exit_status stays -1 when the driver was ended by a signal or
// could not be started.
struct DriverRun {
  int exit_status = -1;
  std::string out;
  std::string err;
};

// Runs the driver with `arguments`, `input` on its standard input, after `prelude` (shell lines that set limits
// or the locale; never user data) in the shell that starts it.
DriverRun run_driver(const std::vector<std::string>& arguments, const std::string& input = "",
                     const std::string& prelude = "") {
  // Holds the input file, which is removed when this function returns, after the child has ended.
  ScratchDir scratch;
  write_bytes(scratch / "input", input);
  // Under bash -c with "bash" as $0, $1 is the input file; it is shifted off so that "$@" is the
  // driver and its arguments. exec replaces the shell with the driver, so the driver gets the
  // prelude's limits and locale, and the exit status and signals are the driver's own.
  std::vector<std::string> shell = {"-c", "input=$1; shift\n" + prelude + "\nexec \"$@\" < \"$input\"", "bash",
                                    (scratch / "input").string(), QUORVEL_COMMANDS_BINARY};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  const Result<process::ProcessOutput> output = process::run_process("bash", shell);
  DriverRun run;
  // A driver that cannot be started is a test failure; the run keeps its -1 status and empty
  // output.
  if (!output.ok()) {
    ADD_FAILURE() << output.error();
    return run;
  }
  // -1 marks an end by signal rather than by exit.
  run.exit_status = output->exited ? output->exit_code : -1;
  run.out = output->stdout_bytes;
  run.err = output->stderr_bytes;
  return run;
}

// One call per line; in a session the driver answers each line in turn.
std::string session_line(const std::string& command, const std::string& args = "{}") {
  return "{\"command\":\"" + command + "\",\"args\":" + args + "}\n";
}

// Splits at each newline. A final newline gives no empty last entry: "a\nb\n" gives {"a","b"},
// while "a\n\nb" gives {"a","","b"}, and text without a final newline keeps its last part.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    // npos means no newline remains: the rest has been taken and the loop ends.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Status 0 prints the answer and a newline on stdout. Status 1 prints the error on stderr with
// nothing on stdout. Status 2 is the usage text when no command is given.
TEST(CommandsDriver, PrintsTheAnswerOrTheErrorWithItsStatus) {
  const DriverRun info = run_driver({"desktop_runtime_info"});
  EXPECT_EQ(info.exit_status, 0);
  EXPECT_TRUE(info.out.starts_with(R"({"appName":"Quorvel","version":"0.1.0",)")) << info.out;
  EXPECT_TRUE(info.out.ends_with("}\n"));
  EXPECT_EQ(info.err, "");

  const DriverRun unknown = run_driver({"Pick_pdf_file"});
  EXPECT_EQ(unknown.exit_status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "Unknown command: Pick_pdf_file\n");

  // An empty span list reads without fault, so the missing fileName is the first fault found.
  const DriverRun missing = run_driver({"native_parse_and_reconcile", R"({"spans":[]})"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_EQ(missing.err, "Missing argument `fileName` of command native_parse_and_reconcile\n");

  const DriverRun usage = run_driver({});
  EXPECT_EQ(usage.exit_status, 2);
  EXPECT_TRUE(usage.err.starts_with("usage: quorvel_commands")) << usage.err;
}

TEST(CommandsDriver, DialogsTakeTheGivenAnswersInOrderThenCancel) {
  // Answers are used in order, and --dialog-cancel takes one turn. Once they run out, later
  // dialogs cancel, as the fourth call's null shows.
  const DriverRun run = run_driver({"--dialog-answer", "/home/keeper/a.pdf", "--dialog-cancel", "--dialog-answer",
                                    "/home/keeper/out", "--session"},
                                   session_line("pick_pdf_file") + session_line("pick_directory", R"({"title":""})") +
                                       session_line("pick_directory") +
                                       session_line("pick_save_path", R"({"defaultFilename":"m.csv","extension":".csv"})"));
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(lines_of(run.out), (std::vector<std::string>{R"({"ok":"/home/keeper/a.pdf"})", R"({"ok":null})",
                                                          R"({"ok":"/home/keeper/out"})", R"({"ok":null})"}));
  // Each dialog request goes to stderr as one JSON line, in the order the dialogs were asked for.
  EXPECT_EQ(lines_of(run.err),
            (std::vector<std::string>{
                R"({"kind":"open_file","title":"Select Local Bank Statement PDF","filterName":"PDF Bank Statement","filterExtensions":["pdf"],"defaultName":null})",
                R"({"kind":"folder","title":"","filterName":null,"filterExtensions":[],"defaultName":null})",
                R"({"kind":"folder","title":null,"filterName":null,"filterExtensions":[],"defaultName":null})",
                R"({"kind":"save","title":"Save Reconciled Accounting Export","filterName":"CSV File","filterExtensions":["csv"],"defaultName":"m.csv"})"}));
}

TEST(CommandsDriver, OneWatchManagerServesTheWholeSession) {
  ScratchDir dir;
  fs::create_directories(dir / "inbox");
  fs::copy_file(sample_pdf("chase-business-3p.pdf"), dir / "inbox" / "chase.pdf");
  const std::string inbox = (dir / "inbox").string();
  const std::string out = (dir / "out").string();
  const std::string config = "{\"config\":{\"inboxDir\":" + quoted(inbox) + ",\"outputDir\":" + quoted(out) +
                             ",\"exportFormats\":[\"csv\"],\"pollIntervalMs\":500}}";
  const std::string missing_config = "{\"config\":{\"inboxDir\":" + quoted((dir / "missing").string()) +
                                     ",\"outputDir\":" + quoted(out) + "}}";
  // Status, a start with a missing inbox, a good start, a blank line, status, one run, a line that
  // is not JSON, an unknown name without args, then stop. The blank line gets no answer, so nine
  // input lines give eight answers.
  const DriverRun run = run_driver(
      {"--session"}, session_line("get_watch_folder_status") + session_line("start_watch_folder", missing_config) +
                         session_line("start_watch_folder", config) + "\n" + session_line("get_watch_folder_status") +
                         session_line("watch_folder_process_once", config) + "not a call\n" +
                         "{\"command\":\"no_such_command\"}\n" + session_line("stop_watch_folder"));
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 8u) << run.out;
  EXPECT_EQ(lines[0],
            R"({"ok":{"running":false,"inboxDir":null,"outputDir":null,"exportFormats":["qbo","xlsx"],"lastRunUnix":null,)"
            R"("totalRuns":0,"lastReport":null,"lastError":null}})");
  EXPECT_EQ(lines[1], "{\"error\":" + quoted("Inbox directory does not exist: " + (dir / "missing").string()) + "}");
  const std::string started = "{\"ok\":{\"running\":true,\"inboxDir\":" + quoted(inbox) + ",\"outputDir\":" + quoted(out) +
                              ",\"exportFormats\":[\"csv\"],\"lastRunUnix\":";
  // The start answer already reports one run, so start runs the inbox once before answering, and
  // the next status still shows that run.
  for (size_t i : {2, 3}) {
    EXPECT_TRUE(lines[i].starts_with(started)) << lines[i];
    EXPECT_NE(lines[i].find(",\"totalRuns\":1,\"lastReport\":{\"manifestPath\":"), std::string::npos) << lines[i];
    EXPECT_TRUE(lines[i].ends_with(",\"lastError\":null}}")) << lines[i];
  }
  // watch_folder_process_once answers with the run's report, whose manifest lies in the output
  // folder.
  EXPECT_TRUE(lines[4].starts_with("{\"ok\":{\"manifestPath\":" + quoted(out + "/reconciliation-manifest.json") +
                                   ",\"manifest\":{\"schemaVersion\":1,"))
      << lines[4];
  EXPECT_NE(lines[4].find("\"totalFiles\":1,\"reconciledCount\":1,\"needsReviewCount\":0,\"errorCount\":0,"),
            std::string::npos);
  // A line that is not JSON gets an error answer, and the session goes on.
  EXPECT_EQ(lines[5], R"({"error":"Invalid session line: expected ident at line 1 column 2"})");
  // The name is checked before args, which this line does not have.
  EXPECT_EQ(lines[6], R"({"error":"Unknown command: no_such_command"})");
  // Stop answers with the final status: stopped, same folders, and the run count checked below.
  EXPECT_TRUE(lines[7].starts_with("{\"ok\":{\"running\":false,\"inboxDir\":" + quoted(inbox))) << lines[7];
  EXPECT_NE(lines[7].find(",\"totalRuns\":1,"), std::string::npos) << lines[7];
  // Only the one CSV and the manifest were written.
  EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"chase.csv", "reconciliation-manifest.json"}));
}

TEST(CommandsDriver, WritesOverTheFileSizeLimitKeepTheOldFileAndLeaveNoTemporaryFile) {
  ScratchDir dir;
  const fs::path target = dir / "exports" / "chase.xlsx";
  fs::create_directories(target.parent_path());
  // The existing file that the failed save must leave untouched.
  write_bytes(target, "the previous workbook");
  const std::string args = "{\"statementJson\":" + quoted(chase_statement_json()) +
                           ",\"format\":\"xlsx\",\"outputPath\":" + quoted(target.string()) + "}";
  // ulimit -f 2 in the driver's shell caps each file it writes far below the workbook's size. The
  // session still ends with status 0, so the over-size write comes back as an error answer instead
  // of ending the driver.
  const DriverRun run =
      run_driver({"--session"}, session_line("native_save_export", args), "ulimit -f 2");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "{\"error\":" + quoted("Failed to save export to '" + target.string() + "': File too large") + "}\n");
  // The old bytes remain, and no temporary file is left beside them.
  EXPECT_EQ(read_bytes(target), "the previous workbook");
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"chase.xlsx"});

  // OCR input sent as bytes fails the same way, and its partial file is removed.
  ScratchDir temp;
  const commands_test::ScopedEnvironment tmpdir("TMPDIR", temp.path().string());
  // 8192 bytes is over the limit, so writing the temporary OCR input fails.
  const std::string ocr_args = "{\"pdfBytesBase64\":\"" + base64::encode(std::string(8192, '%')) + "\"}";
  const DriverRun ocr = run_driver({"--session"}, session_line("native_ocr_pdf_spans", ocr_args), "ulimit -f 2");
  EXPECT_EQ(ocr.out, R"({"error":"Failed writing temporary OCR PDF: File too large"})" "\n");
  // The partial temporary file was removed.
  EXPECT_TRUE(fs::is_empty(temp.path()));

  // Without the limit the same call replaces it.
  const DriverRun unlimited = run_driver({"native_save_export", args});
  EXPECT_EQ(unlimited.exit_status, 0) << unlimited.err;
  EXPECT_EQ(read_bytes(target).substr(0, 2), "PK");
  // Still a single entry: the replacement left nothing beside it.
  EXPECT_EQ(names_in(target.parent_path()), std::vector<std::string>{"chase.xlsx"});
}

// Runs `script` in bash with the driver's path as $1 and `arguments` after it; what the script prints is the
// result. Scripts here feed a session over time and wait for its answers, each wait bounded in minutes.
process::ProcessOutput run_script(const std::string& script, const std::vector<std::string>& arguments) {
  std::vector<std::string> shell = {"-c", script, "bash", QUORVEL_COMMANDS_BINARY};
  shell.insert(shell.end(), arguments.begin(), arguments.end());
  const Result<process::ProcessOutput> output = process::run_process("bash", shell);
  EXPECT_TRUE(output.ok()) << output.error();
  return output.ok() ? *output : process::ProcessOutput{};
}

// Waits (two minutes at most, then says what it waited for) until the file $answers holds a line matching $1,
// asking for the watch status meanwhile.
constexpr const char* kAwaitAnswer = R"(await() {
  for _ in $(seq 1200); do
    grep -q -- "$1" "$answers" && return 0
    echo '{"command":"get_watch_folder_status"}'
    sleep 0.1
  done
  echo "no answer matching $1 within 2 minutes" >&2
  return 1
}
)";

TEST(CommandsDriver, AnInboxThatVanishesAndComesBackIsRunAgainAndItsErrorCleared) {
  ScratchDir dir;
  fs::create_directories(dir / "inbox");
  fs::copy_file(sample_pdf("chase-business-3p.pdf"), dir / "inbox" / "chase.pdf");
  const std::string config = "{\"config\":{\"inboxDir\":" + quoted((dir / "inbox").string()) +
                             ",\"outputDir\":" + quoted((dir / "out").string()) +
                             ",\"exportFormats\":[\"csv\"],\"pollIntervalMs\":500}}";
  // $2 is the start call, $3 the answers file and $4 the scratch folder. The brace group feeds the
  // driver's stdin while the driver writes the file that await greps. Moving the inbox away must
  // bring the missing-inbox error; moving it back must bring a second run and a cleared lastError
  // in the same status line. A failed await exits the group, which closes the pipe and ends the
  // session.
  const std::string script = std::string("answers=$3\n") + kAwaitAnswer + R"(
{
  echo "$2"
  await '"totalRuns":1' || exit 1
  mv "$4/inbox" "$4/away"
  await '"lastError":"Inbox directory does not exist' || exit 1
  mv "$4/away" "$4/inbox"
  await '"totalRuns":2,.*"lastError":null' || exit 1
  echo '{"command":"stop_watch_folder"}'
} | "$1" --session > "$answers"
)";
  const process::ProcessOutput run = run_script(
      script, {session_line("start_watch_folder", config), (dir / "answers").string(), dir.path().string()});
  ASSERT_TRUE(process::succeeded(run)) << run.stderr_bytes;
  const std::vector<std::string> lines = lines_of(read_bytes(dir / "answers"));
  // At least the start answer, some status answers and the stop answer.
  ASSERT_GE(lines.size(), 3u);
  // The last answer is the status that stop returns.
  const std::string& stopped = lines.back();
  EXPECT_TRUE(stopped.starts_with("{\"ok\":{\"running\":false,")) << stopped;
  EXPECT_NE(stopped.find("\"totalRuns\":2,"), std::string::npos) << stopped;
  EXPECT_TRUE(stopped.ends_with("\"lastError\":null}}")) << stopped;
  // The second run wrote the same two names again and added none.
  EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"chase.csv", "reconciliation-manifest.json"}));
}

// A pipe, a FIFO or a device given as a PDF's path is answered at once, and the session goes on: /dev/stdin no
// longer swallows the calls after it.
TEST(CommandsDriver, PathsThatAreNotRegularFilesAnswerAtOnceAndTheSessionGoesOn) {
  ScratchDir dir;
  const fs::path fifo = dir / "waiting.pdf";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string session;
  // /dev/stdin would be the session's own input, so reading it would consume the calls that
  // follow.
  const std::vector<std::string> paths = {"/dev/stdin", fifo.string(), "/dev/zero"};
  for (const std::string& path : paths) {
    // Each path goes to both the parse and the OCR command, so answer i belongs to paths[i / 2]:
    // answers 0 and 1 to /dev/stdin, 2 and 3 to the FIFO, 4 and 5 to /dev/zero.
    session += session_line("native_parse_and_reconcile", "{\"filePath\":" + quoted(path) + ",\"fileName\":\"a.pdf\"}");
    session += session_line("native_ocr_pdf_spans", "{\"pdfPath\":" + quoted(path) + "}");
  }
  // A file of the kernel's that calls itself regular but never ends is read as far as its size says: nothing.
  session += session_line("native_parse_and_reconcile", R"({"filePath":"/proc/self/pagemap","fileName":"a.pdf"})");
  session += session_line("desktop_runtime_info");
  write_bytes(dir / "session", session);
  // cat makes the driver's stdin a pipe, so /dev/stdin has the remaining calls to take.
  const process::ProcessOutput run =
      run_script("cat \"$2\" | \"$1\" --session", {(dir / "session").string()});
  ASSERT_TRUE(process::succeeded(run)) << run.stderr_bytes;
  const std::vector<std::string> lines = lines_of(run.stdout_bytes);
  ASSERT_EQ(lines.size(), 8u) << run.stdout_bytes;
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(lines[i], "{\"error\":" + quoted("Failed to load PDF '" + paths[i / 2] + "': not a regular file") + "}");
  }
  // Only the start of this error is fixed; the reason after the colon is not checked.
  EXPECT_TRUE(lines[6].starts_with(R"({"error":"Failed to load PDF '/proc/self/pagemap': )")) << lines[6];
  // The last call is still answered, so no earlier call took the session's input.
  EXPECT_TRUE(lines[7].starts_with("{\"ok\":{\"appName\":\"Quorvel\"")) << lines[7];
}

// SIGTERM while an OCR program runs ends the driver as closing the window ends the program: the program's process
// group is killed and its work folder removed, then the driver ends by that signal.
TEST(CommandsDriver, SigtermDuringOcrEndsTheChildrenAndRemovesTheWorkFolder) {
  ScratchDir dir;
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "tmp");
  // A pdftoppm that takes its time, and says who it is once it has started.
  write_bytes(dir / "bin" / "pdftoppm", "#!/bin/sh\necho $$ > \"$STARTED\"\nexec sleep 600\n");
  // The bin/pdftoppm script writes its pid to $STARTED, then execs sleep, which keeps that pid, so
  // the file names the long-running process. owner_all includes execute, so the PATH lookup can
  // run it.
  fs::permissions(dir / "bin" / "pdftoppm", fs::perms::owner_all);
  write_bytes(dir / "session", session_line("native_ocr_pdf_spans",
                                            "{\"pdfPath\":" + quoted(sample_pdf("chase-business-3p.pdf").string()) +
                                                ",\"tesseractPath\":\"tesseract\"}"));
  // The driver starts in the background, and the script waits up to two minutes for pdftoppm to
  // start. TMPDIR is listed with trailing digits stripped to show the work folder exists. Then
  // SIGTERM, a wait for the driver, up to two minutes for pdftoppm to be gone or a zombie (state
  // Z), and a second listing.
  const std::string script = R"(
export PATH="$2/bin:$PATH" TMPDIR="$2/tmp" STARTED="$2/started"
"$1" --session < "$2/session" > "$2/answers" &
driver=$!
for _ in $(seq 1200); do [ -s "$STARTED" ] && break; sleep 0.1; done
if [ ! -s "$STARTED" ]; then echo "pdftoppm did not start within 2 minutes" >&2; kill -KILL $driver; exit 1; fi
ls -A "$TMPDIR" | sed 's/[0-9]*$//'
kill -TERM $driver
wait $driver
echo "driver ended with $?"
child=$(cat "$STARTED")
for _ in $(seq 1200); do
  state=$(awk '{print $3}' /proc/$child/stat 2>/dev/null)
  { [ -z "$state" ] || [ "$state" = Z ]; } && break
  sleep 0.1
done
[ -z "$state" ] || [ "$state" = Z ] || { echo "pdftoppm still runs after 2 minutes"; kill -KILL $child; }
ls -A "$TMPDIR"
)";
  const process::ProcessOutput run = run_script(script, {dir.path().string()});
  ASSERT_TRUE(process::succeeded(run)) << run.stderr_bytes;
  // The work folder's name without its digits, then status 143 (128 plus SIGTERM's 15) for an end
  // by that signal. No "still runs" line appears, and the second listing is empty.
  EXPECT_EQ(run.stdout_bytes, "quorvel-ocr-\ndriver ended with 143\n");
}

TEST(CommandsDriver, AnswersAreByteIdenticalUnderAGermanLocale) {
  ScratchDir dir;
  // "%s" holds the place of the format and is replaced once for each save below.
  const std::string statement_args = "{\"statementJson\":" + quoted(chase_statement_json()) + ",\"format\":\"%s\"," +
                                     "\"outputPath\":" + quoted((dir / "saved").string()) + "}";
  // Runtime info; spans with both the "1,234.56" and "1.234,56" number styles; a sample through
  // the text layer; a scanned sample through OCR; a save missing its arguments; a start with a
  // fractional poll interval.
  std::string session = session_line("desktop_runtime_info") +
                        session_line("native_parse_and_reconcile",
                                     R"({"spans":[{"page":1,"x":72.5,"y":100.25,"width":30.125,"height":9.5,"text":"Beginning Balance $1,234.56"},)"
                                     R"({"page":1,"x":72.5,"y":112.75,"width":30.125,"height":9.5,"text":"Ending Balance $1.234,56"}],"fileName":"a.pdf"})") +
                        session_line("native_parse_and_reconcile",
                                     "{\"filePath\":" + quoted(sample_pdf("chase-business-3p.pdf").string()) +
                                         ",\"fileName\":\"chase-business-3p.pdf\"}") +
                        session_line("native_ocr_pdf_spans",
                                     "{\"pdfPath\":" + quoted(sample_pdf("scanned-chase-image.pdf").string()) + "}") +
                        session_line("native_save_export", R"({"format":"qbo"})") +
                        session_line("start_watch_folder", R"({"config":{"inboxDir":"a","outputDir":"b","pollIntervalMs":2.5}})");
  // Five saves of the same statement to one path, one for each format.
  for (const char* format : {"xlsx", "qbo", "iif", "csv", "xero"}) {
    std::string args = statement_args;
    args.replace(args.find("%s"), 2, format);
    session += session_line("native_save_export", args);
  }
  // The system's own error texts too.
  session += session_line("native_save_export", "{\"statementJson\":" + quoted(chase_statement_json()) +
                                                    ",\"format\":\"csv\",\"outputPath\":" + quoted(dir.path().string()) + "}");
  // LC_ALL is set in the driver's shell: C for the reference run, de_DE.UTF-8 for the comparison.
  // The last call saves onto the scratch folder itself, so the system's error text is compared
  // too.
  const DriverRun plain = run_driver({"--session"}, session, "export LC_ALL=C");
  const DriverRun german = run_driver({"--session"}, session, "export LC_ALL=de_DE.UTF-8");
  EXPECT_EQ(plain.exit_status, 0);
  EXPECT_EQ(german.exit_status, 0);
  EXPECT_EQ(german.err, plain.err);
  const std::vector<std::string> plain_lines = lines_of(plain.out);
  const std::vector<std::string> german_lines = lines_of(german.out);
  ASSERT_EQ(plain_lines.size(), 12u) << plain.out;
  ASSERT_EQ(german_lines.size(), plain_lines.size());
  for (size_t i = 0; i < plain_lines.size(); ++i) {
    // Durations are removed, since timing differs between the runs.
    EXPECT_EQ(without_duration(german_lines[i]), without_duration(plain_lines[i])) << "line " << i;
  }
  // The OCR answer really holds coordinates with fractions, and the last line the system's error text.
  EXPECT_NE(plain_lines[3].find("\"engine\":\"tesseract_api\""), std::string::npos) << plain_lines[3].substr(0, 200);
  const size_t x = plain_lines[3].find("\"x\":");
  ASSERT_NE(x, std::string::npos);
  EXPECT_NE(plain_lines[3].substr(x, plain_lines[3].find(',', x) - x).find('.'), std::string::npos)
      << plain_lines[3].substr(0, 200);
  EXPECT_TRUE(plain_lines[11].ends_with(": Is a directory\"}")) << plain_lines[11];
}

}  // namespace
}  // namespace quorvel::commands
