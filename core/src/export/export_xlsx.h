// The XLSX audit workbook: the transactions with live totals and a reconciliation sheet that repeats the check.
#pragma once

#include "export/export_common.h"
#include "statement/types.h"
#include "support/result.h"

namespace quorvel::exporter {

// The statement as an Office Open XML workbook ("<stem>-audit.xlsx") with the sheets "Transactions" and
// "Reconciliation". Every transaction is written in stored order; the reconciliation sheet's figures and its
// verdict are computed afresh over the rows written, never taken from the statement's stored reconciliation.
// The same statement always gives the same bytes. The only failure is a package too large for a ZIP archive
// without ZIP64 (more than 4 GiB), reported with the archive step that refused it.
[[nodiscard]] Result<ExportBinaryResult> export_xlsx(const types::StatementResult& statement);

}  // namespace quorvel::exporter
