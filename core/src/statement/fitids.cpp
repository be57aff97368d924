// Transaction ids and FITIDs: stable identifiers derived only from a row's position, date, amount and description.
#include "statement/fitids.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <utility>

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

// A row's identity, "date|amount|description": the rows sharing it are told apart by their order.
void append_identity(std::string& out, const types::Transaction& transaction) {
  out += transaction.date;
  out += '|';
  append_integer(out, transaction.amount_cents);
  out += '|';
  append_clean_description(out, transaction.description);
}

std::string identity_of(const types::Transaction& transaction) {
  std::string identity;
  identity.reserve(transaction.date.size() + transaction.description.size() + 24);
  append_identity(identity, transaction);
  return identity;
}

// The FITIDs of `rows`, whose messages ("identity|occurrence") end at `ends` in one shared text, so that they
// are hashed together.
void give_fitids(std::vector<types::Transaction>& transactions, const std::vector<size_t>& rows,
                 const std::string& messages, const std::vector<size_t>& ends) {
  std::vector<std::string_view> views(rows.size());
  for (size_t at = 0, start = 0; at < rows.size(); start = ends[at++]) {
    views[at] = std::string_view(messages).substr(start, ends[at] - start);
  }
  std::vector<sha256::Digest> digests(rows.size());
  sha256::digest_each(views, digests);
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  for (size_t at = 0; at < rows.size(); ++at) {
    const sha256::Digest& digest = digests[at];
    char fitid[2 + 2 * kFitidDigestBytes] = {'Q', 'V'};
    for (size_t i = 0; i < kFitidDigestBytes; ++i) {
      fitid[2 + 2 * i] = kHexDigits[digest[i] >> 4];
      fitid[3 + 2 * i] = kHexDigits[digest[i] & 0x0F];
    }
    transactions[rows[at]].fitid.assign(fitid, sizeof fitid);
  }
}

void append_message(std::string& messages, std::string_view identity, uint64_t occurrence) {
  messages += identity;
  messages += '|';
  append_integer(messages, occurrence);
}

constexpr size_t kBatchRows = 1024;

size_t batch_count(size_t rows) { return (rows + kBatchRows - 1) / kBatchRows; }

// Every row's identity hashed, a batch of rows per job, so that the count below compares identity texts only
// where hashes meet and never holds the texts of the whole list at once.
std::vector<size_t> identity_hashes(const std::vector<types::Transaction>& transactions, const jobs::Runner& runner) {
  std::vector<size_t> hashes(transactions.size());
  runner(batch_count(transactions.size()), [&](size_t batch) {
    const size_t first = batch * kBatchRows;
    const size_t last = std::min(first + kBatchRows, transactions.size());
    const std::hash<std::string_view> hash;
    std::string identity;
    for (size_t row = first; row < last; ++row) {
      identity.clear();
      append_identity(identity, transactions[row]);
      hashes[row] = hash(identity);
    }
  });
  return hashes;
}

// For every row, how many rows up to and including it share its identity (1 for the first of them). `Row`
// holds a row number and a count: 32 bits for any list that fits in memory today, half the table.
template <class Row>
std::vector<Row> occurrences(const std::vector<types::Transaction>& transactions, const std::vector<size_t>& hashes) {
  const size_t rows = transactions.size();
  std::vector<Row> occurrence(rows, 1);
  size_t slot_count = 16;
  while (slot_count < rows * 2) slot_count *= 2;
  // Open addressing over row numbers + 1 (0 is an empty slot); a slot names the latest row of its identity,
  // whose occurrence the next row of that identity counts on from. Equal hashes are only a hint: the identity
  // texts decide.
  std::vector<Row> slots(slot_count, 0);
  std::string identity;
  std::string other;
  for (size_t row = 0; row < rows; ++row) {
    size_t slot = hashes[row] & (slot_count - 1);
    bool built = false;
    for (; slots[slot] != 0; slot = (slot + 1) & (slot_count - 1)) {
      const size_t seen = static_cast<size_t>(slots[slot]) - 1;
      if (hashes[seen] != hashes[row]) continue;
      if (!built) {
        identity.clear();
        append_identity(identity, transactions[row]);
        built = true;
      }
      other.clear();
      append_identity(other, transactions[seen]);
      if (other == identity) {
        occurrence[row] = static_cast<Row>(occurrence[seen] + 1);
        break;
      }
    }
    slots[slot] = static_cast<Row>(row + 1);
  }
  return occurrence;
}

