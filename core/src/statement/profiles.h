// Bank profile and statement header, transaction rows and warnings: laid-out lines to a statement.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "statement/layout.h"
#include "statement/types.h"
#include "support/jobs.h"
#include "support/progress.h"

namespace quorvel::profiles {

inline constexpr std::string_view kNoRowsWarning =
    "No transaction rows were detected in this PDF. Verify it contains selectable text (not a flat scanned image).";
inline constexpr std::string_view kMissingBalanceWarning =
    "Beginning or Ending balance was not automatically found in the statement header; you can set them manually to "
    "reconcile.";

// Everything the extraction finds in one statement; the reconciliation is computed from it afterwards.
struct ExtractedStatement {
  types::StatementMetadata metadata;
  std::vector<types::Transaction> transactions;
  std::vector<std::string> warnings;
};

// Never fails: missing header facts become defaults, nulls and warnings. `runner` runs independent pieces of the
// work (the FITIDs' hashing); the statement does not depend on it.
[[nodiscard]] ExtractedStatement extract_statement(const layout::DocumentLayout& layout, std::string_view source_file,
                                                   const jobs::Runner& runner = jobs::run_in_order);
// The same, releasing each line of `layout` once its rows are read; `sink` hears the header, rows and FITIDs end.
[[nodiscard]] ExtractedStatement extract_statement(layout::DocumentLayout&& layout, std::string_view source_file,
                                                   const jobs::Runner& runner = jobs::run_in_order,
                                                   const progress::Sink& sink = {});

// The bank whose layout the first 80 lines follow; universal_adaptive when none is recognised.
[[nodiscard]] types::BankProfile detect_bank_profile(std::span<const layout::VisualLine> lines);

// The amount of a balance line: the rightmost cell that reads as an amount, else its rightmost word that does.
[[nodiscard]] std::optional<int64_t> extract_last_amount_in_line(std::span<const layout::Cell> cells);

}  // namespace quorvel::profiles
