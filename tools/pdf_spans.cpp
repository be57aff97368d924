// Debugging aid: prints the content-stream spans of PDF files, one line per span (built by scripts/pdf-robustness.sh).
#include <cstdio>
#include <string>

#include "content_stream_reader.h"

int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const auto result = quorvel::pdf_ocr::extract_content_stream_spans(argv[i]);
    if (!result) {
      std::fprintf(stderr, "%s\n", result.error().c_str());
      status = 1;
      continue;
    }
    std::printf("%s: %u pages, %zu spans\n", argv[i], result->page_count, result->spans.size());
    for (const auto& span : result->spans) {
      // Coordinates are already rounded to two decimals; print them as whole hundredths to stay locale-free.
      const auto hundredths = [](double v) { return static_cast<long long>(v * 100 + (v < 0 ? -0.5 : 0.5)); };
      std::printf("  p%u x=%lld y=%lld w=%lld h=%lld /100  %s\n", span.page, hundredths(span.x), hundredths(span.y),
                  hundredths(span.width), hundredths(span.height), span.text.c_str());
    }
  }
  return status;
}
