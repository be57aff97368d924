// Transaction ids and FITIDs: stable identifiers derived only from a row's position, date, amount and description.
#include "profiles.h"

#include <map>

#include "sha256.h"
#include "text.h"

namespace quorvel::profiles {
namespace {

constexpr size_t kFitidDigestBytes = 10;

// Upper-case ASCII letters, digits and spaces only, so that punctuation or accents the reader picked up
// differently on a second import do not change the id.
std::string clean_description(std::string_view description) {
  std::string clean;
  for (char c : description) {
    if (text::is_ascii_alpha(c) || text::is_ascii_digit(c) || c == ' ') clean.push_back(c);
  }
  const size_t first = clean.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  const size_t last = clean.find_last_not_of(' ');
  return text::ascii_upper(std::string_view(clean).substr(first, last - first + 1));
}

}  // namespace

std::string transaction_id(uint64_t position) {
  std::string digits = std::to_string(position);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  return "tx-" + digits;
}

void assign_fitids(std::vector<types::Transaction>& transactions) {
  std::map<std::string, uint64_t> tally;
  for (types::Transaction& transaction : transactions) {
    std::string base = transaction.date;
    base += '|';
    base += std::to_string(transaction.amount_cents);
    base += '|';
    base += clean_description(transaction.description);
    const uint64_t occurrence = ++tally[base];
    base += '|';
    base += std::to_string(occurrence);
    const sha256::Digest digest = sha256::digest(base);
    transaction.fitid = "QV" + sha256::to_hex(digest.data(), kFitidDigestBytes, true);
  }
}

}  // namespace quorvel::profiles
