// The program's steps of a batch run: the text-layer and OCR routes, then the statement engine.
#include "watch/watch_folder_run.h"

#include <utility>

#include "routes/pdf_ocr.h"
#include "support/thread_jobs.h"

namespace quorvel::watch_folder {

BatchSteps default_batch_steps() {
  BatchSteps steps;
  steps.extract = [](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>& tesseract_path) {
    return pdf_ocr::read_statement_text(pdf, false, tesseract_path);
  };
  steps.parse = [](pdf_ocr::StatementText text, std::string_view file_name) {
    return pdf_ocr::parse_statement_text(std::move(text), file_name, threads::run_on_spare_cores);
  };
  return steps;
}

}  // namespace quorvel::watch_folder
