// libFuzzer target: arbitrary bytes as a PDF file through the content-stream text reader, read as spans and
// laid out page by page.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "pdf/content_stream_reader.h"
#include "statement/layout.h"

namespace {

// The reader takes a path, so each input goes to one file of this process on a memory file system.
const std::string& input_path();
void remove_input() { ::unlink(input_path().c_str()); }

const std::string& input_path() {
  static const std::string path = "/dev/shm/quorvel-fuzz-" + std::to_string(::getpid()) + ".pdf";
  // Registered after the path exists, so the removal runs before the path is destroyed at exit.
  static const bool removal_registered = std::atexit(remove_input) == 0;
  (void)removal_registered;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* file = std::fopen(input_path().c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
  const auto result = quorvel::pdf_ocr::extract_content_stream_spans(input_path());
  if (!result.ok()) {
    if (result.error().rfind("Failed to load PDF '", 0) != 0) std::abort();
    return 0;
  }
  // Every span must be usable downstream: finite coordinates, non-empty text, a page of the document.
  for (const auto& span : result->spans) {
    if (!std::isfinite(span.x) || !std::isfinite(span.y) || !std::isfinite(span.width) ||
        !std::isfinite(span.height) || span.text.empty() || span.page == 0 || span.page > result->page_count) {
      std::abort();
    }
  }
  if (result->vector_span_count != result->spans.size()) std::abort();
  // Laid out page by page as it is read, the text must give the layout its spans give.
  auto pages = quorvel::pdf_ocr::read_content_stream_layouts(input_path());
  if (!pages.ok() || pages->page_count != result->page_count || pages->span_count != result->spans.size()) std::abort();
  const quorvel::layout::DocumentLayout joined = quorvel::layout::join_pages(std::move(pages->pages));
  const quorvel::layout::DocumentLayout whole = quorvel::layout::build_document_layout(result->spans);
  if (joined.page_count != whole.page_count || joined.filtered_noise_lines != whole.filtered_noise_lines ||
      joined.lines.size() != whole.lines.size()) {
    std::abort();
  }
  for (size_t i = 0; i < whole.lines.size(); ++i) {
    const quorvel::layout::VisualLine& a = joined.lines[i];
    const quorvel::layout::VisualLine& b = whole.lines[i];
    if (a.text != b.text || a.page != b.page || a.line_index != b.line_index || a.is_noise != b.is_noise ||
        a.cells.size() != b.cells.size()) {
      std::abort();
    }
  }
  return 0;
}
