// Small documents whose reading takes many times their size in memory: every allocation of the reading, the
// PDF library's included, is held to the budget, so each ends with the budget's error instead of taking the
// machine's memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf/content_stream_reader.h"
#include "pdf_fixture.h"
#include "support/process.h"

namespace quorvel::pdf_ocr {
namespace {

using quorvel::testing::add_page_tree;
using quorvel::testing::FixturePage;
using quorvel::testing::PdfFixture;

// Builds an indirect reference, so that ref(7) gives "7 0 R".
std::string ref(int number) { return std::to_string(number) + " 0 R"; }

std::string repeated(const std::string& piece, size_t times) {
  std::string out;
  // Reserving first lets large inputs, such as 3 << 19 copies of "0 " (3 MiB), grow the string
  // once.
  out.reserve(piece.size() * times);
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// One page showing a line through F0, its fonts those of `font_entries` (names and object numbers).
std::string one_page(PdfFixture& pdf, const std::string& extra_content, const std::string& font_entries) {
  // The content always shows one line through F0, then extra_content, so every document has text
  // on its page.
  const int content = pdf.add_stream(testing::flate_compress("BT /F0 12 Tf 72 700 Td (Opening balance 1,000.00) Tj "
                                                            "ET\n" + extra_content),
                                     "/Filter /FlateDecode");
  // One page with a MediaBox, whose font resources are exactly font_entries.
  return pdf.bytes(add_page_tree(pdf, {FixturePage{"/Contents " + ref(content),
                                                   "/MediaBox [0 0 612 792] /Resources << /Font << " + font_entries +
                                                       " >> >>"}}));
}

std::string helvetica(PdfFixture& pdf) {
  return "/F0 " + ref(pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
}

// Type 0 fonts whose descendants all share one long /W.
std::string fonts_sharing_cid_widths(size_t fonts, size_t runs) {
  // The /W array has `runs` entries of the form "cid [width]", with widths from 500 to 799. It is
  // stored as one object that every descendant font references.
  PdfFixture pdf;
  std::string widths = "[";
  for (size_t cid = 0; cid < runs; ++cid) widths += std::to_string(cid) + " [" + std::to_string(500 + cid % 300) + "] ";
  const int shared = pdf.add(widths + "]");
  std::string entries;
  for (size_t i = 0; i < fonts; ++i) {
    const int descendant = pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Shared /CIDSystemInfo << "
                                   "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /W " + ref(shared) + " >>");
    entries += "/F" + std::to_string(i) + " " +
               ref(pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /Shared /Encoding /Identity-H /DescendantFonts [" +
                           ref(descendant) + "] >>")) + " ";
  }
  // The content uses only F0, but all `fonts` fonts F0, F1 and on are listed in the page's font
  // resources.
  return one_page(pdf, "", entries);
}

// Simple fonts sharing one ToUnicode map that gives each of the 256 codes a text of 255 letters.
std::string fonts_sharing_a_heavy_map(size_t fonts) {
  PdfFixture pdf;
  // 255 copies of "0041" make 1020 hex digits, which is 510 bytes of destination per code.
  const std::string text = repeated("0041", 255);  // 255 letters, within the 512 bytes a map allows
  std::string map = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                    "1 begincodespacerange <00> <FF> endcodespacerange\n";
  // Four blocks of 64 entries cover codes 00 to FF. Each block's count matches the 64 entries
  // written under it.
  for (int start = 0; start < 256; start += 64) {
    map += "64 beginbfchar\n";
    for (int code = start; code < start + 64; ++code) {
      char hex[8];
      // Each code is written as "<0A> ", five characters plus the terminator, which fits in the
      // 8-byte buffer.
      std::snprintf(hex, sizeof hex, "<%02X> ", code);
      map += hex + ("<" + text + ">\n");
    }
    map += "endbfchar\n";
  }
  map += "endcmap CMapName currentdict /CMap defineresource pop end end\n";
  const int shared = pdf.add_stream(map);
  std::string entries;
  for (size_t i = 0; i < fonts; ++i) {
    entries += "/F" + std::to_string(i) + " " +
               ref(pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + ref(shared) + " >>")) +
               " ";
  }
  return one_page(pdf, "", entries);
}

// A second text line at y 600 shows the given TJ items with Helvetica as F0.
std::string shown_array(const std::string& items) {
  PdfFixture pdf;
  const std::string font = helvetica(pdf);
  return one_page(pdf, "BT /F0 12 Tf 72 600 Td [" + items + "] TJ ET\n", font);
}

// A /Widths array of `numbers` zeros, far more than the 256 codes that FirstChar 0 to LastChar 255
// span.
std::string long_widths(size_t numbers) {
  PdfFixture pdf;
  const int widths = pdf.add("[" + repeated("0 ", numbers) + "]");
  const int font = pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /Wide /FirstChar 0 /LastChar 255 /Widths " +
                           ref(widths) + " >>");
  return one_page(pdf, "", "/F0 " + ref(font));
}

// Each test gets its own fresh work directory. The optional is filled only after the directory is
// made, and a failure stops the test in SetUp.
class ReadingBoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto directory = process::create_work_directory(std::filesystem::temp_directory_path(), "quorvel-test-");
    ASSERT_TRUE(directory.ok()) << directory.error();
    directory_.emplace(std::move(directory).value());
  }
  // Writes the bytes under the given name in the test's directory and returns the file's path.
  std::string write(const std::string& bytes, const std::string& name) {
    return testing::write_file(directory_->path(), name, bytes).string();
  }

 private:
  std::optional<process::WorkDirectory> directory_;
};

TEST_F(ReadingBoundTest, StructuresBuiltPastTheBudgetEndTheReadingWithItsError) {
  struct Case {
    const char* name;
    std::function<std::string()> document;
  };
  // Each takes some ten times the budget to read unbounded, from a file of at most a few megabytes.
  const Case cases[] = {
      {"many Type 0 fonts sharing one long /W", [] { return fonts_sharing_cid_widths(150, 10000); }},
      {"many simple fonts sharing one heavy ToUnicode map", [] { return fonts_sharing_a_heavy_map(1500); }},
      {"a TJ of millions of names", [] { return shown_array(std::string(size_t{3} << 20, '/')); }},
      {"a TJ of millions of numbers", [] { return shown_array(repeated("0 ", size_t{3} << 19)); }},
      {"a /Widths of millions of numbers", [] { return long_widths(size_t{3} << 19); }},
  };
  // 32 << 20 bytes is the 32 MiB that the expected message names.
  constexpr uint64_t kBudget = uint64_t{32} << 20;
  for (const Case& each : cases) {
    const std::string path = write(each.document(), "bound.pdf");
    // Only this prefix is compared, so any text the message adds after it is allowed.
    const std::string expected = "Failed to load PDF '" + path +
                                 "': reading its text needs more than the 32 MiB of memory allowed for reading one "
                                 "document";
    // Both the worker reading and the serial reading must stop with the same budget error.
    for (const bool serially : {false, true}) {
      Result<PdfSpanExtraction> read = serially ? extract_content_stream_spans_serially(path, kBudget)
                                                : extract_content_stream_spans(path, kBudget);
      ASSERT_FALSE(read.ok()) << each.name << " read whole";
      EXPECT_EQ(read.error().substr(0, expected.size()), expected) << each.name;
      // The error must also be recognised as a size limit, not only match in its wording.
      EXPECT_TRUE(is_size_limit_error(read.error())) << each.name;
    }
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
