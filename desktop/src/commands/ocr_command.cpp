// The OCR command: the path route, or the bytes route through a private temporary file.
#include "commands/ocr_command.h"

#include <unistd.h>

#include <cerrno>

#include "support/atomic_write.h"
#include "support/base64.h"
#include "support/process.h"
#include "support/text.h"

namespace quorvel::commands {
namespace {

// A run of taken names this long means something else is wrong; the clash itself is the error then.
constexpr uint64_t kNameAttempts = 1000;

bool is_blank(const std::optional<std::string>& text) { return !text || text::trim(*text).empty(); }

Error write_error(int error_number) {
  return Error{"Failed writing temporary OCR PDF: " + process::os_error_text(error_number)};
}

}  // namespace

Result<process::WorkFile> write_ocr_input(const std::filesystem::path& directory, std::string_view bytes,
                                          uint64_t (*clock_nanoseconds)()) {
  const uint64_t first = clock_nanoseconds();
  for (uint64_t attempt = 0; attempt < kNameAttempts; ++attempt) {
    process::NewWorkFile made = process::create_work_file(
        directory / ("quorvel-ocr-input-" + std::to_string(first + attempt) + ".pdf"));
    if (made.error_number == EEXIST) continue;
    if (made.error_number != 0) return write_error(made.error_number);
    // From here on the file goes away with `made.file` unless it is handed out.
    const Status written = atomic_write::write_all(made.fd, bytes);
    const int close_error = ::close(made.fd) == 0 ? 0 : errno;
    if (!written) return Error{"Failed writing temporary OCR PDF: " + written.error()};
    if (close_error != 0) return write_error(close_error);
    return std::move(made.file);
  }
  return write_error(EEXIST);
}

Result<pdf_ocr::PdfSpanExtraction> native_ocr_pdf_spans(const OcrArguments& arguments,
                                                        const pdf_ocr::SpanRoutes& routes,
                                                        uint64_t (*clock_nanoseconds)()) {
  if (!is_blank(arguments.pdf_path)) {
    return pdf_ocr::ocr_pdf_spans(*arguments.pdf_path, arguments.tesseract_path, routes);
  }
  if (is_blank(arguments.pdf_bytes_base64)) {
    return Error{"native_ocr_pdf_spans requires either pdfPath or pdfBytesBase64"};
  }
  const Result<std::string> bytes = base64::decode(*arguments.pdf_bytes_base64);
  if (!bytes) return Error{"Invalid base64 PDF payload: " + bytes.error()};
  const Result<process::WorkFile> input = write_ocr_input(process::system_temp_directory(), *bytes, clock_nanoseconds);
  if (!input) return Error{input.error()};
  return pdf_ocr::ocr_pdf_spans(input->path().native(), arguments.tesseract_path, routes);
}

}  // namespace quorvel::commands
