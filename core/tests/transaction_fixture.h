// One transaction row for tests that build whole statements: its identity as given, the rest fixed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "statement/types.h"

namespace quorvel::fixture {

// Page 1, line 12, direction from the sign, a stale FITID and no optional fields.
inline types::Transaction transaction(std::string id, std::string date, int64_t amount_cents, std::string description) {
  types::Transaction t;
  t.id = std::move(id);
  t.page = 1;
  t.line_index = 12;
  t.date = std::move(date);
  t.raw_date = "Jan 5";
  t.payee = description.substr(0, 10);
  t.description = std::move(description);
  t.section = "Transactions";
  t.amount_cents = amount_cents;
  t.direction = types::direction_for_amount(amount_cents);
  t.fitid = "QVSTALE";
  return t;
}

}  // namespace quorvel::fixture
