// What every export writer shares: the result records, the file-name stem and the text escapers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "statement/types.h"

namespace quorvel::exporter {

// One whole text file in memory (QBO, IIF, CSV), ready to be saved or downloaded.
struct ExportTextResult {
  std::string content;  // UTF-8
  std::string filename;
  std::string mime_type;
  uint64_t exported_count = 0;  // transactions written; always equals total_count
  uint64_t total_count = 0;     // transactions in the statement
  bool operator==(const ExportTextResult&) const = default;
};

// One whole binary file in memory (the XLSX package).
struct ExportBinaryResult {
  std::vector<uint8_t> bytes;
  std::string filename;
  std::string mime_type;
  uint64_t exported_count = 0;
  uint64_t total_count = 0;
  bool operator==(const ExportBinaryResult&) const = default;
};

// The statement's file name as a file-name stem: a final ".pdf" or ".PDF" removed, every character other than
// an ASCII letter, digit or "_" turned into one "-", and "statement" when nothing is left before that.
[[nodiscard]] std::string safe_stem(std::string_view file_name);

// Text for XML character data and attribute values: the five markup characters become entities, and the
// characters XML 1.0 cannot carry at all (C0 controls other than tab, LF and CR; U+FFFE, U+FFFF) are dropped,
// so that any statement text gives a well-formed document. A byte that is not UTF-8 becomes U+FFFD.
[[nodiscard]] std::string xml_escape(std::string_view text);

// The same for element content only, where quotes and apostrophes need no entity: they stay literal, because
// readers that take OFX through the SGML grammar know no "&quot;" or "&apos;" and would drop them from names
// and memos. For an XML reader the text is the same as with xml_escape.
[[nodiscard]] std::string xml_escape_content(std::string_view text);

// One CSV field: quoted, with inner quotes doubled, when it holds a comma, a double quote, CR or LF.
[[nodiscard]] std::string csv_escape(std::string_view text);

// One CSV field of statement text (payee, description, reference and the like, which come from the PDF): text
// that a spreadsheet program would take for a formula, because it begins with "=", "+", "-", "@", a tab or CR, is
// given a leading apostrophe first; then csv_escape. Dates and amounts, which the writers format themselves, go
// through csv_escape alone.
[[nodiscard]] std::string csv_escape_text(std::string_view text);

// Text fit for one tab-separated IIF field: tab, CR and LF each become a blank, then white space is trimmed.
[[nodiscard]] std::string iif_clean(std::string_view text);

// The amount's negation and its magnitude in the decimal form of the export files, written from the text of
// the amount itself so that even the most negative cents value (whose negation overflows) comes out exact.
[[nodiscard]] std::string format_cents_negated(int64_t cents);
[[nodiscard]] std::string format_cents_magnitude(int64_t cents);

// Wraps a text writer's file: the name is the statement's stem followed by the suffix (".qbo", "-xero.csv"),
// and both counts are the statement's number of transactions, since every writer writes every transaction.
[[nodiscard]] ExportTextResult text_export_result(const types::StatementResult& statement, std::string content,
                                                  std::string_view file_suffix, std::string_view mime_type);

}  // namespace quorvel::exporter
