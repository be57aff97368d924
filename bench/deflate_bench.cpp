// Our deflate next to zlib level 6 on the Transactions sheet of a 5,000-row statement: output size and speed.
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "deflate.h"
#include "export_xlsx.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds a synthetic statement with one deposit in every five rows. The date cycles months 1 to 12
// and days 10 to 27, and months 1 to 9 get a leading zero: i = 0 gives "2024-01-10" and i = 11
// gives "2024-12-21". Each amount is 100 plus (i * 7919) % 500000 cents, and rows fill pages of
// 45.
quorvel::types::StatementResult statement_of(int rows) {
  quorvel::types::StatementResult s;
  s.metadata.file_name = "bench.pdf";
  s.metadata.bank_name = "Chase";
  s.metadata.beginning_balance_cents = 1000000;
  int64_t balance = 1000000;
  for (int i = 0; i < rows; ++i) {
    quorvel::types::Transaction t;
    t.date =
        "2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "-" + std::to_string(10 + i % 18);
    t.payee = "Vendor " + std::to_string((i * 37) % 211);
    t.description = "CARD PURCHASE " + t.payee + " REF " + std::to_string(100000 + i * 7);
    t.section = i % 5 == 0 ? "Deposits and Additions" : "Electronic Withdrawals";
    t.amount_cents = (i % 5 == 0 ? 1 : -1) * (100 + (i * 7919) % 500000);
    balance += t.amount_cents;
    t.running_balance_cents = balance;
    t.page = static_cast<uint32_t>(1 + i / 45);
    t.fitid = "QV" + std::to_string(1000000000 + i * 104729);
    s.transactions.push_back(t);
  }
  s.metadata.ending_balance_cents = balance;
  return s;
}

// Reads a little-endian 32-bit value. The top byte is cast to uint32_t before the 24-bit shift so
// that it lands as unsigned.
uint32_t read32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The sixth entry of the package (the Transactions sheet), inflated with zlib.
std::string transactions_sheet(const std::vector<uint8_t>& package) {
  // Takes the end-of-central-directory record as the last 22 bytes, so the package must have no
  // archive comment; its offset 16 holds where the central directory starts.
  const size_t end = package.size() - 22;
  size_t central = read32(package, end + 16);
  // Skips five central-directory entries, each 46 fixed bytes plus the name length at offset 28.
  // Stepping only by the name length relies on the entries carrying no extra field or comment.
  for (int i = 0; i < 5; ++i) {
    central += 46 + (package[central + 28] | (package[central + 29] << 8));
  }
  // In a central entry, offset 20 holds the compressed size, 24 the uncompressed size and 42 the
  // local header's offset.
  const uint32_t compressed = read32(package, central + 20);
  const uint32_t size = read32(package, central + 24);
  const size_t local = read32(package, central + 42);
  // The data follows the 30-byte local header and its name; the local extra-field length is not
  // added, so it must be zero.
  const size_t data = local + 30 + (package[local + 26] | (package[local + 27] << 8));
  std::string out(size, '\0');
  z_stream stream{};
  // Window bits of -15 select raw deflate with no zlib header, which is how zip entries are
  // stored.
  inflateInit2(&stream, -15);
  stream.next_in = const_cast<Bytef*>(package.data() + data);
  stream.avail_in = compressed;
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = size;
  inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  return out;
}

// Compresses the same raw format at level 6 with zlib's default memory level and strategy.
// deflateBound sizes the buffer so that a single Z_FINISH call can hold the whole output.
std::vector<uint8_t> zlib_raw_level6(const std::string& input) {
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&stream, input.size()));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// Keeps the fastest of `rounds` runs rather than a median. The 1e30 start is replaced by the first
// run; with zero rounds it is returned as is.
template <class F>
double best_seconds(int rounds, F&& run) {
  double best = 1e30;
  for (int i = 0; i < rounds; ++i) {
    const Clock::time_point start = Clock::now();
    run();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  return best;
}

}  // namespace

int main() {
  const quorvel::Result<quorvel::exporter::ExportBinaryResult> workbook =
      quorvel::exporter::export_xlsx(statement_of(5000));
  if (!workbook.ok()) {
    std::fprintf(stderr, "deflate_bench: %s\n", workbook.error().c_str());
    return 1;
  }
  const std::string sheet = transactions_sheet(workbook->bytes);
  size_t ours_size = 0;
  size_t zlib_size = 0;
  // Each round overwrites the size, so the figure printed is that of the last round.
  const double ours = best_seconds(5, [&] { ours_size = quorvel::compress::deflate_raw(sheet).size(); });
  const double theirs = best_seconds(5, [&] { zlib_size = zlib_raw_level6(sheet).size(); });
  const double megabytes = static_cast<double>(sheet.size()) / 1e6;
  std::printf("sheet XML of 5000 rows: %zu bytes\n", sheet.size());
  std::printf("%-16s %10s %8s %10s %10s\n", "encoder", "bytes", "ratio", "ms", "MB/s");
  std::printf("%-16s %10zu %7.2f%% %10.2f %10.1f\n", "quorvel deflate", ours_size,
              100.0 * static_cast<double>(ours_size) / static_cast<double>(sheet.size()), ours * 1e3, megabytes / ours);
  std::printf("%-16s %10zu %7.2f%% %10.2f %10.1f\n", "zlib level 6", zlib_size,
              100.0 * static_cast<double>(zlib_size) / static_cast<double>(sheet.size()), theirs * 1e3,
              megabytes / theirs);
  // The size difference is relative to zlib. A time of x1.50 means our encoder took one and a half
  // times as long as zlib.
  std::printf(
      "size vs zlib: %+.2f%%, time vs zlib: x%.2f\n",
      100.0 * (static_cast<double>(ours_size) - static_cast<double>(zlib_size)) / static_cast<double>(zlib_size),
      ours / theirs);
  return 0;
}
