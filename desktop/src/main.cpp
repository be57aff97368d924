// Process entry: reads the command line and decides the mode and the exit status.
#include <cstdio>
#include <string>
#include <string_view>

#include "version.h"

namespace {
bool has_argument(int argc, char** argv, std::string_view wanted) {
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == wanted) return true;
  }
  return false;
}
}  // namespace

int main(int argc, char** argv) {
  if (has_argument(argc, argv, "--version") || has_argument(argc, argv, "-V")) {
    std::printf("%s\n", std::string(quorvel::desktop::version_line()).c_str());
    return 0;
  }
  std::fprintf(stderr, "quorvel: the window is not available in this build; use --version or --headless-selftest\n");
  return 2;
}
