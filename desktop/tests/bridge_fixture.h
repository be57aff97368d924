// Test PDFs for the bridge and the routes: typed Helvetica pages, and scanned copies that hold only an image.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bridge/poppler_pdf.h"
#include "pdf_fixture.h"

namespace quorvel::testing {

// Pages of text in Helvetica (font /F1), each given as its content stream. Font /F2 is Helvetica whose codes
// 1 to 7 stand for D, e, p, o, s, i, t: readers that read through the font read them as letters, a
// byte-as-Latin-1 reader does not.
inline std::string helvetica_pages(const std::vector<std::string>& contents,
                                   const std::string& media_box = "[0 0 612 792]") {
  PdfFixture pdf;
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  const int coded = pdf.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Type /Encoding /Differences "
      "[1 /D /e /p /o /s /i /t] >> >>");
  std::vector<FixturePage> pages;
  for (const std::string& content : contents) {
    pages.push_back({"/Contents " + std::to_string(pdf.add_stream(content)) + " 0 R",
                     "/MediaBox " + media_box + " /Resources << /Font << /F1 " + std::to_string(font) + " 0 R /F2 " +
                         std::to_string(coded) + " 0 R >> >>"});
  }
  return pdf.bytes(add_page_tree(pdf, pages));
}

// One Letter page showing only a grey image: no text operators, no fonts.
inline std::string image_page(const poppler_pdf::GrayImage& image) {
  PdfFixture pdf;
  const std::string pixels(image.pixels.begin(), image.pixels.end());
  const int picture = pdf.add_stream(flate_compress(pixels),
                                     "/Type /XObject /Subtype /Image /Width " + std::to_string(image.width) +
                                         " /Height " + std::to_string(image.height) +
                                         " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode");
  const int content = pdf.add_stream("q 612 0 0 792 0 0 cm /Im0 Do Q");
  return pdf.bytes(add_page_tree(
      pdf, {{"/Contents " + std::to_string(content) + " 0 R",
             "/MediaBox [0 0 612 792] /Resources << /XObject << /Im0 " + std::to_string(picture) + " 0 R >> >>"}}));
}

// The first page of the PDF at `typed_path` scanned at 300 dots per inch into an image-only PDF.
inline std::string scanned_copy(const std::string& typed_path) {
  const Result<poppler_pdf::DocumentHandle> typed = poppler_pdf::open_document(typed_path);
  EXPECT_TRUE(typed.ok()) << (typed.ok() ? "" : typed.error());
  if (!typed) return {};
  const Result<poppler_pdf::GrayImage> image = poppler_pdf::render_page_gray(**typed, 0, 300);
  EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error());
  if (!image) return {};
  return image_page(*image);
}

// Two lines of words, typed and scanned alike in the tests.
inline const std::string kTwoTypedLines =
    "BT /F1 16 Tf 72 700 Td (Deposit) Tj 200 0 Td (1,234.56) Tj ET "
    "BT /F1 16 Tf 72 660 Td (Check) Tj 200 0 Td (-300.00) Tj ET";

// A directory of its own for each test, removed afterwards.
class TempDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two runs of the suite on one machine (two build trees, say) out of each other's way.
    directory_ = std::filesystem::temp_directory_path() / ("quorvel-" + std::string(test->test_suite_name()) + "-" +
                                                           test->name() + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::string write(const std::string& name, const std::string& bytes) {
    return write_file(directory_, name, bytes).string();
  }

  std::filesystem::path directory_;
};

}  // namespace quorvel::testing
