// The headless self-test: the program's modes as a child process, the sample search, the checks and the report.
#include "app/selftest.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "identity/version.h"
#include "routes/pdf_ocr.h"
#include "support/json.h"
#include "watch_fixture.h"

// The process environment, which run_child walks entry by entry to build the child's environment.
extern char** environ;

namespace quorvel::selftest {
namespace {

namespace fs = std::filesystem;

// The samples kept with the sources: the direct check runs read them, the missing-samples test
// copies the statement from here, and the seed test compares its generated file against this one.
const fs::path kCommittedSamples = fs::path(QUORVEL_SOURCE_DIR) / "apps" / "web" / "public" / "samples";
// The exact standard output expected from every version-mode run, final line break included.
constexpr const char* kVersionLine = "Quorvel Desktop 0.1.0\n";

using watch_test::names_in;
using watch_test::ScratchDir;
// Whole-file reads, used for the captured output streams and for byte comparisons of samples.
const auto read_file = watch_test::read_bytes;

// What run_child hands back: the exit code and everything the child wrote to its two output
// streams.
struct ChildRun {
  // Also stays -1 when the spawn itself failed, so a test expecting 0, 1 or 101 fails in that case
  // too.
  int exit_status = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

// How a child is started: its working directory, and TMPDIR when set. DISPLAY and WAYLAND_DISPLAY are always
// removed, so a mode that reached for a window would fail.
struct ChildSetup {
  // The built binary, unless a case points at a copy placed elsewhere.
  fs::path program = QUORVEL_BINARY;
  // Unset: the child starts in this process's working directory.
  std::optional<fs::path> working_dir;
  // Unset: the child keeps whatever TMPDIR this process has.
  std::optional<fs::path> temp_dir;
};

// Starts the program with posix_spawn, with standard input from /dev/null and both output streams
// sent to files in capture_dir. It waits for the child, then reads the files and removes them.
// Files rather than pipes mean a child that writes a lot can never block on a full pipe while this
// thread waits.
ChildRun run_child(const ChildSetup& setup, const std::vector<std::string>& arguments, const fs::path& capture_dir) {
  std::vector<std::string> environment;
  // Copies the environment without the display variables, and without TMPDIR when the setup gives
  // its own, so exactly one TMPDIR entry reaches the child.
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY=")) continue;
    if (setup.temp_dir && text.starts_with("TMPDIR=")) continue;
    environment.emplace_back(text);
  }
  if (setup.temp_dir) environment.push_back("TMPDIR=" + setup.temp_dir->string());

