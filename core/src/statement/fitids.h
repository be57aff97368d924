// Transaction ids and FITIDs: stable identifiers derived only from a row's position, date, amount and description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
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

// What the FITIDs of a list were made from, kept beside the list so that a change to a few rows gives new
// FITIDs only to the rows whose identity or occurrence number it moves: every row's identity text
// ("date|amount|description") and, per identity, the rows that share it in list order.
struct FitidTally {
  std::vector<std::string> identities;
  std::unordered_map<std::string, std::vector<size_t>> rows_by_identity;
};

// The tally of a list whose FITIDs assign_fitids gave.
[[nodiscard]] FitidTally tally_fitids(const std::vector<types::Transaction>& transactions);

// After the rows at `changed` (positions in `transactions`, any order, repeats allowed) were replaced: the tally
// follows them, and every row whose FITID can differ from what assign_fitids over the whole list would give now
// gets its FITID again. Returns those rows' positions, ascending.
[[nodiscard]] std::vector<size_t> reassign_fitids(FitidTally& tally, std::vector<types::Transaction>& transactions,
                                                  const std::vector<size_t>& changed);

}  // namespace quorvel::fitids
