// Mode selection from the program's arguments.
#include "app/command_line.h"

#include <algorithm>
#include <string_view>

namespace quorvel::command_line {
namespace {

bool contains(const std::vector<std::string>& arguments, std::string_view wanted) {
  return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

// The argument after the first "--samples-dir" that has one; it is taken unchanged, even when it looks
// like a switch itself.
std::optional<std::string> samples_dir_argument(const std::vector<std::string>& arguments) {
  for (size_t i = 0; i + 1 < arguments.size(); ++i) {
    if (arguments[i] == "--samples-dir") return arguments[i + 1];
  }
  return std::nullopt;
}

}  // namespace

Invocation read_invocation(const std::vector<std::string>& arguments) {
  if (contains(arguments, "--version") || contains(arguments, "-V")) return Invocation{Mode::version, std::nullopt};
  if (contains(arguments, "--headless-selftest")) {
    return Invocation{Mode::headless_selftest, samples_dir_argument(arguments)};
  }
  return Invocation{Mode::window, std::nullopt};
}

}  // namespace quorvel::command_line