// The FITIDs of every row from its identity and occurrence, a batch of rows per job: the messages of a batch
// are hashed together so that the hashing fills its vector lanes, and a long statement holds a few batches of
// them, not all. A batch writes the FITIDs of its own rows only.
template <class Row>
void give_all_fitids(std::vector<types::Transaction>& transactions, const std::vector<Row>& occurrence,
                     const jobs::Runner& runner) {
  runner(batch_count(transactions.size()), [&](size_t batch) {
    const size_t first = batch * kBatchRows;
    const size_t count = std::min(kBatchRows, transactions.size() - first);
    std::string identity;
    std::string messages;
    std::vector<size_t> rows(count);
    std::vector<size_t> ends(count);
    for (size_t i = 0; i < count; ++i) {
      identity.clear();
      append_identity(identity, transactions[first + i]);
      append_message(messages, identity, static_cast<uint64_t>(occurrence[first + i]));
      rows[i] = first + i;
      ends[i] = messages.size();
    }
    give_fitids(transactions, rows, messages, ends);
  });
}

template <class Row>
void assign_fitids_counting_in(std::vector<types::Transaction>& transactions, const jobs::Runner& runner) {
  const std::vector<Row> occurrence = occurrences<Row>(transactions, identity_hashes(transactions, runner));
  give_all_fitids(transactions, occurrence, runner);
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
  if (transactions.size() < std::numeric_limits<uint32_t>::max()) {
    assign_fitids_counting_in<uint32_t>(transactions, runner);
  } else {
    assign_fitids_counting_in<uint64_t>(transactions, runner);
  }
}

FitidTally tally_fitids(const std::vector<types::Transaction>& transactions) {
  FitidTally tally;
  tally.identities.reserve(transactions.size());
  tally.rows_by_identity.reserve(transactions.size());
  for (size_t row = 0; row < transactions.size(); ++row) {
    tally.identities.push_back(identity_of(transactions[row]));
    tally.rows_by_identity[tally.identities.back()].push_back(row);
  }
  return tally;
}

std::vector<size_t> reassign_fitids(FitidTally& tally, std::vector<types::Transaction>& transactions,
                                    const std::vector<size_t>& changed) {
  // A changed row always gets its FITID again (the row given may carry any); a row that leaves or joins an
  // identity moves the occurrence numbers of the later rows of that identity by one.
  std::vector<size_t> renewed;
  for (const size_t row : changed) {
    renewed.push_back(row);
    std::string identity = identity_of(transactions[row]);
    if (identity == tally.identities[row]) continue;
    const auto left = tally.rows_by_identity.find(tally.identities[row]);
    std::vector<size_t>& before = left->second;
    const auto after_left = before.erase(std::lower_bound(before.begin(), before.end(), row));
    renewed.insert(renewed.end(), after_left, before.end());
    if (before.empty()) tally.rows_by_identity.erase(left);
    std::vector<size_t>& joined = tally.rows_by_identity[identity];
    const auto placed = joined.insert(std::lower_bound(joined.begin(), joined.end(), row), row);
    renewed.insert(renewed.end(), placed + 1, joined.end());
    tally.identities[row] = std::move(identity);
  }
  std::sort(renewed.begin(), renewed.end());
  renewed.erase(std::unique(renewed.begin(), renewed.end()), renewed.end());

  std::string messages;
  std::vector<size_t> ends(renewed.size());
  for (size_t at = 0; at < renewed.size(); ++at) {
    const std::string& identity = tally.identities[renewed[at]];
    const std::vector<size_t>& sharing = tally.rows_by_identity.find(identity)->second;
    const auto place = std::lower_bound(sharing.begin(), sharing.end(), renewed[at]);
    append_message(messages, identity, static_cast<uint64_t>(place - sharing.begin()) + 1);
    ends[at] = messages.size();
  }
  give_fitids(transactions, renewed, messages, ends);
  return renewed;
}

}  // namespace quorvel::fitids
