// Route choice between the content-stream reader, the bridge and the Tesseract programs.
#include "routes/pdf_ocr.h"

#include <algorithm>
#include <new>
#include <utility>

#include "bridge/client/bridge_loader.h"
#include "ocr/tesseract_route.h"
#include "pdf/content_stream_reader.h"
#include "support/stop_request.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

bool is_blank(const std::optional<std::string>& tesseract_path) {
  return !tesseract_path || text::trim(*tesseract_path).empty();
}

Result<PdfSpanExtraction> without_vector_spans(Result<PdfSpanExtraction> extraction) {
  if (extraction) extraction->vector_span_count = 0;
  return extraction;
}

// One PDF as the routes reach it: the file at `path`, or `in_memory` when it was read already.
struct RouteInput {
  const std::string& path;
  const PdfInMemory* in_memory;
};

// A read the stop request ended: no route after it starts, so that a stopped reader is not followed by a
// whole reading of another.
Error stopped(const RouteInput& pdf) {
  return make_error("Failed to load PDF '" + text::sanitize_utf8(pdf.path) + "': " + stop_request::kStopped);
}

Result<PdfSpanExtraction> content_stream(const SpanRoutes& routes, const RouteInput& pdf) {
  if (stop_request::requested()) return stopped(pdf);
  return pdf.in_memory ? routes.content_stream_in_memory(*pdf.in_memory) : routes.content_stream(pdf.path);
}

Result<PdfSpanExtraction> text_service(const SpanRoutes& routes, const RouteInput& pdf) {
  if (stop_request::requested()) return stopped(pdf);
  if (pdf.in_memory) return call_bridge(routes.text_service_in_memory, routes.release, *pdf.in_memory, false);
  return call_bridge(routes.text_service, routes.release, pdf.path, false);
}

Result<PdfSpanExtraction> recogniser(const SpanRoutes& routes, const RouteInput& pdf) {
  if (stop_request::requested()) return stopped(pdf);
  if (pdf.in_memory) return call_bridge(routes.recogniser_in_memory, routes.release, *pdf.in_memory, true);
  return call_bridge(routes.recogniser, routes.release, pdf.path, true);
}

Result<PdfSpanExtraction> tesseract(const SpanRoutes& routes, const RouteInput& pdf,
                                    const std::optional<std::string>& tesseract_path) {
  if (stop_request::requested()) return stopped(pdf);
  if (pdf.in_memory) return routes.tesseract_in_memory(*pdf.in_memory, tesseract_path);
  return routes.tesseract(pdf.path, tesseract_path);
}

// The PDF service and the renderer behind OCR draw every form to the last: a page whose forms draw past the
// reader's limit is not handed to them, whatever the depth at which they fan out.
Status forms_within_limit(const RouteInput& pdf) {
  return pdf.in_memory ? refuse_form_draws_past_limit(*pdf.in_memory) : refuse_form_draws_past_limit(pdf.path);
}

// Pages the reader found cut short are as short for the PDF service, which decodes the same bytes to the same
// end: its text carries the reader's finding.
Result<PdfSpanExtraction> with_pages_read_short(Result<PdfSpanExtraction> text, const std::vector<uint32_t>& pages) {
  if (text && text->pages_read_short.empty()) text->pages_read_short = pages;
  return text;
}

// The text layer once the reader's own text did not pass the printable test, or the reader failed on something
// other than the document's size.
Result<PdfSpanExtraction> text_layer_after_reader(const RouteInput& pdf, const SpanRoutes& routes) {
  if (Status within = forms_within_limit(pdf); !within) return Error{within.error()};
  Result<PdfSpanExtraction> service = text_service(routes, pdf);
  if (service) return service;
  // The service failing leaves the reader's own result, garbled or not, as the best text layer there is.
  return content_stream(routes, pdf);
}

Result<PdfSpanExtraction> vector_spans(const RouteInput& pdf, const SpanRoutes& routes) {
  Result<PdfSpanExtraction> direct = content_stream(routes, pdf);
  if (direct && !direct->spans.empty() && passes_printable_test(direct->spans)) return direct;
  // A document too large for the reader's memory is as large for the PDF service, which aborts the process
  // when memory runs out: the reader's error stands.
  if (!direct && is_size_limit_error(direct.error())) return direct;
  if (!direct) return text_layer_after_reader(pdf, routes);
  return with_pages_read_short(text_layer_after_reader(pdf, routes), direct->pages_read_short);
}

