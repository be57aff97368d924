// Every export writer on a 5,000-row statement in megabytes per second, and our deflate next to zlib level 6
// (output size and speed) on the workbook's Transactions sheet.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "export/export.h"
#include "export/export_xlsx.h"
#include "support/deflate.h"

namespace {

// The running balance chains from 1000000 cents, and the ending balance is set to its final value,
// so the rows and balances agree.
quorvel::types::StatementResult statement_of(int rows) {
  quorvel::types::StatementResult s;
  s.metadata.file_name = "bench.pdf";
  s.metadata.bank_name = "Chase";
  s.metadata.beginning_balance_cents = 1000000;
  int64_t balance = 1000000;
  for (int i = 0; i < rows; ++i) {
    quorvel::types::Transaction t;
    // Months 1 to 9 get a leading zero, and days run from 10 to 27, so every date is two-digit: i
    // = 13 gives "2024-02-23".
    t.date =
        "2024-" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(1 + i % 12) + "-" + std::to_string(10 + i % 18);
    t.payee = "Vendor " + std::to_string((i * 37) % 211);
    t.description = "CARD PURCHASE " + t.payee.str() + " REF " + std::to_string(100000 + i * 7);
    t.section = i % 5 == 0 ? "Deposits and Additions" : "Electronic Withdrawals";
    t.amount_cents = (i % 5 == 0 ? 1 : -1) * (100 + (i * 7919) % 500000);
    balance += t.amount_cents;
    t.running_balance_cents = balance;
    // 45 rows to a page: i = 44 is on page 1, and i = 45 is on page 2.
    t.page = static_cast<uint32_t>(1 + i / 45);
    t.fitid = "QV" + std::to_string(1000000000 + i * 104729);
    s.transactions.push_back(t);
  }
  s.metadata.ending_balance_cents = balance;
  return s;
}

// Little-endian read. The top byte is widened to uint32_t before the shift by 24, so it does not
// shift into an int's sign bit.
uint32_t read32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The sixth entry of the package (the Transactions sheet), inflated with zlib.
std::string transactions_sheet(const std::vector<uint8_t>& package) {
  // This takes the end-of-central-directory record as the last 22 bytes of the package; its offset
  // 16 holds where the central directory starts.
  const size_t end = package.size() - 22;
  size_t central = read32(package, end + 16);
  for (int i = 0; i < 5; ++i) {
    // Each central header is skipped as 46 fixed bytes plus the file-name length at offset 28.
    // Five skips land on the sixth entry.
    central += 46 + (package[central + 28] | (package[central + 29] << 8));
  }
  // The compressed size is at offset 20, the uncompressed size at 24 and the local header's offset
  // at 42 of the central header.
  const uint32_t compressed = read32(package, central + 20);
  const uint32_t size = read32(package, central + 24);
  const size_t local = read32(package, central + 42);
  // The entry data follows the 30-byte local header and the file name, whose length is at offset
  // 26.
  const size_t data = local + 30 + (package[local + 26] | (package[local + 27] << 8));
  std::string out(size, '\0');
  z_stream stream{};
  // A windowBits of -15 selects raw deflate, with no zlib header or trailer, as ZIP entries store
  // it.
  inflateInit2(&stream, -15);
  stream.next_in = const_cast<Bytef*>(package.data() + data);
  stream.avail_in = compressed;
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = size;
  // A single Z_FINISH call is enough because the output buffer holds exactly the uncompressed size
  // given in the directory.
  inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  return out;
}

std::vector<uint8_t> zlib_raw_level6(const std::string& input) {
  z_stream stream{};
  // Raw deflate at level 6 with memLevel 8, so its output is directly comparable to deflate_raw's
  // headerless stream.
  deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound is the worst-case size, so one Z_FINISH call completes. The vector is then
  // trimmed to total_out.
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

// With 7 rounds, the median is the 4th of the sorted times.
constexpr int kRounds = 7;

template <class F>
double median_seconds(F&& run) {
  std::vector<double> seconds;
  for (int i = 0; i < kRounds; ++i) seconds.push_back(quorvel::bench::seconds_of(run));
  return quorvel::bench::median(seconds);
}

// One writer's output size and speed; false when the writer failed or left rows out.
template <class F>
bool report_writer(const char* name, uint64_t rows, std::string& summary, F&& write) {
  size_t bytes = 0;
  uint64_t exported = 0;
  // Time is the median over rounds, while bytes and exported are taken from the last round's
  // result.
  const double seconds = median_seconds([&] {
    const auto [size, count] = write();
    bytes = size;
    exported = count;
  });
  // Decimal megabytes per second: 2,000,000 bytes in 0.01 s gives 200 MB/s.
  const double rate = static_cast<double>(bytes) / 1e6 / seconds;
  std::printf("%-12s %10zu bytes %8.2f ms %8.1f MB/s\n", name, bytes, seconds * 1e3, rate);
  char figure[64];
  // A comma separates every figure after the first; snprintf cuts a figure at 63 characters.
  std::snprintf(figure, sizeof figure, "%s%s %.0f MB/s", summary.empty() ? "" : ", ", name, rate);
  summary += figure;
  // A writer counts as whole only when it exported every row.
  return exported == rows;
}

}  // namespace

int main() {
  constexpr uint64_t kRows = 5000;
  const quorvel::types::StatementResult statement = statement_of(static_cast<int>(kRows));
  // Adapts any text writer to the (size, count) form report_writer expects. The statement is
  // captured by reference and the writer pointer by value.
  const auto text = [&](quorvel::exporter::ExportTextResult (*writer)(const quorvel::types::StatementResult&)) {
    return [&statement, writer] {
      const quorvel::exporter::ExportTextResult result = writer(statement);
      return std::pair<size_t, uint64_t>(result.content.size(), result.exported_count);
    };
  };
  std::printf("writers on a statement of %llu rows (medians of %d)\n", static_cast<unsigned long long>(kRows), kRounds);
  std::string summary;
  bool whole = report_writer("qbo", kRows, summary, text(quorvel::exporter::export_qbo));
  // report_writer comes before && whole, so every writer still runs and prints after an earlier
  // one fails.
  whole = report_writer("iif", kRows, summary, text(quorvel::exporter::export_iif)) && whole;
  whole = report_writer("csv", kRows, summary, text(quorvel::exporter::export_standard_csv)) && whole;
  whole = report_writer("xero csv", kRows, summary, text(quorvel::exporter::export_xero_csv)) && whole;
  whole = report_writer("xlsx", kRows, summary, [&] {
    const auto result = quorvel::exporter::export_xlsx(statement);
    // A failed xlsx export reports 0 rows, which makes whole false.
    return result.ok() ? std::pair<size_t, uint64_t>(result->bytes.size(), result->exported_count)
                       : std::pair<size_t, uint64_t>(0, 0);
  }) && whole;
  if (!whole) {
    std::fprintf(stderr, "writers_bench: a writer failed or left rows out\n");
    return 1;
  }
  std::printf("SUMMARY writers (%llu rows): %s\n", static_cast<unsigned long long>(kRows), summary.c_str());

  // The workbook is exported again outside timing, to get the bytes for the deflate comparison.
  const quorvel::Result<quorvel::exporter::ExportBinaryResult> workbook = quorvel::exporter::export_xlsx(statement);
  if (!workbook.ok()) {
    std::fprintf(stderr, "writers_bench: %s\n", workbook.error().c_str());
    return 1;
  }
  const std::string sheet = transactions_sheet(workbook->bytes);
  size_t ours_size = 0;
  size_t zlib_size = 0;
  // Both compressors work on the same inflated sheet XML.
  const double ours = median_seconds([&] { ours_size = quorvel::compress::deflate_raw(sheet).size(); });
  const double theirs = median_seconds([&] { zlib_size = zlib_raw_level6(sheet).size(); });
  const double megabytes = static_cast<double>(sheet.size()) / 1e6;
  std::printf("deflate of the Transactions sheet XML, %zu bytes\n", sheet.size());
  std::printf("%-16s %10zu bytes %7.2f%% %8.2f ms %8.1f MB/s\n", "quorvel deflate", ours_size,
              100.0 * static_cast<double>(ours_size) / static_cast<double>(sheet.size()), ours * 1e3, megabytes / ours);
  std::printf("%-16s %10zu bytes %7.2f%% %8.2f ms %8.1f MB/s\n", "zlib level 6", zlib_size,
              100.0 * static_cast<double>(zlib_size) / static_cast<double>(sheet.size()), theirs * 1e3,
              megabytes / theirs);
  // A speed factor above 1 means quorvel is faster. The size is relative to zlib, so 95,000
  // against 100,000 bytes prints -5.00%.
  std::printf("SUMMARY deflate: quorvel %.1f MB/s vs zlib level 6 %.1f MB/s (speed x%.2f), size %+.2f%% vs zlib\n",
              megabytes / ours, megabytes / theirs, theirs / ours,
              100.0 * (static_cast<double>(ours_size) - static_cast<double>(zlib_size)) / static_cast<double>(zlib_size));
  return 0;
}
