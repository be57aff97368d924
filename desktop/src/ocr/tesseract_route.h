// OCR of a scanned PDF with the pdftoppm and tesseract programs (engine "tesseract_tsv").
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spans/pdf_spans.h"
#include "spans/render_bound.h"
#include "statement/types.h"
#include "support/result.h"

namespace quorvel::pdf_ocr {

// How long each program of the route may run. A hung program would otherwise hold its caller for ever, and
// with it every batch run, start and stop of the watch folder waiting behind that caller. The defaults are
// generous: a long statement renders in a minute or two, and Tesseract reads a page in seconds.
struct TesseractLimits {
  std::chrono::milliseconds render{std::chrono::minutes(10)};  // pdftoppm, the whole document
  std::chrono::milliseconds page{std::chrono::minutes(5)};     // the recogniser, one page image
  // The largest page image pdftoppm is asked for; a larger page is rendered at a lower resolution.
  double max_render_pixels = kMaxRenderPixels;
  // Turned off only by the benchmark driver, to measure what straightening costs.
  bool straighten_pages = true;
};

// Renders every page in grey at 300 dpi (less for a page whose image would pass `max_render_pixels`) into a private
// work directory (removed on every path), straightens each page image, reads it with Tesseract's TSV output and
// maps its word boxes onto a 612 x 792 point page. A page pdftoppm wrote no image of is an error naming it. `tesseract_path` is the
// program as the user configured it (trimmed; absent or blank means "tesseract" through PATH). A program that
// passes its limit is ended with its process group and the call fails naming the program and the limit. Under a
// raised stop request (stop_request.h) the call ends before the next page is rendered or read, failing with
// "Tesseract OCR stopped before page <n>: the read was stopped".
[[nodiscard]] Result<PdfSpanExtraction> ocr_pdf_with_tesseract(const std::string& pdf_path,
                                                               const std::optional<std::string>& tesseract_path);
[[nodiscard]] Result<PdfSpanExtraction> ocr_pdf_with_tesseract(const std::string& pdf_path,
                                                               const std::optional<std::string>& tesseract_path,
                                                               const TesseractLimits& limits);
// The same for a PDF already in memory: its bytes are written into the work directory and rendered from there.
[[nodiscard]] Result<PdfSpanExtraction> ocr_pdf_with_tesseract(const PdfInMemory& pdf,
                                                               const std::optional<std::string>& tesseract_path);
[[nodiscard]] Result<PdfSpanExtraction> ocr_pdf_with_tesseract(const PdfInMemory& pdf,
                                                               const std::optional<std::string>& tesseract_path,
                                                               const TesseractLimits& limits);

// Pixel size of a page image; the default is a Letter page at 300 dpi.
struct PageImageSize {
  uint32_t width = 2550;
  uint32_t height = 3300;
  bool operator==(const PageImageSize&) const = default;
};

// The size from a grey PGM's header (the first kPgmHeadBytes of the file); nothing, or the default, when they
// hold none.
[[nodiscard]] std::optional<PageImageSize> pgm_header_size(std::string_view file_head);
[[nodiscard]] PageImageSize pgm_image_size(std::string_view file_head);

// Appends one span per recognised word of Tesseract's TSV output for one page image, at the top of the line row
// (level 4) with its block, paragraph and line numbers when one came before it; a dash before an amount becomes
// its minus sign and a month's name split in two is joined (recognised_text.h).
void append_tsv_word_spans(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view tsv,
                           PageImageSize image);

}  // namespace quorvel::pdf_ocr
