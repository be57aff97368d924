// native_ocr_pdf_spans: OCR spans of a PDF given by path or sent as Base64 bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "routes/pdf_ocr.h"
#include "support/process.h"
#include "support/result.h"

namespace quorvel::commands {

struct OcrArguments {
  std::optional<std::string> pdf_path;
  std::optional<std::string> pdf_bytes_base64;
  std::optional<std::string> tesseract_path;
};

// A path that is not blank is read as sent (blanks kept). Otherwise bytes that are not blank are decoded
// strictly ("Invalid base64 PDF payload: {}"), written to a private temporary file and read from there; the
// file is removed whatever happens. Neither: "native_ocr_pdf_spans requires either pdfPath or pdfBytesBase64".
// Either way `ocr_pdf_spans` runs, and its error is answered unchanged.
[[nodiscard]] Result<pdf_ocr::PdfSpanExtraction> native_ocr_pdf_spans(const OcrArguments& arguments,
                                                                      const pdf_ocr::SpanRoutes& routes,
                                                                      uint64_t (*clock_nanoseconds)());

// Writes `bytes` to "quorvel-ocr-input-{ns}.pdf" in `directory`, {ns} from the clock: created exclusively
// (never an existing file or a link), readable by this user only; a name already taken moves on to the next
// nanosecond. The file is removed with its owner, and by any ending of the program while it is in use (a
// whole copy of the user's statement must not outlive the call). A failed write removes what it wrote. The
// error is "Failed writing temporary OCR PDF: {}" with the operating system's text.
[[nodiscard]] Result<process::WorkFile> write_ocr_input(const std::filesystem::path& directory, std::string_view bytes,
                                                   uint64_t (*clock_nanoseconds)());

}  // namespace quorvel::commands
