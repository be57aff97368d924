// The route choice from a PDF file to its positioned text: text layer first, then the PDF service, then OCR.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bridge/client/bridge_client.h"
#include "pdf/content_stream_reader.h"
#include "routes/statement_text.h"
#include "spans/pdf_spans.h"
#include "statement/types.h"
#include "support/regular_file.h"
#include "support/result.h"

namespace quorvel::pdf_ocr {

// The producers behind the routes, each for a PDF file by path and for a PDF in memory. The default set is the
// content-stream reader, the bridge's functions with their release function (from the bridge module, loaded on
// first use), and the Tesseract programs; tests put stand-ins in their place.
struct SpanRoutes {
  Result<PdfSpanExtraction> (*content_stream)(const std::string& pdf_path);
  BridgeFunction text_service;  // text runs of the PDF service
  BridgeFunction recogniser;    // recognition of rendered pages
  BridgeRelease release;
  Result<PdfSpanExtraction> (*tesseract)(const std::string& pdf_path, const std::optional<std::string>& tesseract_path);
  // For a PDF in memory; a stand-in set for PDFs by path alone may leave these out.
  Result<PdfSpanExtraction> (*content_stream_in_memory)(const PdfInMemory& pdf) = nullptr;
  BridgeMemoryFunction text_service_in_memory = nullptr;
  BridgeMemoryFunction recogniser_in_memory = nullptr;
  Result<PdfSpanExtraction> (*tesseract_in_memory)(const PdfInMemory& pdf,
                                                   const std::optional<std::string>& tesseract_path) = nullptr;
  // The content-stream reader laying pages out as it reads them, for read_statement_text; a set without it reads
  // spans there too.
  Result<PdfPageLayouts> (*content_stream_layouts_in_memory)(const PdfInMemory& pdf) = nullptr;
};
[[nodiscard]] const SpanRoutes& default_span_routes();

// Under a raised stop request (stop_request.h) no route starts, the page-by-page readers (the content-stream
// reader, the PDF service's text runs, the recogniser, the Tesseract programs) end between pages (the
// content-stream reader within a page too), and the functions below fail with
// "Failed to load PDF '<path>': the read was stopped" or the stopped reader's own error; the caller that asked
// for the stop knows it by stop_request::requested().

// True when the first 80 spans' characters are more than 84 percent printable ASCII (tab, line feed, form
// feed, carriage return and space included), in whole percent rounded down; false when they hold no character.
[[nodiscard]] bool passes_printable_test(const std::vector<types::PageSpan>& spans);

// The functions below that take a PDF by path read it as read_pdf_file does (links followed) and hand the
// default routes the bytes: a FIFO, a device or anything else that is not a regular file fails at once with
// "Failed to load PDF '<path>': not a regular file", and no reader opens the path by name. (Any other set of
// routes is given the path, after the same check.)

// The text layer: the content-stream reader when its text passes the printable test, else the PDF service's
// answer (even without spans), else the content-stream reader's own result once more; a document too large for
// the reader (is_size_limit_error) is not handed to the service, nor one whose forms draw past the reader's limit
// at any depth (refuse_form_draws_past_limit). Pages the reader found cut short stay named in the result
// (pages_read_short) whichever route's text it is. Fails only with the content-stream reader's
// "Failed to load PDF '<path>': <reason>".
[[nodiscard]] Result<PdfSpanExtraction> extract_vector_pdf_spans(const std::string& pdf_path,
                                                                 const SpanRoutes& routes = default_span_routes());
[[nodiscard]] Result<PdfSpanExtraction> extract_vector_pdf_spans(const PdfInMemory& pdf,
                                                                 const SpanRoutes& routes = default_span_routes());

// OCR: the Tesseract programs when a Tesseract path is configured (not blank); otherwise the recogniser, and
// the Tesseract programs (by the name "tesseract") when it fails or finds nothing. Errors are the Tesseract
// route's, and the reader's for a page whose forms draw past its limit, which is rendered by neither.
[[nodiscard]] Result<PdfSpanExtraction> ocr_pdf_spans(const std::string& pdf_path,
                                                      const std::optional<std::string>& tesseract_path,
                                                      const SpanRoutes& routes = default_span_routes());
[[nodiscard]] Result<PdfSpanExtraction> ocr_pdf_spans(const PdfInMemory& pdf,
                                                      const std::optional<std::string>& tesseract_path,
                                                      const SpanRoutes& routes = default_span_routes());

// Opening a statement: OCR when forced; else the text layer, and OCR only when the text layer has no span.
// A text-layer error is returned without trying OCR. An OCR result always has vectorSpanCount 0.
[[nodiscard]] Result<PdfSpanExtraction> extract_spans_auto(const std::string& pdf_path, bool force_ocr,
                                                           const std::optional<std::string>& tesseract_path,
                                                           const SpanRoutes& routes = default_span_routes());
// The same three for a PDF already in memory: every route reads those bytes and none opens the file.
[[nodiscard]] Result<PdfSpanExtraction> extract_spans_auto(const PdfInMemory& pdf, bool force_ocr,
                                                           const std::optional<std::string>& tesseract_path,
                                                           const SpanRoutes& routes = default_span_routes());

// Opening a statement to parse it: the routes, results and errors of extract_spans_auto, except that a text
// layer the content-stream reader reads and that passes the printable test comes laid out page by page, its
// spans never kept (routes given a PDF in memory only, with content_stream_layouts_in_memory).
[[nodiscard]] Result<StatementText> read_statement_text(const std::string& pdf_path, bool force_ocr,
                                                        const std::optional<std::string>& tesseract_path,
                                                        const SpanRoutes& routes = default_span_routes());
[[nodiscard]] Result<StatementText> read_statement_text(const PdfInMemory& pdf, bool force_ocr,
                                                        const std::optional<std::string>& tesseract_path,
                                                        const SpanRoutes& routes = default_span_routes());

// The largest file taken for a statement: real ones are a few megabytes, and a file is held in memory whole
// while it is read.
inline constexpr uint64_t kMaxStatementFileBytes = uint64_t{1} << 30;

// A PDF read with files::read_regular_file (no waiting on a FIFO or device, regular files only) into memory,
// or the content-stream reader's load error for it: "Failed to load PDF '<path>': <why>". A file larger than
// kMaxStatementFileBytes is refused before any memory is taken for it ("... is larger than the 1024 MiB a
// statement may be"), and memory running out while the file is read is this error too ("out of memory while
// reading the file"), never thrown.
[[nodiscard]] Result<PdfInMemory> read_pdf_file(const std::string& pdf_path, files::FinalLink link);

}  // namespace quorvel::pdf_ocr
