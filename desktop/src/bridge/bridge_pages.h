// The bridge's two readings of a whole PDF: the PDF service's text runs, and recognised words of its rendered pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "statement/types.h"
#include "support/result.h"

namespace quorvel::bridge {

inline constexpr const char* kEngineTextRuns = "poppler_text";
inline constexpr const char* kEngineRecognised = "tesseract_api";

// What a bridge call answers on success.
struct BridgePayload {
  std::vector<types::PageSpan> spans;  // pages ascending, within a page in the service's order
  uint32_t page_count = 0;             // the document's pages as the service reports them
  std::string engine;
  bool operator==(const BridgePayload&) const = default;
};

// The caller's answer to "stop now?", asked before each page: nonzero ends the reading there.
using StopCheck = int (*)();

// Text runs of every page (engine "poppler_text"). A page without text adds nothing; a document with no
// pages is a success without spans. Errors: "Null pdf_path", "Poppler failed to open PDF at <path>: <why>".
[[nodiscard]] Result<BridgePayload> read_pdf_text_runs(const char* pdf_path);

// Every page rendered in memory (300 dots per inch, less for a page whose bitmap would pass the pixel bound)
// and read by the recogniser, one page at a time; one span per recognised word (engine "tesseract_api"). The
// first page that fails ends the call with its error, and the spans of earlier pages are dropped.
[[nodiscard]] Result<BridgePayload> recognise_pdf_pages(const char* pdf_path);

// The same two readings of a PDF in memory (`length` bytes at `bytes`); `pdf_name` names it in messages. Errors
// as above, with the name in place of the path ("Null pdf_bytes" when there are no bytes).
[[nodiscard]] Result<BridgePayload> read_pdf_text_runs_in_memory(const char* pdf_name, const char* bytes,
                                                                 size_t length);
[[nodiscard]] Result<BridgePayload> recognise_pdf_pages_in_memory(const char* pdf_name, const char* bytes,
                                                                  size_t length);

// read_pdf_text_runs_in_memory, asking `stop` (may be null) before each page; once it answers nonzero the call
// fails with "Text reading stopped before page <n>: the read was stopped".
[[nodiscard]] Result<BridgePayload> read_pdf_text_runs_in_memory(const char* pdf_name, const char* bytes,
                                                                 size_t length, StopCheck stop);
// recognise_pdf_pages_in_memory, asking `stop` (may be null) before each page; once it answers nonzero the call
// fails with "Text recognition stopped before page <n>: the read was stopped".
[[nodiscard]] Result<BridgePayload> recognise_pdf_pages_in_memory(const char* pdf_name, const char* bytes,
                                                                  size_t length, StopCheck stop);

// The width and height in points of every page's media box, the area pdftoppm renders, pages in order; a side
// that is not a positive finite number reads as Letter's (as ocr_page_size). For a renderer outside the module,
// which would otherwise allocate whatever a hostile page size asks for.
struct MediaBox {
  double width = 0;
  double height = 0;
};
[[nodiscard]] Result<std::vector<MediaBox>> page_media_boxes(const char* pdf_path);

}  // namespace quorvel::bridge