Result<PdfSpanExtraction> recognised_spans(const RouteInput& pdf, const std::optional<std::string>& tesseract_path,
                                           const SpanRoutes& routes) {
  if (Status within = forms_within_limit(pdf); !within) return Error{within.error()};
  if (!is_blank(tesseract_path)) return tesseract(routes, pdf, tesseract_path);
  Result<PdfSpanExtraction> recognised = recogniser(routes, pdf);
  if (recognised && !recognised->spans.empty()) return recognised;
  return tesseract(routes, pdf, tesseract_path);
}

// The text layer's result, or OCR's when the text layer has no span.
Result<PdfSpanExtraction> or_recognised(Result<PdfSpanExtraction> text_layer, const RouteInput& pdf,
                                        const std::optional<std::string>& tesseract_path, const SpanRoutes& routes) {
  if (!text_layer || !text_layer->spans.empty()) return text_layer;
  // The pages are rendered from the same bytes, so a page cut short for the reader is as short for OCR.
  return with_pages_read_short(without_vector_spans(recognised_spans(pdf, tesseract_path, routes)),
                               text_layer->pages_read_short);
}

Result<PdfSpanExtraction> auto_spans(const RouteInput& pdf, bool force_ocr,
                                     const std::optional<std::string>& tesseract_path, const SpanRoutes& routes) {
  if (force_ocr) return without_vector_spans(recognised_spans(pdf, tesseract_path, routes));
  return or_recognised(vector_spans(pdf, routes), pdf, tesseract_path, routes);
}

Result<StatementText> as_spans(Result<PdfSpanExtraction> extraction) {
  if (!extraction) return Error{extraction.error()};
  return text_of_spans(std::move(extraction).value());
}

// auto_spans, with the reader's text laid out as it is read.
Result<StatementText> auto_text(const RouteInput& pdf, bool force_ocr,
                                const std::optional<std::string>& tesseract_path, const SpanRoutes& routes) {
  if (force_ocr || !pdf.in_memory || !routes.content_stream_layouts_in_memory) {
    return as_spans(auto_spans(pdf, force_ocr, tesseract_path, routes));
  }
  if (stop_request::requested()) return stopped(pdf);
  std::vector<uint32_t> read_short;
  {
    Result<PdfPageLayouts> laid_out = routes.content_stream_layouts_in_memory(*pdf.in_memory);
    if (laid_out && laid_out->span_count > 0 && passes_printable_test(laid_out->first_spans)) {
      StatementText text;
      text.extraction.page_count = laid_out->page_count;
      text.extraction.engine = kEngineContentStream;
      text.extraction.used_ocr = false;
      text.extraction.vector_span_count = laid_out->span_count;
      text.span_count = laid_out->span_count;
      text.pages = std::move(laid_out->pages);
      text.extraction.pages_read_short = std::move(laid_out->pages_read_short);
      return text;
    }
    if (!laid_out && (is_size_limit_error(laid_out.error()) || stop_request::requested())) {
      return Error{laid_out.error()};
    }
    if (laid_out) read_short = std::move(laid_out->pages_read_short);
  }  // a garbled layer's pages go before the other routes run
  return as_spans(or_recognised(with_pages_read_short(text_layer_after_reader(pdf, routes), read_short), pdf,
                                tesseract_path, routes));
}

// The program's own routes are given the file read once by the regular-file open: no reader (qpdf, Poppler,
// pdftoppm) opens the path by name, so a FIFO, a device or a file of the kernel's that never ends cannot hold
// one. Another set (a test's, or one with a route put in place) is given the path, once the same open has found
// a regular file there, so that each of its routes sees what it was built to see.
bool reads_in_memory(const SpanRoutes& routes) { return &routes == &default_span_routes(); }

Status refuse_other_than_regular_file(const std::string& pdf_path) {
  const Status regular = files::refuse_other_than_regular_file(pdf_path);
  if (!regular) return make_error("Failed to load PDF '" + text::sanitize_utf8(pdf_path) + "': " + regular.error());
  return ok_status();
}

// `route` over the PDF at `pdf_path`, as the comment above says.
template <class Route>
auto by_path(const std::string& pdf_path, const SpanRoutes& routes, Route route)
    -> decltype(route(std::declval<const RouteInput&>())) {
  if (reads_in_memory(routes)) {
    const Result<PdfInMemory> pdf = read_pdf_file(pdf_path, files::FinalLink::follow);
    if (!pdf) return Error{pdf.error()};
    return route(RouteInput{pdf->path, &*pdf});
  }
  if (Status s = refuse_other_than_regular_file(pdf_path); !s) return Error{s.error()};
  return route(RouteInput{pdf_path, nullptr});
}

}  // namespace

