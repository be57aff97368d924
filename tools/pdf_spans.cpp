// Debugging aid: prints the spans of PDF files, one line per span; "--ocr" reads them with the Tesseract route.
// Usage: pdf-spans [--ocr] [--] FILE...
#include <cstdio>
#include <string>
#include <string_view>

#include "ocr/tesseract_route.h"
#include "pdf/content_stream_reader.h"

int main(int argc, char** argv) {
  int status = 0;
  bool ocr = false;
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (options && argument == "--") {
      options = false;
      continue;
    }
    if (options && argument == "--ocr") {
      ocr = true;
      continue;
    }
    const auto result = ocr ? quorvel::pdf_ocr::ocr_pdf_with_tesseract(argv[i], std::nullopt)
                            : quorvel::pdf_ocr::extract_content_stream_spans(argv[i]);
    if (!result) {
      std::fprintf(stderr, "%s\n", result.error().c_str());
      status = 1;
      continue;
    }
    std::printf("%s: %u pages, %zu spans, %s\n", argv[i], result->page_count, result->spans.size(),
                result->engine.c_str());
    for (const auto& span : result->spans) {
      // Coordinates are already rounded to two decimals; whole hundredths keep the output locale-free.
      const auto hundredths = [](double v) { return static_cast<long long>(v * 100 + (v < 0 ? -0.5 : 0.5)); };
      std::printf("  p%u x=%lld y=%lld w=%lld h=%lld /100  %s\n", span.page, hundredths(span.x), hundredths(span.y),
                  hundredths(span.width), hundredths(span.height), span.text.c_str());
    }
  }
  return status;
}
