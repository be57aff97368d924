// The program's identity as texts for its reports.
#include "identity/runtime_identity.h"

namespace quorvel::runtime_identity {

std::string machine_architecture() { return std::string(kArchitecture); }

}  // namespace quorvel::runtime_identity
