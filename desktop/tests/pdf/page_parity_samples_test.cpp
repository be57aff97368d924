// Writes the sample statements' text-layer spans and their native parse for the in-page engine's parity check.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pdf/content_stream_reader.h"
#include "pipeline/engine.h"
#include "statement/types_json.h"

namespace quorvel {
namespace {

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// Every sample PDF gives "<stem>.spans.json" and "<stem>.parsed.json" (parsed under the name "<stem>.pdf"),
// which scripts/test.d/wasm.sh hands to the in-page engine's Node tests.
TEST(PageParitySamples, WritesSpansAndNativeParse) {
  const char* directory = std::getenv("QUORVEL_PARITY_DIR");
  if (directory == nullptr) GTEST_SKIP() << "QUORVEL_PARITY_DIR is not set";
  const std::filesystem::path samples = std::filesystem::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples";
  int written = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".pdf") continue;
    const Result<pdf_ocr::PdfSpanExtraction> extraction = pdf_ocr::extract_content_stream_spans(entry.path().string());
    ASSERT_TRUE(extraction) << extraction.error();
    const std::string stem = "sample-" + entry.path().stem().string();
    const std::filesystem::path base = std::filesystem::path(directory) / stem;
    write_file(base.string() + ".spans.json", types_json::page_span_list_json(extraction->spans));
    write_file(base.string() + ".parsed.json",
               types_json::statement_result_json(engine::parse_statement_native(extraction->spans, stem + ".pdf")));
    ++written;
  }
  EXPECT_GT(written, 0) << "no sample statements in " << samples;
}

}  // namespace
}  // namespace quorvel