const SpanRoutes& default_span_routes() {
  // The PDF service and the recogniser live in a module that is loaded only when a statement first needs one.
  static const SpanRoutes routes{extract_content_stream_spans,
                                 bridge_loader::extract_pdf_text_spans_json,
                                 bridge_loader::ocr_pdf_spans_json,
                                 bridge_loader::free_json,
                                 ocr_pdf_with_tesseract,
                                 extract_content_stream_spans,
                                 bridge_loader::extract_pdf_text_spans_from_memory_json,
                                 bridge_loader::ocr_pdf_spans_from_memory_json,
                                 ocr_pdf_with_tesseract,
                                 read_content_stream_layouts};
  return routes;
}

bool passes_printable_test(const std::vector<types::PageSpan>& spans) {
  PrintableTally tally;
  const size_t counted = std::min(spans.size(), kPrintableTestSpans);
  for (size_t i = 0; i < counted; ++i) {
    const PrintableTally span_tally = printable_tally(spans[i].text);
    tally.characters += span_tally.characters;
    tally.printable += span_tally.printable;
  }
  return passes_printable_test(tally);
}

Result<PdfSpanExtraction> extract_vector_pdf_spans(const std::string& pdf_path, const SpanRoutes& routes) {
  return by_path(pdf_path, routes, [&](const RouteInput& pdf) { return vector_spans(pdf, routes); });
}

Result<PdfSpanExtraction> extract_vector_pdf_spans(const PdfInMemory& pdf, const SpanRoutes& routes) {
  return vector_spans(RouteInput{pdf.path, &pdf}, routes);
}

Result<PdfSpanExtraction> ocr_pdf_spans(const std::string& pdf_path, const std::optional<std::string>& tesseract_path,
                                        const SpanRoutes& routes) {
  return by_path(pdf_path, routes,
                 [&](const RouteInput& pdf) { return recognised_spans(pdf, tesseract_path, routes); });
}

Result<PdfSpanExtraction> ocr_pdf_spans(const PdfInMemory& pdf, const std::optional<std::string>& tesseract_path,
                                        const SpanRoutes& routes) {
  return recognised_spans(RouteInput{pdf.path, &pdf}, tesseract_path, routes);
}

Result<PdfSpanExtraction> extract_spans_auto(const std::string& pdf_path, bool force_ocr,
                                             const std::optional<std::string>& tesseract_path,
                                             const SpanRoutes& routes) {
  return by_path(pdf_path, routes,
                 [&](const RouteInput& pdf) { return auto_spans(pdf, force_ocr, tesseract_path, routes); });
}

Result<PdfSpanExtraction> extract_spans_auto(const PdfInMemory& pdf, bool force_ocr,
                                             const std::optional<std::string>& tesseract_path,
                                             const SpanRoutes& routes) {
  return auto_spans(RouteInput{pdf.path, &pdf}, force_ocr, tesseract_path, routes);
}

Result<StatementText> read_statement_text(const std::string& pdf_path, bool force_ocr,
                                          const std::optional<std::string>& tesseract_path, const SpanRoutes& routes) {
  return by_path(pdf_path, routes,
                 [&](const RouteInput& pdf) { return auto_text(pdf, force_ocr, tesseract_path, routes); });
}

Result<StatementText> read_statement_text(const PdfInMemory& pdf, bool force_ocr,
                                          const std::optional<std::string>& tesseract_path, const SpanRoutes& routes) {
  return auto_text(RouteInput{pdf.path, &pdf}, force_ocr, tesseract_path, routes);
}

Result<PdfInMemory> read_pdf_file(const std::string& pdf_path, files::FinalLink link) {
  // The content-stream reader's load error, as if it had opened the file itself.
  const auto load_error = [&pdf_path](const std::string& why) {
    return make_error("Failed to load PDF '" + text::sanitize_utf8(pdf_path) + "': " + why);
  };
  try {
    Result<std::string> bytes = files::read_regular_file(pdf_path, link, kMaxStatementFileBytes);
    if (!bytes && bytes.error() == files::kLargerThanBound) {
      return load_error("the file is larger than the " + std::to_string(kMaxStatementFileBytes >> 20) +
                        " MiB a statement may be");
    }
    if (!bytes) return load_error(bytes.error());
    return PdfInMemory{pdf_path, std::move(bytes).value()};
  } catch (const std::bad_alloc&) {
    return load_error("out of memory while reading the file");
  }
}

}  // namespace quorvel::pdf_ocr
