// Turns the exception an outside library threw into our error value, for the adapters that call such libraries.
#pragma once

#include <string_view>

#include "support/result.h"

namespace quorvel::desktop {

// Call only inside a catch block: "<step>: <what the exception says>", "out of memory" for an allocation
// failure, "unknown failure" for anything that is not a std::exception.
[[nodiscard]] Error error_from_current_exception(std::string_view step);

}  // namespace quorvel::desktop
