// Checks a statement to the cent: totals against the printed ending, printed running balances row by row.
#pragma once

#include <vector>

#include "statement/types.h"

namespace quorvel::reconcile {

[[nodiscard]] types::ReconciliationSummary reconcile_transactions(
    const types::StatementMetadata& metadata, const std::vector<types::Transaction>& transactions);

}  // namespace quorvel::reconcile
