// Page loops of the bridge over the PDF service and the recogniser.
#include "bridge/bridge_pages.h"

#include <cmath>
#include <optional>

#include "bridge/bridge_geometry.h"
#include "bridge/page_skew.h"
#include "bridge/poppler_pdf.h"
#include "bridge/tesseract_ocr.h"
#include "support/stop_request.h"

namespace quorvel::bridge {
namespace {

// Prefixes an open failure with the name given for the document; a handle that opened passes
// through unchanged.
Result<poppler_pdf::DocumentHandle> opened_as(const char* pdf_name, Result<poppler_pdf::DocumentHandle> document) {
  if (!document) return make_error("Poppler failed to open PDF at " + std::string(pdf_name) + ": " + document.error());
  return document;
}

Result<poppler_pdf::DocumentHandle> open_pdf(const char* pdf_path) {
  // Checked here because open_document is handed the path as a C string.
  if (!pdf_path) return make_error("Null pdf_path");
  return opened_as(pdf_path, poppler_pdf::open_document(pdf_path));
}

// The document reads the caller's bytes in place: they outlive it, as the call outlives the document.
Result<poppler_pdf::DocumentHandle> open_pdf_in_memory(const char* pdf_name, const char* bytes, size_t length) {
  // The name is checked first, so a call with neither a name nor bytes reports "Null pdf_path".
  if (!pdf_name) return make_error("Null pdf_path");
  if (!bytes) return make_error("Null pdf_bytes");
  return opened_as(pdf_name, poppler_pdf::open_document_in_memory(std::string_view(bytes, length)));
}

// Pages are counted from 1 in messages: index 0 reads as "Failed to render PDF page 1: <why>".
std::string page_error(const char* what, uint32_t index, const std::string& why) {
  return std::string(what) + " " + std::to_string(index + 1) + ": " + why;
}

// Whether `stop` asks to end the reading now.
bool stop_before(StopCheck stop) { return stop != nullptr && stop() != 0; }

// Takes the open result as it is, so an open failure becomes the call's error unchanged. The stop
// check runs only before each page, so a stop raised during the last page still returns the full
// payload.
Result<BridgePayload> text_runs_of(Result<poppler_pdf::DocumentHandle> document, StopCheck stop = nullptr) {
  if (!document) return Error{document.error()};
  BridgePayload payload;
  payload.page_count = poppler_pdf::page_count(**document);
  payload.engine = kEngineTextRuns;
  for (uint32_t index = 0; index < payload.page_count; ++index) {
    if (stop_before(stop)) {
      return make_error(page_error("Text reading stopped before page", index, stop_request::kStopped));
    }
    // Any read failure ends the whole call; spans already gathered from earlier pages are dropped
    // with the payload.
    const Result<std::optional<poppler_pdf::PageText>> page = poppler_pdf::read_page_text(**document, index);
    if (!page) return make_error(page_error("Failed to read the text of PDF page", index, page.error()));
    // A page the service answers with no value adds no spans but still counts in page_count.
    if (!page->has_value()) continue;
    // Spans carry page numbers from 1, as page_error does, and are appended in page order.
    for (types::PageSpan& span : text_run_spans(**page, index + 1)) payload.spans.push_back(std::move(span));
  }
  return payload;
}

// Same loop as text_runs_of, but each page is measured, rendered to a gray bitmap, straightened
// and recognised; the first failing step ends the call.
Result<BridgePayload> recognised_pages_of(Result<poppler_pdf::DocumentHandle> document, StopCheck stop = nullptr) {
  if (!document) return Error{document.error()};
  BridgePayload payload;
  payload.page_count = poppler_pdf::page_count(**document);
  payload.engine = kEngineRecognised;
  // An empty document returns before the recogniser is started.
  if (payload.page_count == 0) return payload;
  // One recogniser is started per document and reused for every page.
  Result<tesseract_ocr::RecogniserHandle> recogniser = tesseract_ocr::start_recogniser();
  if (!recogniser) return make_error("Tesseract could not start: " + recogniser.error());
  for (uint32_t index = 0; index < payload.page_count; ++index) {
    if (stop_before(stop)) {
      return make_error(page_error("Text recognition stopped before page", index, stop_request::kStopped));
    }
    const Result<std::optional<poppler_pdf::PageSize>> reported = poppler_pdf::page_size(**document, index);
    if (!reported) return make_error(page_error("Failed to measure PDF page", index, reported.error()));
    if (!reported->has_value()) continue;
    // The same page size sets the render resolution and later maps pixels back to points, so the
    // two scales agree.
    const poppler_pdf::PageSize page = ocr_page_size(*reported);
    const double dots_per_inch = ocr_resolution(page);
    // One page bitmap at a time: it is released before the next page is rendered.
    Result<poppler_pdf::GrayImage> image = poppler_pdf::render_page_gray(**document, index, dots_per_inch);
    if (!image) return make_error(page_error("Failed to render PDF page", index, image.error()));
    // A page that cannot be straightened (no memory for the copy) is still read, as it was rendered.
    (void)page_skew::straighten_gray(image->pixels.data(), image->width, image->height);
    // The recogniser takes whole dots per inch, at least 1: 299.6 becomes 300, and a bound of 0.3
    // still passes 1.
    const auto resolution = static_cast<int32_t>(std::max(1.0, std::round(dots_per_inch)));
    const Result<std::vector<tesseract_ocr::RecognisedLine>> lines = tesseract_ocr::recognise_lines(
        **recogniser, image->pixels.data(), image->width, image->height, resolution);
    if (!lines) return make_error(page_error("Text recognition failed on page", index, lines.error()));
    // The bitmap's own width and height, not the page size times the resolution, set the
    // pixel-to-point scale.
    for (types::PageSpan& span : recognised_spans(*lines, index + 1, image->width, image->height, page)) {
      payload.spans.push_back(std::move(span));
    }
  }
  return payload;
}

}  // namespace

// The path readings pass no stop check, so they always run to the last page or the first error.
Result<BridgePayload> read_pdf_text_runs(const char* pdf_path) { return text_runs_of(open_pdf(pdf_path)); }

Result<BridgePayload> recognise_pdf_pages(const char* pdf_path) { return recognised_pages_of(open_pdf(pdf_path)); }

Result<std::vector<MediaBox>> page_media_boxes(const char* pdf_path) {
  Result<poppler_pdf::DocumentHandle> document = open_pdf(pdf_path);
  if (!document) return Error{document.error()};
  std::vector<MediaBox> boxes;
  const uint32_t pages = poppler_pdf::page_count(**document);
  // No page is skipped here: a missing media box goes through ocr_page_size and becomes 612 x 792,
  // so there is one box per page.
  for (uint32_t index = 0; index < pages; ++index) {
    const Result<std::optional<poppler_pdf::PageSize>> box = poppler_pdf::media_box_size(**document, index);
    if (!box) return make_error(page_error("Failed to measure PDF page", index, box.error()));
    const poppler_pdf::PageSize size = ocr_page_size(*box);
    boxes.push_back(MediaBox{size.width, size.height});
  }
  return boxes;
}

Result<BridgePayload> read_pdf_text_runs_in_memory(const char* pdf_name, const char* bytes, size_t length) {
  return text_runs_of(open_pdf_in_memory(pdf_name, bytes, length));
}

Result<BridgePayload> read_pdf_text_runs_in_memory(const char* pdf_name, const char* bytes, size_t length,
                                                   StopCheck stop) {
  return text_runs_of(open_pdf_in_memory(pdf_name, bytes, length), stop);
}

Result<BridgePayload> recognise_pdf_pages_in_memory(const char* pdf_name, const char* bytes, size_t length) {
  return recognised_pages_of(open_pdf_in_memory(pdf_name, bytes, length));
}

Result<BridgePayload> recognise_pdf_pages_in_memory(const char* pdf_name, const char* bytes, size_t length,
                                                    StopCheck stop) {
  return recognised_pages_of(open_pdf_in_memory(pdf_name, bytes, length), stop);
}

}  // namespace quorvel::bridge