  // argv[0] is the program path, and posix_spawn runs that same string as the file, so no PATH
  // search takes place.
  std::vector<std::string> argv_texts = {setup.program.string()};
  argv_texts.insert(argv_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv_pointers;
  // The pointers aim into the strings of argv_texts and environment, so neither vector may change
  // until posix_spawn has returned.
  for (std::string& text : argv_texts) argv_pointers.push_back(text.data());
  argv_pointers.push_back(nullptr);
  std::vector<char*> env_pointers;
  for (std::string& text : environment) env_pointers.push_back(text.data());
  env_pointers.push_back(nullptr);

  const fs::path out_path = capture_dir / "child.stdout";
  const fs::path err_path = capture_dir / "child.stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Gives the child an empty standard input, so it can never wait on this process's terminal.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // O_TRUNC clears what an earlier run left, because every call reuses the same two names in
  // capture_dir.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // A non-standard file action: the child changes directory before exec, and this process's own
  // directory stays as it is.
  if (setup.working_dir) posix_spawn_file_actions_addchdir_np(&actions, setup.working_dir->c_str());
  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, which is why strerror is given
  // spawned.
  const int spawned = posix_spawn(&pid, argv_texts[0].c_str(), &actions, nullptr, argv_pointers.data(),
                                  env_pointers.data());
  // The actions are freed on both paths, since only the spawn used them.
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  // On failure, run keeps exit_status -1 and empty outputs.
  if (spawned != 0) {
    ADD_FAILURE() << "could not start " << argv_texts[0] << ": " << std::strerror(spawned);
    return run;
  }
  int status = 0;
  // Repeats the wait while it fails, as it does when a signal interrupts it, so the child is
  // always reaped before its files are read.
  while (::waitpid(pid, &status, 0) < 0) {
  }
  // A child ended by a signal leaves exit_status at -1.
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  run.out = read_file(out_path);
  run.err = read_file(err_path);
  // Removed so the scratch directory holds only what the case itself made.
  fs::remove(out_path);
  fs::remove(err_path);
  return run;
}

// The report as it was printed, read back with the JSON reader; keys must come in their fixed order.
Status read_check(json::Reader& reader, CheckResult& check) {
  // Built once. All three keys are required, so a printed check that lacks its detail makes the
  // whole report fail to read.
  static const std::array<json::Field<CheckResult>, 3> kFields = {{
      {"name", json::Presence::required, [](json::Reader& r, CheckResult& c) { return r.read_string(c.name); }},
      {"passed", json::Presence::required, [](json::Reader& r, CheckResult& c) { return r.read_bool(c.passed); }},
      {"detail", json::Presence::required, [](json::Reader& r, CheckResult& c) { return r.read_string(c.detail); }},
  }};
  return json::read_record(reader, check, "struct CheckResult", kFields);
}

Status read_report(json::Reader& reader, SelftestReport& report) {
  // The eight keys in the order the report prints them. Each element of the checks list goes
  // through read_check.
  static const std::array<json::Field<SelftestReport>, 8> kFields = {{
      {"app", json::Presence::required, [](json::Reader& r, SelftestReport& s) { return r.read_string(s.app); }},
      {"version", json::Presence::required,
       [](json::Reader& r, SelftestReport& s) { return r.read_string(s.version); }},
      {"os", json::Presence::required, [](json::Reader& r, SelftestReport& s) { return r.read_string(s.os); }},
      {"arch", json::Presence::required, [](json::Reader& r, SelftestReport& s) { return r.read_string(s.arch); }},
      {"ocrEngine", json::Presence::required,
       [](json::Reader& r, SelftestReport& s) { return r.read_string(s.ocr_engine); }},
      {"samplesDir", json::Presence::required,
       [](json::Reader& r, SelftestReport& s) { return r.read_string(s.samples_dir); }},
      {"allPassed", json::Presence::required,
       [](json::Reader& r, SelftestReport& s) { return r.read_bool(s.all_passed); }},
      {"checks", json::Presence::required,
       [](json::Reader& r, SelftestReport& s) { return json::read_list(r, s.checks, read_check); }},
  }};
  return json::read_record(reader, report, "struct SelftestReport", kFields);
}

// Parses the child's standard output as one JSON document. On failure it records a test failure
// with the reader's error and the printed text, then returns a default report, so the caller's
// later expectations fail on values instead of crashing.
SelftestReport parse_printed_report(const std::string& printed) {
  // The printed report must end with the brace and one line break. report_json gives no break
  // after the brace, as its own test shows, so the break comes with printing.
  EXPECT_TRUE(printed.ends_with("}\n")) << printed;
  const Result<SelftestReport> report = json::read_document<SelftestReport>(printed, read_report);
  EXPECT_TRUE(report.ok()) << (report.ok() ? "" : report.error()) << "\n" << printed;
  return report.ok() ? *report : SelftestReport{};
}

// The check names in report order, so kCheckOrder can be compared in one expectation.
std::vector<std::string> check_names(const SelftestReport& report) {
  std::vector<std::string> names;
  for (const CheckResult& check : report.checks) names.push_back(check.name);
  return names;
}

// The three checks in the order run_checks returns them and the report prints them. The tests
// below index checks[0] to checks[2] by this order.
const std::vector<std::string> kCheckOrder = {std::string(kNativeCoreCheck), std::string(kScannedOcrCheck),
                                              std::string(kWatchFolderCheck)};

// Every expectation a passing run must meet: status 0, a readable report whose three checks come
// in order and all passed, the samples directory as the child found it, and the fixed identity
// fields. Only arch is left open, since it depends on the machine.
void expect_all_passed(const ChildRun& run, const fs::path& samples_dir) {
  EXPECT_EQ(run.exit_status, 0) << run.out << run.err;
  const SelftestReport report = parse_printed_report(run.out);
  EXPECT_TRUE(report.all_passed);
  EXPECT_EQ(check_names(report), kCheckOrder);
  for (const CheckResult& check : report.checks) EXPECT_TRUE(check.passed) << check.name << ": " << check.detail;
  // Compared as text, so the child must report the path exactly as it built it, without
  // normalising it.
  EXPECT_EQ(report.samples_dir, samples_dir.string());
  EXPECT_EQ(report.app, "Quorvel Desktop");
  EXPECT_EQ(report.version, "0.1.0");
  EXPECT_EQ(report.os, "linux");
  EXPECT_FALSE(report.arch.empty());
}

// ---------------------------------------------------------------------------------------------------------------
// The modes without a window

TEST(ProgramModes, VersionLineWinsEverywhereWithoutADisplay) {
  // The version switch wins wherever it stands and whatever follows it, and nothing reaches
  // standard error.
  ScratchDir scratch;
  const std::vector<std::vector<std::string>> cases = {
      {"--version"},
      {"-V"},
      {"--headless-selftest", "--version"},
      {"-V", "--headless-selftest", "--samples-dir", "/nowhere"},
      {"unknown", "--version", "more"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    // A default setup: the built binary, this working directory and this TMPDIR, always without a
    // display.
    const ChildRun run = run_child({}, arguments, scratch.path());
    // Labelled by the first argument, which is enough to tell these cases apart.
    EXPECT_EQ(run.exit_status, 0) << arguments[0];
    EXPECT_EQ(run.out, kVersionLine) << arguments[0];
    EXPECT_EQ(run.err, "") << arguments[0];
  }
}

// Without a mode switch the window opens; with no display to open it on, that fails with 101 and one line.
TEST(ProgramModes, WithoutAModeTheWindowNeedsADisplay) {
  ScratchDir scratch;
  // An upper-case switch, a samples directory without the self-test, and unknown arguments all
  // fall to window mode, as in read_invocation's table.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {}, {"--VERSION"}, {"--samples-dir", kCommittedSamples.string()}, {"--display=:0", "--unknown"}}) {
    const ChildRun run = run_child({}, arguments, scratch.path());
    // Status 101, nothing on standard output and only the single error line.
    EXPECT_EQ(run.exit_status, 101);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error while running Quorvel Desktop: cannot open display\n");
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Finding the samples

void touch(const fs::path& path) {
  // Creates a one-byte file and its parent directories. That is enough, because the search only
  // asks whether an entry of that name exists.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

// A given path wins outright when it is an existing directory. Otherwise the search tries the
// current directory and its first two parents, each joined with apps/web/public/samples. Then it
// tries the executable's directory and its ancestors up to the seventh, each with
// apps/web/public/samples before samples. The first candidate that holds the statement sample is
// returned.
TEST(LocateSamplesDir, GivenDirectoryThenCurrentDirectoryThenExecutableAncestors) {
  ScratchDir scratch;
  const fs::path root = scratch.path();
  // /root/a/b/c/d/e/f/g/h/bin/quorvel: the executable's directory and seven ancestors end at /root/a/b.
  const fs::path deep_bin = root / "a/b/c/d/e/f/g/h/bin";
  const fs::path deep_exe = deep_bin / "quorvel";
  touch(deep_exe);
  const fs::path empty_dir = root / "empty";
  fs::create_directories(empty_dir);
  const fs::path work = root / "w1/w2/w3";
  fs::create_directories(work);

  struct Case {
    const char* what;
    // Each listed directory gets the statement sample for its own case only. It is removed
    // afterwards, so the cases share one tree without seeing each other's files.
    std::vector<fs::path> samples;  // directories that get a chase sample
    std::optional<std::string> given;
    // Brace-built as the current directory, then the executable file. An empty slot skips that
    // part of the search.
    SearchPlaces places;
    std::optional<fs::path> expected;  // nothing: the missing-samples error
  };
  const fs::path chase_in_work = work / "apps/web/public/samples";
  const std::vector<Case> cases = {
      {"an existing directory is used even without samples", {chase_in_work}, empty_dir.string(),
       {work, deep_exe}, empty_dir},
      {"a given file is ignored", {chase_in_work}, (deep_exe).string(), {work, deep_exe}, chase_in_work},
      {"a given missing path is ignored", {chase_in_work}, (root / "missing").string(), {work, deep_exe},
       chase_in_work},
      {"current directory first", {chase_in_work, deep_bin / "samples"}, std::nullopt, {work, deep_exe},
       chase_in_work},
      {"one level up, not normalised", {root / "w1/w2/apps/web/public/samples"}, std::nullopt, {work, deep_exe},
       work / "../apps/web/public/samples"},
      {"two levels up", {root / "w1/apps/web/public/samples"}, std::nullopt, {work, deep_exe},
       work / "../../apps/web/public/samples"},
      {"three levels up is too far", {root / "apps/web/public/samples"}, std::nullopt, {work, std::nullopt},
       std::nullopt},
      {"executable directory: the web samples before plain samples",
       {deep_bin / "samples", deep_bin / "apps/web/public/samples"}, std::nullopt, {work, deep_exe},
       deep_bin / "apps/web/public/samples"},
      {"executable directory: plain samples", {deep_bin / "samples"}, std::nullopt, {work, deep_exe},
       deep_bin / "samples"},
      {"the seventh ancestor is searched", {root / "a/b/samples"}, std::nullopt, {std::nullopt, deep_exe},
       root / "a/b/samples"},
      {"the eighth ancestor is not", {root / "a/samples"}, std::nullopt, {std::nullopt, deep_exe}, std::nullopt},
      {"an unreadable current directory is skipped", {deep_bin / "samples"}, std::nullopt,
       {std::nullopt, deep_exe}, deep_bin / "samples"},
      {"no place at all", {chase_in_work}, std::nullopt, {std::nullopt, std::nullopt}, std::nullopt},
  };
  for (const Case& c : cases) {
    for (const fs::path& directory : c.samples) touch(directory / "chase-business-3p.pdf");
    // The given path goes in as optional text, the way it comes from the arguments.
    const Result<fs::path> located = locate_samples_dir(c.given, c.places);
    if (c.expected) {
      ASSERT_TRUE(located.ok()) << c.what << ": " << located.error();
      EXPECT_EQ(*located, *c.expected) << c.what;
    } else {
      // On an unexpected success, the path that was found is printed.
      ASSERT_FALSE(located.ok()) << c.what << ": " << *located;
      EXPECT_EQ(located.error(), kMissingSamplesLine) << c.what;
    }
    // Only the files are removed and the directories stay. A directory without the sample never
    // matches, as the "plain samples" case after the web-samples case shows.
    for (const fs::path& directory : c.samples) fs::remove(directory / "chase-business-3p.pdf");
  }
}

TEST(LocateSamplesDir, AnyEntryNamedLikeTheChaseSampleQualifies) {
  ScratchDir scratch;
  const fs::path samples = scratch / "apps/web/public/samples";
  fs::create_directories(samples / "chase-business-3p.pdf");  // a directory of that name
  // Only the name is looked at: a directory with that name counts.
  EXPECT_EQ(*locate_samples_dir(std::nullopt, {scratch.path(), std::nullopt}), samples);
  fs::remove(samples / "chase-business-3p.pdf");
  fs::create_symlink(scratch / "nothing-here", samples / "chase-business-3p.pdf");  // dangling
  // A link to nothing still counts, so the search does not follow the entry to see what it is.
  EXPECT_EQ(*locate_samples_dir(std::nullopt, {scratch.path(), std::nullopt}), samples);
}

// The executable's directory /opt comes first, then its only ancestor /, each with both
// candidates. The list stops at the root instead of repeating it, and with no current directory
// nothing comes before them.
TEST(LocateSamplesDir, CandidatesStopAtTheRoot) {
  const std::vector<fs::path> candidates = sample_dir_candidates({std::nullopt, fs::path("/opt/quorvel")});
  const std::vector<fs::path> expected = {"/opt/apps/web/public/samples", "/opt/samples", "/apps/web/public/samples",
                                          "/samples"};
  EXPECT_EQ(candidates, expected);
}

// ---------------------------------------------------------------------------------------------------------------
// The report

TEST(SelftestReport, IndentedJsonWithPathTextAndEscapedDetails) {
  // The path is not valid UTF-8, and make_report replaces the broken sequence with U+FFFD, so the
  // JSON stays valid text.
  const std::string invalid_path = std::string("/samples/caf\xC3") + "/x";  // a cut-off two-byte sequence
  // One failed check is enough to clear all_passed.
  SelftestReport report = make_report(invalid_path, {CheckResult{"first", true, "said \"ok\"\tthen"},
                                                     CheckResult{"second", false, "C:\\path"}});
  EXPECT_FALSE(report.all_passed);
  EXPECT_EQ(report.samples_dir, "/samples/caf\uFFFD/x");
  report.arch = "x86_64";  // the machine's own value is checked by the runs below
  // Two blanks per level, a space after each colon, and quotes, tabs and backslashes escaped.
  // Nothing follows the final brace.
  EXPECT_EQ(report_json(report),
            "{\n"
            "  \"app\": \"Quorvel Desktop\",\n"
            "  \"version\": \"0.1.0\",\n"
            "  \"os\": \"linux\",\n"
            "  \"arch\": \"x86_64\",\n"
            "  \"ocrEngine\": \"Tesseract OCR (Native On-Device, pages rendered by Poppler) + Tesseract TSV "
            "fallback\",\n"
            "  \"samplesDir\": \"/samples/caf\uFFFD/x\",\n"
            "  \"allPassed\": false,\n"
            "  \"checks\": [\n"
            "    {\n"
            "      \"name\": \"first\",\n"
            "      \"passed\": true,\n"
            "      \"detail\": \"said \\\"ok\\\"\\tthen\"\n"
            "    },\n"
            "    {\n"
            "      \"name\": \"second\",\n"
            "      \"passed\": false,\n"
            "      \"detail\": \"C:\\\\path\"\n"
            "    }\n"
            "  ]\n"
            "}");
  // A single passing check counts as all passed, and so does a report with no checks at all.
  EXPECT_TRUE(make_report("/s", {CheckResult{"only", true, ""}}).all_passed);
  EXPECT_TRUE(report_json(make_report("/s", {})).ends_with("  \"allPassed\": true,\n  \"checks\": []\n}"));
}

// ---------------------------------------------------------------------------------------------------------------
// Whole runs

TEST(HeadlessSelftest, WithoutSamplesAnywherePrintsTheErrorLineOnly) {
  // The program is copied to a place with no samples above it, so only a given directory or the
  // current directory could supply them.
  ScratchDir scratch;
  // A copy of the program far from the repository, started from a directory without samples.
  fs::create_directories(scratch / "bin");
  fs::create_directories(scratch / "cwd");
  fs::copy_file(QUORVEL_BINARY, scratch / "bin/quorvel");
  // Makes sure the owner may run the copy.
  fs::permissions(scratch / "bin/quorvel", fs::perms::owner_exec, fs::perm_options::add);
  // A plain file, used by the case that gives a file as the samples directory.
  touch(scratch / "cwd/not-a-directory");
  ChildSetup setup{scratch / "bin/quorvel", scratch / "cwd", std::nullopt};
  // Four ways to end up with no samples: none given, --samples-dir as the last argument, a file,
  // and a path that does not exist. Each must end with status 1 and only the missing-samples line.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--headless-selftest"},
           {"--headless-selftest", "--samples-dir"},
           {"--headless-selftest", "--samples-dir", (scratch / "cwd/not-a-directory").string()},
           {"--headless-selftest", "--samples-dir", (scratch / "missing").string()}}) {
    const ChildRun run = run_child(setup, arguments, scratch.path());
    // Labelled by the last argument, which differs in each of the four cases.
    EXPECT_EQ(run.exit_status, 1) << arguments.back();
    EXPECT_EQ(run.out, "") << arguments.back();
    EXPECT_EQ(run.err, std::string(kMissingSamplesLine) + "\n") << arguments.back();
  }

  // Beside the program's directory, a "samples" directory holding only the Chase statement is found and used.
  fs::create_directories(scratch / "samples");
  fs::copy_file(kCommittedSamples / "chase-business-3p.pdf", scratch / "samples/chase-business-3p.pdf");
  fs::create_directories(scratch / "tmp");
  // TMPDIR points into scratch, so the check for leftover work folders looks at a folder this test
  // owns.
  setup.temp_dir = scratch / "tmp";
  const ChildRun run = run_child(setup, {"--headless-selftest"}, scratch.path());
  // Status 1: the search succeeded, but the other samples are missing, so checks fail.
  EXPECT_EQ(run.exit_status, 1);
  const SelftestReport report = parse_printed_report(run.out);
  EXPECT_EQ(report.samples_dir, (scratch / "samples").string());
  ASSERT_EQ(check_names(report), kCheckOrder);
  // The core check stops at the first missing file, the tampered sample. The text after the colon
  // comes from the PDF library and is not pinned.
  EXPECT_TRUE(report.checks[0].detail.starts_with("Failed to load PDF '" +
                                                  (scratch / "samples/tampered-discrepancy.pdf").string() + "': "))
      << report.checks[0].detail;
  // The batch check copies the samples in turn and reports the first one it cannot copy.
  EXPECT_EQ(report.checks[2].detail, "Failed copying tampered-discrepancy.pdf: No such file or directory");
  // No work folder is left behind, even though the checks failed.
  EXPECT_EQ(names_in(scratch / "tmp"), std::vector<std::string>{});
}

// When given explicitly, an empty directory is used as it is.
TEST(HeadlessSelftest, EmptySamplesDirFailsAllThreeChecksAndLeavesNoWorkDirectory) {
  ScratchDir scratch;
  const fs::path empty = scratch / "empty";
  const fs::path temp = scratch / "tmp";
  fs::create_directories(empty);
  fs::create_directories(temp);
  const ChildRun run = run_child({QUORVEL_BINARY, std::nullopt, temp},
                                 {"--headless-selftest", "--samples-dir", empty.string()}, scratch.path());
  EXPECT_EQ(run.exit_status, 1);
  // Failed checks are reported in the JSON only; nothing, not even the PDF library, writes to standard error.
  EXPECT_EQ(run.err, "");
  const SelftestReport report = parse_printed_report(run.out);
  EXPECT_FALSE(report.all_passed);
  EXPECT_EQ(report.samples_dir, empty.string());
  ASSERT_EQ(check_names(report), kCheckOrder);
  for (const CheckResult& check : report.checks) EXPECT_FALSE(check.passed) << check.name;
  // Each check names the first sample it needed: the statement for the core check, the scan for
  // OCR, and the statement again as the first file the batch copies.
  EXPECT_TRUE(report.checks[0].detail.starts_with("Failed to load PDF '" + (empty / "chase-business-3p.pdf").string() +
                                                  "': "))
      << report.checks[0].detail;
  // A missing scan gets its own line instead of a load failure.
  EXPECT_EQ(report.checks[1].detail, "Missing scanned PDF sample at " + (empty / "scanned-chase-image.pdf").string());
  EXPECT_EQ(report.checks[2].detail, "Failed copying chase-business-3p.pdf: No such file or directory");
  EXPECT_EQ(names_in(temp), std::vector<std::string>{});
}

// The child starts in the source tree, so the current-directory step of the search finds the
// committed samples.
TEST(HeadlessSelftest, PassesOnTheCommittedSamplesFoundFromTheCurrentDirectory) {
  ScratchDir scratch;
  const fs::path temp = scratch / "tmp";
  fs::create_directories(temp);
  const ChildRun run =
      run_child({QUORVEL_BINARY, fs::path(QUORVEL_SOURCE_DIR), temp}, {"--headless-selftest"}, scratch.path());
  EXPECT_EQ(run.err, "");
  // The expected path is spelled the way the search builds it from the current directory.
  expect_all_passed(run, fs::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples");
  // The layout of the report: two blanks per level, ": " after keys, a final line break.
  EXPECT_TRUE(run.out.starts_with("{\n  \"app\": \"Quorvel Desktop\",\n  \"version\": \"0.1.0\",\n  \"os\": \"linux\",\n"))
      << run.out;
  // Confirms that the first check sits at the indentation of a list element.
  EXPECT_NE(run.out.find("\n  \"checks\": [\n    {\n      \"name\": \"native_core_reconciliation\",\n"),
            std::string::npos)
      << run.out;
  const SelftestReport report = parse_printed_report(run.out);
  // An assertion, so the indexing below stays in range.
  ASSERT_EQ(report.checks.size(), 3u);
  // The tampered amount sits in the 35th row of the committed statement (row index 34 in its ground truth).
  EXPECT_EQ(report.checks[0].detail,
            "chase-business-3p.pdf (44 txns, $0.00 diff, engine=pdf_vector) & tampered-discrepancy.pdf (+$42.50 "
            "variance pinpointed at row #35)");
  // The committed scan holds ten rows.
  EXPECT_TRUE(report.checks[1].detail.starts_with("scanned-chase-image.pdf verified 0 vector spans -> offline OCR ("))
      << report.checks[1].detail;
  // The span count between the two fixed ends may vary and is not pinned.
  EXPECT_TRUE(report.checks[1].detail.ends_with(" spans -> 10 txns RECONCILED ($0.00 diff)")) << report.checks[1].detail;
  // Three files go in: two reconcile and one is withheld.
  EXPECT_EQ(report.checks[2].detail,
            "batch processed 3 PDFs -> 2 reconciled (chase + scanned OCR -> .qbo + .xlsx), 1 withheld as "
            "needs_review (tampered), manifest verified");
  // The work folders are gone after a passing run.
  EXPECT_EQ(names_in(temp), std::vector<std::string>{});
}

// Generated samples with different bytes show that the checks do not rely on the exact contents of
// the committed files.
TEST(HeadlessSelftest, PassesOnSamplesGeneratedWithAnotherSeed) {
  ScratchDir scratch;
  const fs::path generated = scratch / "generated";
  const std::string command = "/usr/bin/python3 '" + std::string(QUORVEL_SOURCE_DIR) +
                              "/tools/samples/generate.py' --seed 917 --no-ocr-check --out '" + generated.string() +
                              "' >/dev/null";
  // Only the generator's exit status is checked, and its output is discarded.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_TRUE(fs::exists(generated / "scanned-chase-image.pdf"));
  // Fails the test if the generator reproduced the committed statement despite the other seed.
  ASSERT_NE(read_file(generated / "chase-business-3p.pdf"), read_file(kCommittedSamples / "chase-business-3p.pdf"));
  const fs::path temp = scratch / "tmp";
  fs::create_directories(temp);
  const ChildRun run = run_child({QUORVEL_BINARY, std::nullopt, temp},
                                 {"--headless-selftest", "--samples-dir", generated.string()}, scratch.path());
  expect_all_passed(run, generated);
  EXPECT_EQ(names_in(temp), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------------------------------------------
// OCR routes that all fail

constexpr const char* kRecogniserError = "stand-in recogniser: no text found";
// The error texts returned by the failing routes below, so details can be compared exactly.
constexpr const char* kTesseractError =
    "Local Tesseract OCR requires 'pdftoppm' (Poppler) in PATH to rasterize PDF pages: No such file or directory";

// Answers in the recogniser's JSON form with only an error member. strdup gives a malloc'd copy,
// which release_answer frees.
char* failing_recogniser(const char*) {
  const std::string answer = std::string("{\"error\":\"") + kRecogniserError + "\"}";
  return ::strdup(answer.c_str());
}
// The release that matches the strdup above.
void release_answer(char* text) { std::free(text); }
// Fails as if pdftoppm were not on PATH, whatever path it is given.
Result<pdf_ocr::PdfSpanExtraction> failing_tesseract(const std::string&, const std::optional<std::string>&) {
  return make_error(kTesseractError);
}
// The in-memory forms forward to the path forms, so both kinds of route give the same error.
char* failing_recogniser_in_memory(const char* name, const char*, size_t) { return failing_recogniser(name); }
Result<pdf_ocr::PdfSpanExtraction> failing_tesseract_in_memory(const pdf_ocr::PdfInMemory& pdf,
                                                               const std::optional<std::string>& tesseract_path) {
  return failing_tesseract(pdf.path, tesseract_path);
}

// Starts from the default routes and swaps the recogniser and Tesseract routes, their in-memory
// forms and the release for the failing ones. Any other route stays the default.
pdf_ocr::SpanRoutes failing_ocr_routes() {
  pdf_ocr::SpanRoutes routes = pdf_ocr::default_span_routes();
  routes.recogniser = failing_recogniser;
  routes.recogniser_in_memory = failing_recogniser_in_memory;
  routes.release = release_answer;
  routes.tesseract = failing_tesseract;
  routes.tesseract_in_memory = failing_tesseract_in_memory;
  return routes;
}

// The checks with TMPDIR naming `temp` for their length.
std::vector<CheckResult> run_checks_in(const fs::path& temp, const pdf_ocr::SpanRoutes& routes) {
  // Remembers TMPDIR, absence included, so it can be restored afterwards, since setenv changes it
  // for this whole process.
  const char* previous = std::getenv("TMPDIR");
  const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("TMPDIR", temp.c_str(), 1);
  std::vector<CheckResult> checks = run_checks(kCommittedSamples, 1700000000, routes);
  // Restores the old value, or removes TMPDIR if it was unset before.
  if (saved) ::setenv("TMPDIR", saved->c_str(), 1); else ::unsetenv("TMPDIR");
  return checks;
}

// With OCR failing, the core check still passes and the scan check fails with the Tesseract error.
// The batch then counts the scan as an error instead of a reconciled file.
TEST(SelftestChecks, FailingOcrRoutesFailOnlyTheScanAndTheBatchCounts) {
  ScratchDir scratch;
  const std::vector<CheckResult> checks = run_checks_in(scratch.path(), failing_ocr_routes());

  ASSERT_EQ(checks.size(), 3u);
  EXPECT_TRUE(checks[0].passed) << checks[0].detail;
  EXPECT_EQ(checks[1], (CheckResult{std::string(kScannedOcrCheck), false, kTesseractError}));
  EXPECT_EQ(checks[2], (CheckResult{std::string(kWatchFolderCheck), false,
                                    "Expected 2 reconciled + 1 needs_review, got reconciled=1, needs_review=1, "
                                    "errors=1"}));
  // No work folder remains, even though two checks failed.
  EXPECT_EQ(names_in(scratch.path()), std::vector<std::string>{});

  // One failed check clears all_passed.
  const SelftestReport report = make_report(kCommittedSamples, checks);
  EXPECT_FALSE(report.all_passed);
}

// TMPDIR may name a directory, two levels deep, that does not exist yet. The checks create it and
// leave it empty.
TEST(SelftestChecks, ATemporaryDirectoryThatDoesNotExistYetIsCreated) {
  ScratchDir scratch;
  const fs::path temp = scratch / "not" / "yet";
  const std::vector<CheckResult> checks = run_checks_in(temp, failing_ocr_routes());
  ASSERT_EQ(checks.size(), 3u);
  // The batch run took place in its work directory: only the scan, which OCR cannot read here, is missing.
  EXPECT_EQ(checks[2].detail,
            "Expected 2 reconciled + 1 needs_review, got reconciled=1, needs_review=1, errors=1");
  EXPECT_TRUE(fs::is_directory(temp));
  EXPECT_EQ(names_in(temp), std::vector<std::string>{});
}

// A FIFO, a link to /dev/zero and a link to a real sample are each refused as not regular before
// being read. So even a link to a good file counts as not regular.
TEST(SelftestChecks, ASampleThatIsNotARegularFileFailsAtOnce) {
  ScratchDir scratch;
  const fs::path samples = scratch / "samples";
  fs::create_directories(samples);
  ASSERT_EQ(::mkfifo((samples / "chase-business-3p.pdf").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", samples / "tampered-discrepancy.pdf");
  fs::create_symlink(kCommittedSamples / "scanned-chase-image.pdf", samples / "scanned-chase-image.pdf");
  // Called directly, with this process's TMPDIR unchanged.
  const std::vector<CheckResult> checks = run_checks(samples, 1700000000, failing_ocr_routes());
  ASSERT_EQ(checks.size(), 3u);
  const auto not_regular = [&samples](const char* name) {
    return "Failed to load PDF '" + (samples / name).string() + "': not a regular file";
  };
  EXPECT_EQ(checks[0].detail, not_regular("chase-business-3p.pdf"));
  // The scan check names its own sample instead of stopping at the statement's failure.
  EXPECT_EQ(checks[1].detail, not_regular("scanned-chase-image.pdf"));
  // The batch names the first file it tried to copy.
  EXPECT_EQ(checks[2].detail, "Failed copying chase-business-3p.pdf: not a regular file");
}

}  // namespace
}  // namespace quorvel::selftest
