// The IIF writer: each transaction as a TRNS line on the bank account, an SPL line on an uncategorised
// account, and ENDTRNS.
#include "export/export.h"

#include <optional>
#include <string>
#include <string_view>

#include "statement/amount.h"
#include "statement/date.h"

namespace quorvel::exporter {

namespace {

constexpr std::string_view kHeader =
    "!TRNS\tTRNSID\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\r\n"
    "!SPL\tSPLID\tTRNSTYPE\tDATE\tACCNT\tNAME\tCLASS\tAMOUNT\tDOCNUM\tMEMO\tCLEAR\r\n"
    "!ENDTRNS\r\n";

// MM/DD/YYYY; a text that is no date is kept as it stands, cleaned so that it stays one field.
std::string iif_date(std::string_view date_text) {
  const std::optional<date::SimpleDate> day = date::parse_full_date(date_text);
  if (!day) return iif_clean(date_text);
  const std::string iso = day->to_iso();  // YYYY-MM-DD
  return iso.substr(5, 2) + "/" + iso.substr(8, 2) + "/" + iso.substr(0, 4);
}

std::string_view document_number(const types::Transaction& transaction) {
  if (transaction.check_number) return *transaction.check_number;
  if (transaction.reference) return *transaction.reference;
  return transaction.fitid;
}

// The fields the TRNS and SPL lines of a pair share; they differ only in account and amount.
struct PairFields {
  std::string position;
  std::string_view type;
  std::string date;
  std::string name;
  std::string document;
  std::string memo;
};

void append_line(std::string& out, std::string_view keyword, const PairFields& fields, std::string_view account,
                 std::string_view amount) {
  out += keyword;
  for (const std::string_view field : {std::string_view(fields.position), fields.type,
                                       std::string_view(fields.date), account, std::string_view(fields.name)}) {
    out.push_back('\t');
    out += field;
  }
  out += "\t\t";  // CLASS stays empty
  out += amount;
  out.push_back('\t');
  out += fields.document;
  out.push_back('\t');
  out += fields.memo;
  out += "\tY\r\n";
}

}  // namespace

ExportTextResult export_iif(const types::StatementResult& statement) {
  const std::string bank_account = iif_clean(statement.metadata.bank_name) + " (" +
                                   iif_clean(statement.metadata.account_last4) + ")";
  std::string out(kHeader);
  uint64_t position = 0;
  for (const types::Transaction& transaction : statement.transactions) {
    ++position;
    const bool money_in = transaction.amount_cents >= 0;
    const PairFields fields{
        std::to_string(position),
        money_in ? "DEPOSIT" : "CHECK",
        iif_date(transaction.date),
        iif_clean(transaction.payee),
        iif_clean(document_number(transaction)),
        iif_clean(transaction.description),
    };
    append_line(out, "TRNS", fields, bank_account, amount::format_cents_decimal(transaction.amount_cents));
    append_line(out, "SPL", fields, money_in ? "Uncategorized Income" : "Uncategorized Expense",
                format_cents_negated(transaction.amount_cents));
    out += "ENDTRNS\r\n";
  }
  return text_export_result(statement, std::move(out), ".iif", "text/plain;charset=utf-8");
}

}  // namespace quorvel::exporter
