// The machine architecture as the kernel reports it.
#include "app/runtime_identity.h"

#include <sys/utsname.h>

namespace quorvel::runtime_identity {
namespace {

// A fallback fixed at compile time from the target's predefined macro, for example "x86_64" when
// __x86_64__ is set.
constexpr std::string_view kBuildArchitecture =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#elif defined(__i386__)
    "i686";
#elif defined(__arm__)
    "arm";
#else
    "unknown";
#endif

}  // namespace

std::string machine_architecture() {
  utsname names{};
  // A failed uname or an empty machine field falls back to the build's name.
  if (::uname(&names) != 0 || names.machine[0] == '\0') return std::string(kBuildArchitecture);
  return std::string(names.machine);
}

}  // namespace quorvel::runtime_identity
