// Hands a statement's text to the engine in whichever form the route read it.
#include "routes/statement_text.h"

#include <iterator>
#include <string>
#include <utility>

#include "pipeline/engine.h"

namespace quorvel::pdf_ocr {

// span_count is read before the extraction is moved in, so it holds the route's own span total;
// pages stays empty, which sends parse_statement_text down the span path.
StatementText text_of_spans(PdfSpanExtraction extraction) {
  StatementText text;
  text.span_count = extraction.spans.size();
  text.extraction = std::move(extraction);
  return text;
}

std::string page_read_short_warning(uint32_t page) {
  return "Page " + std::to_string(page) +
         " could not be read completely; part of its content is damaged in the PDF, so rows from that page may be "
         "missing. Check them against the original statement.";
}

types::StatementResult parse_statement_text(StatementText&& text, std::string_view file_name,
                                            const jobs::Runner& runner, const progress::Sink& sink) {
  // The short-page list is moved aside before the engine takes the text, so that its warnings can
  // be put in front once the statement comes back.
  const std::vector<uint32_t> read_short = std::move(text.extraction.pages_read_short);
  // Laid-out pages go to the engine when the route produced them, otherwise the extraction's spans
  // do.
  types::StatementResult statement =
      text.pages ? engine::parse_statement_native(std::move(*text.pages), file_name, runner, sink)
                 : engine::parse_statement_native(std::move(text.extraction.spans), file_name, runner, sink);
  // With no page read short, the engine's own warnings are returned untouched.
  if (read_short.empty()) return statement;
  std::vector<std::string> warnings;
  // The list is rebuilt in order: for pages_read_short {3, 7} and one engine warning w, it becomes
  // "Page 3 …", "Page 7 …", then w.
  warnings.reserve(read_short.size() + statement.warnings.size());
  for (const uint32_t page : read_short) warnings.push_back(page_read_short_warning(page));
  warnings.insert(warnings.end(), std::make_move_iterator(statement.warnings.begin()),
                  std::make_move_iterator(statement.warnings.end()));
  statement.warnings = std::move(warnings);
  return statement;
}

}  // namespace quorvel::pdf_ocr
