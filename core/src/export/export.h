// The text export writers: a statement as a QBO, IIF, standard CSV or Xero CSV file.
#pragma once

#include "export/export_common.h"
#include "statement/types.h"

namespace quorvel::exporter {

// Each writer writes every transaction in stored order, never fails, and gives the same bytes for the same
// statement; the statement is not changed.

// An OFX 2.2 bank statement in XML ("<stem>.qbo"), LF line ends.
[[nodiscard]] ExportTextResult export_qbo(const types::StatementResult& statement);
// TRNS/SPL/ENDTRNS triples, tab-separated ("<stem>.iif"), CR LF line ends.
[[nodiscard]] ExportTextResult export_iif(const types::StatementResult& statement);
// Every field of every transaction, with a byte-order mark ("<stem>.csv"), CR LF line ends.
[[nodiscard]] ExportTextResult export_standard_csv(const types::StatementResult& statement);
// The six columns of Xero's bank-statement import ("<stem>-xero.csv"), CR LF line ends.
[[nodiscard]] ExportTextResult export_xero_csv(const types::StatementResult& statement);

}  // namespace quorvel::exporter
