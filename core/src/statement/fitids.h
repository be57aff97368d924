// Transaction ids and FITIDs: stable identifiers derived only from a row's position, date, amount and description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "statement/types.h"
#include "support/jobs.h"

namespace quorvel::fitids {

// "tx-0001" for the first position (1-based); at least four digits, never cut.
[[nodiscard]] std::string transaction_id(uint64_t position);

// Gives every transaction its FITID from its date, amount and cleaned description; rows sharing all three are
// told apart by their order. Nothing else changes.
void assign_fitids(std::vector<types::Transaction>& transactions);
// The same, with the hashing run by `runner` a batch of rows per job; the FITIDs do not depend on the runner.
void assign_fitids(std::vector<types::Transaction>& transactions, const jobs::Runner& runner);

}  // namespace quorvel::fitids
