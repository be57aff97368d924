// Where the running program lives, for finding the modules installed beside it.
#pragma once

#include <string>

namespace quorvel::support {

// The folder of the running executable (symbolic links resolved), or empty when the system cannot say.
[[nodiscard]] std::string executable_directory();

}  // namespace quorvel::support
