// The text layer laid out page by page as it is read: the same layout, counts, printable verdict and errors as
// the spans read whole and laid out afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "layout_compare.h"
#include "pdf/content_stream_reader.h"
#include "routes/pdf_ocr.h"
#include "spans/pdf_spans.h"
#include "statement/layout.h"

namespace quorvel::pdf_ocr {
namespace {

// The PDFs of the repository that the reader reads: the sample statements, the page's fixtures and the fuzz
// seeds (fonts of every kind, forms, filters, a broken and an encrypted file); and, when QUORVEL_FONT_CORPUS_DIR
// names one, every PDF under a font corpus made by tools/font-corpus/make-corpus.sh.
std::vector<std::filesystem::path> pdfs_to_read() {
  const std::filesystem::path source(QUORVEL_SOURCE_DIR);
  std::vector<std::filesystem::path> directories = {source / "apps/web/public/samples", source / "apps/web/tests/fixtures",
                                                    source / "fuzz/seeds-content-stream"};
  if (const char* corpus = std::getenv("QUORVEL_FONT_CORPUS_DIR")) directories.emplace_back(corpus);
  std::vector<std::filesystem::path> pdfs;
  for (const std::filesystem::path& directory : directories) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
      if (entry.is_regular_file() && entry.path().extension() == ".pdf") pdfs.push_back(entry.path());
    }
  }
  std::sort(pdfs.begin(), pdfs.end());
  return pdfs;
}

TEST(PageLayoutsTest, EveryPdfLaysOutAsItsSpansDo) {
  const std::vector<std::filesystem::path> pdfs = pdfs_to_read();
  ASSERT_GE(pdfs.size(), 19u);
  int laid_out = 0;
  for (const std::filesystem::path& pdf : pdfs) {
    SCOPED_TRACE(pdf.string());
    const Result<PdfSpanExtraction> spans = extract_content_stream_spans(pdf.string());
    Result<PdfPageLayouts> pages = read_content_stream_layouts(pdf.string());
    ASSERT_EQ(pages.ok(), spans.ok());
    if (!spans) {
      EXPECT_EQ(pages.error(), spans.error());
      continue;
    }
    EXPECT_EQ(pages->page_count, spans->page_count);
    EXPECT_EQ(pages->span_count, spans->spans.size());
    EXPECT_EQ(passes_printable_test(pages->first_spans), passes_printable_test(spans->spans));
    // The tallies are of the document's first spans exactly, though pages past those keep none.
    PrintableTally first;
    for (size_t i = 0; i < std::min(spans->spans.size(), kPrintableTestSpans); ++i) {
      const PrintableTally tally = printable_tally(spans->spans[i].text);
      first.characters += tally.characters;
      first.printable += tally.printable;
    }
    EXPECT_EQ(pages->first_spans.characters, first.characters);
    EXPECT_EQ(pages->first_spans.printable, first.printable);
    for (size_t i = 1; i < pages->pages.size(); ++i) EXPECT_LT(pages->pages[i - 1].page, pages->pages[i].page);
    testing::expect_same_layout(layout::join_pages(std::move(pages->pages)), layout::build_document_layout(spans->spans));
    ++laid_out;
  }
  EXPECT_GE(laid_out, 15);
}

// A budget that runs out fails the laid-out reading with the very error of the spans' reading, at every size.
TEST(PageLayoutsTest, TheBudgetRunsOutWhereItDoesForSpans) {
  const std::string pdf = std::string(QUORVEL_SOURCE_DIR) + "/apps/web/public/samples/chase-business-3p.pdf";
  for (const uint64_t budget : {uint64_t{1} << 10, uint64_t{16} << 10, uint64_t{64} << 10, uint64_t{256} << 10,
                                uint64_t{1} << 20, uint64_t{1} << 30}) {
    SCOPED_TRACE(budget);
    const Result<PdfSpanExtraction> spans = extract_content_stream_spans(pdf, budget);
    const Result<PdfPageLayouts> pages = read_content_stream_layouts(pdf, budget);
    ASSERT_EQ(pages.ok(), spans.ok());
    if (!spans) {
      EXPECT_EQ(pages.error(), spans.error());
    }
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
