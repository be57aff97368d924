// The program's command line: which of its modes a list of arguments selects.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel::command_line {

enum class Mode : unsigned char { version, headless_selftest, window };

struct Invocation {
  Mode mode = Mode::window;
  // The directory named after the first "--samples-dir"; only the self-test reads it.
  std::optional<std::string> samples_dir;
  bool operator==(const Invocation&) const = default;
};

// `arguments` holds every argument, the program's own path first; every one of them takes part in the search.
// Switches match whole arguments exactly. "--version" or "-V" anywhere wins over "--headless-selftest"
// anywhere; unknown arguments are ignored.
[[nodiscard]] Invocation read_invocation(const std::vector<std::string>& arguments);

}  // namespace quorvel::command_line
