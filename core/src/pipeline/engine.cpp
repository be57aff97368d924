// The statement pipeline: layout, then extraction, then reconciliation, each result passed on unchanged.
#include "pipeline/engine.h"

#include "reconcile/reconcile.h"
#include "statement/layout.h"
#include "statement/profiles.h"

namespace quorvel::engine {

types::StatementResult parse_statement_native(const std::vector<types::PageSpan>& spans, std::string_view source_file) {
  return parse_statement_native(spans, source_file, jobs::run_in_order);
}

types::StatementResult parse_statement_native(const std::vector<types::PageSpan>& spans, std::string_view source_file,
                                              const jobs::Runner& runner) {
  profiles::ExtractedStatement extracted =
      profiles::extract_statement(layout::build_document_layout(spans, runner), source_file);
  types::StatementResult result;
  result.reconciliation = reconcile::reconcile_transactions(extracted.metadata, extracted.transactions);
  result.metadata = std::move(extracted.metadata);
  result.transactions = std::move(extracted.transactions);
  result.warnings = std::move(extracted.warnings);
  return result;
}

}  // namespace quorvel::engine
