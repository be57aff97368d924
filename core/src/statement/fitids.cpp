// Transaction ids and FITIDs: stable identifiers derived only from a row's position, date, amount and description.
#include "statement/fitids.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>

#include "support/sha256.h"
#include "support/text.h"

namespace quorvel::fitids {
namespace {

constexpr size_t kFitidDigestBytes = 10;

// Upper-case ASCII letters, digits and spaces only, so that punctuation or accents the reader picked up
// differently on a second import do not change the id; spaces at either end go.
// Per byte: the upper-case letter or digit it keeps, a space, or 0 for a byte that goes.
constexpr std::array<char, 256> kCleanBytes = [] {
  std::array<char, 256> clean{};
  for (char c = '0'; c <= '9'; ++c) clean[static_cast<unsigned char>(c)] = c;
  for (char c = 'A'; c <= 'Z'; ++c) {
    clean[static_cast<unsigned char>(c)] = c;
    clean[static_cast<unsigned char>(c - 'A' + 'a')] = c;
  }
  clean[static_cast<unsigned char>(' ')] = ' ';
  return clean;
}();

void append_clean_description(std::string& out, std::string_view description) {
  const size_t start = out.size();
  out.resize(start + description.size());
  char* const first = out.data() + start;
  char* next = first;
  for (char c : description) {
    const char kept = kCleanBytes[static_cast<unsigned char>(c)];
    if (kept == ' ' && next == first) continue;
    *next = kept;
    next += kept != 0 ? 1 : 0;
  }
  while (next != first && next[-1] == ' ') --next;
  out.resize(start + static_cast<size_t>(next - first));
}

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  (void)error;  // 24 bytes hold every 64-bit value
  out.append(digits, end);
}

// Where each row's identity ("date|amount|description") sits in one shared text.
struct IdentityTexts {
  std::string text;
  std::vector<std::pair<size_t, size_t>> ranges;  // offset, length

  std::string_view of(size_t row) const { return std::string_view(text).substr(ranges[row].first, ranges[row].second); }
};

IdentityTexts identity_texts(const std::vector<types::Transaction>& transactions) {
  IdentityTexts identities;
  identities.ranges.reserve(transactions.size());
  size_t length = 0;
  for (const types::Transaction& transaction : transactions) {
    length += transaction.date.size() + transaction.description.size() + 24;  // 24: separators and the amount
  }
  identities.text.reserve(length);
  for (const types::Transaction& transaction : transactions) {
    const size_t start = identities.text.size();
    identities.text += transaction.date;
    identities.text += '|';
    append_integer(identities.text, transaction.amount_cents);
    identities.text += '|';
    append_clean_description(identities.text, transaction.description);
    identities.ranges.emplace_back(start, identities.text.size() - start);
  }
  return identities;
}

// For every row, how many rows up to and including it share its identity (1 for the first of them).
std::vector<uint64_t> occurrences(const IdentityTexts& identities) {
  const size_t rows = identities.ranges.size();
  std::vector<uint64_t> occurrence(rows, 1);
  size_t slot_count = 16;
  while (slot_count < rows * 2) slot_count *= 2;
  // Open addressing over row numbers + 1 (0 is an empty slot); a slot names the first row of its identity,
  // whose entry in `tally` counts the rows seen so far.
  std::vector<size_t> slots(slot_count, 0);
  std::vector<uint64_t> tally(rows, 0);
  const std::hash<std::string_view> hash;
  for (size_t row = 0; row < rows; ++row) {
    const std::string_view identity = identities.of(row);
    size_t slot = hash(identity) & (slot_count - 1);
    while (slots[slot] != 0 && identities.of(slots[slot] - 1) != identity) slot = (slot + 1) & (slot_count - 1);
    if (slots[slot] == 0) slots[slot] = row + 1;
    occurrence[row] = ++tally[slots[slot] - 1];
  }
  return occurrence;
}

}  // namespace

std::string transaction_id(uint64_t position) {
  // "tx-" and the position, zero-padded to four digits, written in one buffer.
  char id[3 + 24] = {'t', 'x', '-'};
  const auto [end, error] = std::to_chars(id + 3, id + sizeof id, position);
  (void)error;  // 24 bytes hold every 64-bit value
  const size_t length = static_cast<size_t>(end - (id + 3));
  if (length >= 4) return std::string(id, 3 + length);
  std::memmove(id + 3 + (4 - length), id + 3, length);
  std::memset(id + 3, '0', 4 - length);
  return std::string(id, 3 + 4);
}

void assign_fitids(std::vector<types::Transaction>& transactions) { assign_fitids(transactions, jobs::run_in_order); }

void assign_fitids(std::vector<types::Transaction>& transactions, const jobs::Runner& runner) {
  const IdentityTexts identities = identity_texts(transactions);
  const std::vector<uint64_t> occurrence = occurrences(identities);
  // The rows' messages, "identity|occurrence", are hashed a batch at a time: together, so that the hashing fills
  // its vector lanes, and a batch at a time, so that a long statement holds a few batches of them, not all. A
  // batch writes the FITIDs of its own rows only.
  constexpr size_t kBatchRows = 1024;
  const size_t batches = (transactions.size() + kBatchRows - 1) / kBatchRows;
  runner(batches, [&](size_t batch) {
    const size_t first = batch * kBatchRows;
    const size_t count = std::min(kBatchRows, transactions.size() - first);
    std::string messages;
    std::vector<size_t> ends(count);
    for (size_t i = 0; i < count; ++i) {
      messages += identities.of(first + i);
      messages += '|';
      append_integer(messages, occurrence[first + i]);
      ends[i] = messages.size();
    }
    std::vector<std::string_view> views(count);
    for (size_t i = 0, start = 0; i < count; start = ends[i++]) {
      views[i] = std::string_view(messages).substr(start, ends[i] - start);
    }
    std::vector<sha256::Digest> digests(count);
    sha256::digest_each(views, digests);
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    for (size_t i = 0; i < count; ++i) {
      const sha256::Digest& digest = digests[i];
      char fitid[2 + 2 * kFitidDigestBytes] = {'Q', 'V'};
      for (size_t byte = 0; byte < kFitidDigestBytes; ++byte) {
        fitid[2 + 2 * byte] = kHexDigits[digest[byte] >> 4];
        fitid[3 + 2 * byte] = kHexDigits[digest[byte] & 0x0F];
      }
      transactions[first + i].fitid.assign(fitid, sizeof fitid);
    }
  });
}

}  // namespace quorvel::fitids
