// The version line.
#include "identity/version.h"

namespace quorvel::desktop {

std::string_view version_line() { return "Quorvel Desktop " QUORVEL_VERSION; }

}  // namespace quorvel::desktop
