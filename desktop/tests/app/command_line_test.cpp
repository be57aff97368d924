// Mode selection from the program's arguments.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel::command_line {
namespace {

// One row of the table: a label that names the row when it fails, the whole argument vector as
// read_invocation receives it, and the mode and sample directory it must return.
struct InvocationCase {
  const char* what;
  // The first element is examined like every other one, so it is not skipped as the program's
  // path, as the case "the program path takes part" shows.
  std::vector<std::string> arguments;
  Invocation expected;
};

// An exact --version or -V anywhere selects version mode and drops any directory.
// --headless-selftest selects the self-test. --samples-dir takes the very next argument verbatim,
// the first pair only, and only in self-test mode. Everything else falls to window mode.
TEST(ReadInvocation, SelectsTheModeAndTheSampleDirectory) {
  const Mode version = Mode::version;
  const Mode selftest = Mode::headless_selftest;
  const Mode window = Mode::window;
  const std::vector<InvocationCase> cases = {
      {"version alone", {"quorvel", "--version"}, {version, std::nullopt}},
      {"short version alone", {"quorvel", "-V"}, {version, std::nullopt}},
      {"version after the self-test", {"quorvel", "--headless-selftest", "--version"}, {version, std::nullopt}},
      {"version before the self-test", {"quorvel", "-V", "--headless-selftest", "--samples-dir", "x"},
       {version, std::nullopt}},
      {"the program path takes part", {"--version"}, {version, std::nullopt}},
      {"letter case matters", {"quorvel", "--Version", "-v", "--HEADLESS-SELFTEST"}, {window, std::nullopt}},
      {"nothing appended", {"quorvel", "--version=1", "-VV", "--headless-selftest2"}, {window, std::nullopt}},
      {"self-test without a directory", {"quorvel", "--headless-selftest"}, {selftest, std::nullopt}},
      {"directory before the switch", {"quorvel", "--samples-dir", "/s", "--headless-selftest"}, {selftest, "/s"}},
      {"directory after the switch", {"quorvel", "--headless-selftest", "--samples-dir", "/s"}, {selftest, "/s"}},
      {"the first pair wins", {"quorvel", "--headless-selftest", "--samples-dir", "/a", "--samples-dir", "/b"},
       {selftest, "/a"}},
      {"a directory that looks like a switch", {"quorvel", "--headless-selftest", "--samples-dir", "--x"},
       {selftest, "--x"}},
      {"the directory is the next argument even when it is the mode switch",
       {"quorvel", "--samples-dir", "--headless-selftest"}, {selftest, "--headless-selftest"}},
      {"directory switch as the last argument", {"quorvel", "--headless-selftest", "--samples-dir"},
       {selftest, std::nullopt}},
      {"directory kept exactly, blanks included", {"quorvel", "--headless-selftest", "--samples-dir", " /s "},
       {selftest, " /s "}},
      {"unknown arguments are ignored", {"quorvel", "--frobnicate", "--headless-selftest", "extra"},
       {selftest, std::nullopt}},
      {"a directory without the self-test", {"quorvel", "--samples-dir", "/s"}, {window, std::nullopt}},
      {"no arguments at all", {}, {window, std::nullopt}},
      {"only the program", {"quorvel"}, {window, std::nullopt}},
  };
  // Each row is checked and labelled with its what text, so one failure names its case and the
  // remaining rows still run.
  for (const InvocationCase& c : cases) {
    EXPECT_EQ(read_invocation(c.arguments), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace quorvel::command_line
