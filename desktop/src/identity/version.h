// The program's name and version as it prints and reports them.
#pragma once

#include <string_view>

namespace quorvel::desktop {

inline constexpr std::string_view kAppName = "Quorvel Desktop";
inline constexpr std::string_view kAppVersion = QUORVEL_VERSION;
// "Quorvel Desktop 0.1.0".
std::string_view version_line();

}  // namespace quorvel::desktop
