// The statement pipeline: layout, then extraction, then reconciliation, each result passed on unchanged.
#include "pipeline/engine.h"

#include <utility>

#include "reconcile/reconcile.h"
#include "statement/layout.h"
#include "statement/profiles.h"

namespace quorvel::engine {

// Turns one statement's positioned text into a reconciled result in three fixed steps: build the
// document layout, extract metadata, rows and warnings with profiles::extract_statement, then
// reconcile the extracted data. The overloads differ only in their input and in how they report
// progress. The two-argument form runs its jobs with jobs::run_in_order. The const-span form
// leaves the caller's spans untouched. The rvalue-span form releases the spans right after layout.
// The page form joins pages already laid out. Only the two rvalue forms report to a progress sink,
// through parsed.
types::StatementResult parse_statement_native(const std::vector<types::PageSpan>& spans, std::string_view source_file) {
  return parse_statement_native(spans, source_file, jobs::run_in_order);
}

namespace {

// Reconciliation reads the extracted metadata and rows, so it must run before they are moved into
// the result; moving first would reconcile emptied data.
types::StatementResult reconciled(profiles::ExtractedStatement extracted) {
  types::StatementResult result;
  result.reconciliation = reconcile::reconcile_transactions(extracted.metadata, extracted.transactions);
  result.metadata = std::move(extracted.metadata);
  result.transactions = std::move(extracted.transactions);
  result.warnings = std::move(extracted.warnings);
  return result;
}

// A layout the caller gave up, read and reconciled; `sink` hears the layout's end (it is ready), then each stage.
types::StatementResult parsed(layout::DocumentLayout&& layout, std::string_view source_file,
                              const jobs::Runner& runner, const progress::Sink& sink) {
  // The layout is already built when it reaches here, so its stage end is reported first; the same
  // sink is then handed to extraction.
  progress::stage_done(sink, progress::Stage::layout);
  profiles::ExtractedStatement extracted = profiles::extract_statement(std::move(layout), source_file, runner, sink);
  types::StatementResult result = reconciled(std::move(extracted));
  progress::stage_done(sink, progress::Stage::reconcile);
  return result;
}

}  // namespace

types::StatementResult parse_statement_native(const std::vector<types::PageSpan>& spans, std::string_view source_file,
                                              const jobs::Runner& runner) {
  return reconciled(profiles::extract_statement(layout::build_document_layout(spans, runner), source_file, runner));
}

types::StatementResult parse_statement_native(std::vector<types::PageSpan>&& spans, std::string_view source_file,
                                              const jobs::Runner& runner, const progress::Sink& sink) {
  layout::DocumentLayout layout = layout::build_document_layout(spans, runner);
  // Swapping with an empty vector releases the spans' storage at once, where clear() would keep
  // the capacity; memory_freed then reports the release.
  std::vector<types::PageSpan>().swap(spans);  // the layout keeps its own copy of the text
  progress::memory_freed(sink);
  return parsed(std::move(layout), source_file, runner, sink);
}

types::StatementResult parse_statement_native(std::vector<layout::PageLayout>&& pages, std::string_view source_file,
                                              const jobs::Runner& runner, const progress::Sink& sink) {
  // join_pages merges the per-page layouts into one DocumentLayout, so from here on this path is
  // the same as starting from spans.
  return parsed(layout::join_pages(std::move(pages)), source_file, runner, sink);
}

}  // namespace quorvel::engine
