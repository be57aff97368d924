// Hands a statement's text to the engine in whichever form the route read it.
#include "routes/statement_text.h"

#include <utility>

#include "pipeline/engine.h"

namespace quorvel::pdf_ocr {

StatementText text_of_spans(PdfSpanExtraction extraction) {
  StatementText text;
  text.span_count = extraction.spans.size();
  text.extraction = std::move(extraction);
  return text;
}

types::StatementResult parse_statement_text(StatementText&& text, std::string_view file_name,
                                            const jobs::Runner& runner, const progress::Sink& sink) {
  if (text.pages) return engine::parse_statement_native(std::move(*text.pages), file_name, runner, sink);
  return engine::parse_statement_native(std::move(text.extraction.spans), file_name, runner, sink);
}

}  // namespace quorvel::pdf_ocr
