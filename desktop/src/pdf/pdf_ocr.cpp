// Route choice between the content-stream reader, the bridge and the Tesseract programs.
#include "pdf/pdf_ocr.h"

#include <algorithm>

#include "bridge/client/bridge_loader.h"
#include "ocr/tesseract_route.h"
#include "pdf/content_stream_reader.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

bool is_printable(char32_t code_point) {
  return (code_point >= 0x21 && code_point <= 0x7E) || code_point == 0x09 || code_point == 0x0A ||
         code_point == 0x0C || code_point == 0x0D || code_point == 0x20;
}

bool is_blank(const std::optional<std::string>& tesseract_path) {
  return !tesseract_path || text::trim(*tesseract_path).empty();
}

Result<PdfSpanExtraction> without_vector_spans(Result<PdfSpanExtraction> extraction) {
  if (extraction) extraction->vector_span_count = 0;
  return extraction;
}

}  // namespace

const SpanRoutes& default_span_routes() {
  // The PDF service and the recogniser live in a module that is loaded only when a statement first needs one.
  static const SpanRoutes routes{extract_content_stream_spans, bridge_loader::extract_pdf_text_spans_json,
                                 bridge_loader::ocr_pdf_spans_json, bridge_loader::free_json,
                                 ocr_pdf_with_tesseract};
  return routes;
}

bool passes_printable_test(const std::vector<types::PageSpan>& spans) {
  uint64_t total = 0;
  uint64_t printable = 0;
  const size_t counted = std::min(spans.size(), kPrintableTestSpans);
  for (size_t i = 0; i < counted; ++i) {
    const std::string& span_text = spans[i].text;
    for (size_t offset = 0; offset < span_text.size();) {
      const text::Decoded decoded = text::decode_utf8(span_text, offset);
      offset += decoded.length;
      ++total;
      if (is_printable(decoded.code_point)) ++printable;
    }
  }
  return total != 0 && printable * 100 / total > 84;
}

Result<PdfSpanExtraction> extract_vector_pdf_spans(const std::string& pdf_path, const SpanRoutes& routes) {
  Result<PdfSpanExtraction> direct = routes.content_stream(pdf_path);
  if (direct && !direct->spans.empty() && passes_printable_test(direct->spans)) return direct;
  // A document too large for the reader's memory is as large for the PDF service, which aborts the process
  // when memory runs out: the reader's error stands.
  if (!direct && is_size_limit_error(direct.error())) return direct;
  Result<PdfSpanExtraction> service = call_bridge(routes.text_service, routes.release, pdf_path, false);
  if (service) return service;
  // The service failing leaves the reader's own result, garbled or not, as the best text layer there is.
  return routes.content_stream(pdf_path);
}

Result<PdfSpanExtraction> ocr_pdf_spans(const std::string& pdf_path, const std::optional<std::string>& tesseract_path,
                                        const SpanRoutes& routes) {
  if (!is_blank(tesseract_path)) return routes.tesseract(pdf_path, tesseract_path);
  Result<PdfSpanExtraction> recognised = call_bridge(routes.recogniser, routes.release, pdf_path, true);
  if (recognised && !recognised->spans.empty()) return recognised;
  return routes.tesseract(pdf_path, tesseract_path);
}

Result<PdfSpanExtraction> extract_spans_auto(const std::string& pdf_path, bool force_ocr,
                                             const std::optional<std::string>& tesseract_path,
                                             const SpanRoutes& routes) {
  if (force_ocr) return without_vector_spans(ocr_pdf_spans(pdf_path, tesseract_path, routes));
  Result<PdfSpanExtraction> text_layer = extract_vector_pdf_spans(pdf_path, routes);
  if (!text_layer || !text_layer->spans.empty()) return text_layer;
  return without_vector_spans(ocr_pdf_spans(pdf_path, tesseract_path, routes));
}

}  // namespace quorvel::pdf_ocr
