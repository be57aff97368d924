// The row pass of the extraction: sections, column headers and transaction rows with their continuation lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "statement/date.h"
#include "statement/layout.h"
#include "statement/types.h"
#include "support/progress.h"

namespace quorvel::profiles {

struct RowPassInput {
  types::BankProfile profile = types::BankProfile::universal_adaptive;
  std::optional<date::StatementPeriod> period;
  int32_t default_year = 2026;  // the year of row dates printed without one when no period is known
  std::string_view source_file;
  // Told as the releasing pass frees the lines, about every progress::kFreedBytesPerCall; none when null.
  const progress::Sink* progress = nullptr;
};

// Transactions in the order their rows appear, every field but the FITID filled.
[[nodiscard]] std::vector<types::Transaction> read_transaction_rows(std::span<const layout::VisualLine> lines,
                                                                    const RowPassInput& input);
// The same over a layout's lines, releasing each page's storage once its last line is read, and the list of lines
// as far as it is read: the rows keep their own text.
[[nodiscard]] std::vector<types::Transaction> read_transaction_rows(layout::DocumentLayout&& layout,
                                                                    const RowPassInput& input);

}  // namespace quorvel::profiles
