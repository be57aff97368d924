// The platform PDF and text-recognition bridge as plain C functions: a PDF path in, JSON text of the answer out.
#pragma once

#include <cstddef>
#include <string>

#include "bridge/bridge_pages.h"

// These nine are all that the bridge module (libquorvel_bridge.so) shows; the program reaches them through
// bridge_loader.h, which opens the module the first time a statement needs it.
extern "C" {

// Text runs of the PDF service, as JSON text of a bridge payload: {"spans":[...],"pageCount":N,
// "engine":"poppler_text"} or {"error":"..."}. A span object has the keys page, x, y, width, height and text,
// y measured from the top of the page. The text is newly allocated and must be released with
// qv_linux_free_json; null only when that allocation fails. Nothing is thrown.
char* qv_linux_extract_pdf_text_spans_json(const char* pdf_path) noexcept;

// Recognised words of every page rendered in memory, in the same form with engine "tesseract_api".
char* qv_linux_ocr_pdf_spans_json(const char* pdf_path) noexcept;

// The same two readings of a PDF already in memory: `length` bytes at `pdf_bytes`, read in place and only during
// the call; `pdf_name` (NUL-terminated UTF-8) names the PDF in error texts. So a caller that hashed those bytes
// knows the answer is about the same bytes, whatever has happened to the file since.
char* qv_linux_extract_pdf_text_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes,
                                                       size_t length) noexcept;
char* qv_linux_ocr_pdf_spans_from_memory_json(const char* pdf_name, const char* pdf_bytes, size_t length) noexcept;

// The text runs of a PDF in memory, asking `stop_requested` (may be null) on the calling thread before each page:
// once it answers nonzero the call ends with {"error":"Text reading stopped before page <n>: the read was
// stopped"}.
char* qv_linux_extract_pdf_text_spans_from_memory_until_stopped_json(const char* pdf_name, const char* pdf_bytes,
                                                                     size_t length, int (*stop_requested)()) noexcept;

// The recognition of a PDF in memory, asking `stop_requested` (may be null) on the calling thread before each
// page: once it answers nonzero the call ends with {"error":"Text recognition stopped before page <n>: the read
// was stopped"}, so that a caller can end a long recognition between pages.
char* qv_linux_ocr_pdf_spans_from_memory_until_stopped_json(const char* pdf_name, const char* pdf_bytes,
                                                            size_t length, int (*stop_requested)()) noexcept;

// For the Tesseract programs' route, which renders with pdftoppm: {"pages":[[W,H],...]}, the width and height
// in points of every page's media box (see bridge_pages.h), or {"error":"..."}.
char* qv_linux_page_media_boxes_json(const char* pdf_path) noexcept;

// Straightens a page image file in place (see page_skew.h): {"degrees":D}, the angle it was turned by (0 when it
// was left as it is), or {"error":"..."} for a file that is not an image.
char* qv_linux_straighten_page_image_json(const char* image_path) noexcept;

// Releases a text returned by one of the others; null is ignored.
void qv_linux_free_json(char* json_text) noexcept;
}

namespace quorvel::bridge {

// The compact JSON text of an answer, as the bridge functions return it.
[[nodiscard]] std::string answer_json(const Result<BridgePayload>& answer);

}  // namespace quorvel::bridge
