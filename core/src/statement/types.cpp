// Identifiers and display names of the enumerations.
#include "statement/types.h"

namespace quorvel::types {

// The switch names all eight enumerators, so the trailing return is reached only for a value
// outside the enum, such as one cast from 9. These ids must stay equal, and in the same order, to
// the kIds list in read_bank_profile. bank_profile_from_id also depends on no two ids being equal.
std::string_view bank_profile_id(BankProfile profile) {
  switch (profile) {
    case BankProfile::chase: return "chase";
    case BankProfile::bank_of_america: return "bank_of_america";
    case BankProfile::wells_fargo: return "wells_fargo";
    case BankProfile::mercury: return "mercury";
    case BankProfile::stripe: return "stripe";
    case BankProfile::wise: return "wise";
    case BankProfile::amex: return "amex";
    case BankProfile::universal_adaptive: return "universal_adaptive";
  }
  return "universal_adaptive";
}

std::string_view bank_profile_display_name(BankProfile profile) {
  switch (profile) {
    case BankProfile::chase: return "Chase Business / Banking";
    case BankProfile::bank_of_america: return "Bank of America";
    case BankProfile::wells_fargo: return "Wells Fargo";
    case BankProfile::mercury: return "Mercury";
    case BankProfile::stripe: return "Stripe Balance";
    case BankProfile::wise: return "Wise Business";
    case BankProfile::amex: return "American Express";
    case BankProfile::universal_adaptive: return "Universal Adaptive";
  }
  return "Universal Adaptive";
}

// Scans the eight profiles in enum order and compares each id exactly. It inverts bank_profile_id,
// so "wise" gives wise, while "Wise" or "" gives nullopt.
std::optional<BankProfile> bank_profile_from_id(std::string_view id) {
  for (BankProfile profile : kAllBankProfiles) {
    if (bank_profile_id(profile) == id) return profile;
  }
  return std::nullopt;
}

std::string_view direction_id(TransactionDirection direction) {
  switch (direction) {
    case TransactionDirection::credit: return "credit";
    case TransactionDirection::debit: return "debit";
  }
  return "credit";
}

// The comparison is exact and case-sensitive, so "Debit" gives nullopt rather than debit.
std::optional<TransactionDirection> direction_from_id(std::string_view id) {
  if (id == "credit") return TransactionDirection::credit;
  if (id == "debit") return TransactionDirection::debit;
  return std::nullopt;
}

}  // namespace quorvel::types
