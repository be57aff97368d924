// The text layer read on worker threads must equal the serial reading: same spans, same order, same pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "one_core_fixture.h"
#include "pdf/content_stream_reader.h"
#include "pdf_fixture.h"
#include "support/process.h"

namespace quorvel::pdf_ocr {
namespace {

using testing::add_page_tree;
using testing::flate_compress;
using testing::FixturePage;
using testing::PdfFixture;

// Reads one file through the worker-thread extraction and the serial one, and checks that both
// succeed or both fail; if both fail, it checks that the error text matches. On success it
// compares page count, then spans, then the whole result. It returns the fast result, or an empty
// extraction when either reading failed, so a caller then sees no spans.
PdfSpanExtraction read_both_ways(const std::string& path) {
  Result<PdfSpanExtraction> fast = extract_content_stream_spans(path);
  Result<PdfSpanExtraction> serial = extract_content_stream_spans_serially(path);
  EXPECT_EQ(fast.ok(), serial.ok()) << path;
  if (!fast.ok() || !serial.ok()) {
    if (!fast.ok() && !serial.ok()) {
      EXPECT_EQ(fast.error(), serial.error());
    }
    return {};
  }
  // Page count and spans are checked apart before the whole result, so a failure names which part
  // differs.
  EXPECT_EQ(fast->page_count, serial->page_count) << path;
  EXPECT_EQ(fast->spans, serial->spans) << path;
  EXPECT_EQ(*fast, *serial) << path;
  return std::move(fast).value();
}

// Every sample statement must read the same on the workers as serially.
TEST(FastExtractionTest, SampleStatementsReadAsSerially) {
  const std::filesystem::path samples = std::filesystem::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples";
  bool any_text = false;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".pdf") continue;
    // The call comes before the || so that every file is still read and compared after the first
    // one with text has set any_text.
    any_text = !read_both_ways(entry.path().string()).spans.empty() || any_text;
  }
  // Without one sample that has text, the comparisons above could pass on empty results alone.
  EXPECT_TRUE(any_text) << "no sample statement with a text layer in " << samples;
}

// Pages in every stored form, repeated so that the workers take them in changing order: each page's spans
// must land with their page whichever route and thread read it.
TEST(FastExtractionTest, UnusualPagesReadAsSerially) {
  // One page's content streams in the order /Contents lists them, each as its data plus extra
  // entries for its dictionary.
  struct PageForm {
    const char* name;
    std::vector<std::pair<std::string, std::string>> streams;  // data, extra dictionary entries
    std::vector<std::string> texts;                            // expected span texts of the page
  };
  // Builds a content stream that shows one string at 72 700.
  const auto text_of = [](const std::string& label) { return "BT 72 700 Td (" + label + ") Tj ET"; };
  const std::string plain = flate_compress(text_of("deflated"));
  // The text is followed by 9 << 20 bytes (9 MiB) of spaces, so the page inflates to over nine MiB
  // while its deflated stream stays small.
  const std::string long_spaces = text_of("past the worker bound") + std::string(size_t{9} << 20, ' ');
  // Some cases read as follows. The joined case expects only "ined", so the two streams must be
  // read with a break between them: T and j stay separate operators and (jo) is never shown. The
  // truncated stream expects no spans. In the TJ array the -200 gap appears as the space in "x y".
  const PageForm forms[] = {
      {"deflated", {{plain, "/Filter /FlateDecode"}}, {"deflated"}},
      {"deflated in a filter array", {{plain, "/Filter [/FlateDecode]"}}, {"deflated"}},
      {"unfiltered", {{text_of("unfiltered"), ""}}, {"unfiltered"}},
      {"deflated and unfiltered streams joined",
       {{flate_compress("BT 72 700 Td (jo) T"), "/Filter /FlateDecode"}, {"j (ined) Tj ET", ""}},
       {"ined"}},
      {"bytes after the zlib stream", {{plain + "\n\n", "/Filter /FlateDecode"}}, {"deflated"}},
      {"wrong checksum", {{plain.substr(0, plain.size() - 1) + "!", "/Filter /FlateDecode"}}, {"deflated"}},
      {"truncated zlib stream gives the raw bytes", {{plain.substr(0, plain.size() / 2), "/Filter /FlateDecode"}},
       {}},
      {"parameters", {{plain, "/Filter /FlateDecode /DecodeParms << /Predictor 1 >>"}}, {"deflated"}},
      {"filter chain", {{flate_compress(plain), "/Filter [/FlateDecode /FlateDecode]"}}, {"deflated"}},
      {"LZW", {{testing::lzw_compress(text_of("lzw")), "/Filter /LZWDecode"}}, {"lzw"}},
      {"a comment sends the page to the full parser",
       {{flate_compress(text_of("commented") + " % note\nBT (B) Tj ET"), "/Filter /FlateDecode"}},
       {"commented", "B"}},
      {"content the full parser recovers", {{flate_compress(text_of("recovered") + " )"), "/Filter /FlateDecode"}},
       {"recovered"}},
      {"escapes and hex", {{flate_compress("BT (a\\(b\\)) Tj ET BT <48E9> Tj ET BT [(x) -200 <FEFF0079>] TJ ET"),
                            "/Filter /FlateDecode"}},
       {"a(b)", "H\xC3\xA9", "x y"}},
      {"empty stream", {{"", ""}}, {}},
      {"deflated empty text", {{std::string("x\x9c\x03\x00\x00\x00\x00\x01", 8), "/Filter /FlateDecode"}}, {}},
      {"no data under a Flate filter", {{"", "/Filter /FlateDecode"}}, {}},
      {"inflates past the worker bound", {{flate_compress(long_spaces), "/Filter /FlateDecode"}},
       {"past the worker bound"}},
  };
  // Pages and the expected texts are built in step, so expected lists every span in page order.
  PdfFixture pdf;
  std::vector<FixturePage> pages;
  std::vector<std::string> expected;
  // Three rounds give 18 pages in round 0 (17 forms and an empty page) and 17 in each later round,
  // 52 pages in all. Each form's page thus sits at a different position each round.
  for (int round = 0; round < 3; ++round) {
    for (const PageForm& form : forms) {
      // The nine-MiB page is built only in round 0, so the document holds one such page.
      if (round > 0 && form.name == std::string("inflates past the worker bound")) continue;
      std::string references;
      for (const auto& [data, entries] : form.streams) {
        // Each stream becomes its own object, and the page's /Contents array references them in
        // order, such as "12 0 R 13 0 R ".
        references += std::to_string(pdf.add_stream(data, entries)) + " 0 R ";
      }
      pages.push_back({"/Contents [" + references + "]"});
      expected.insert(expected.end(), form.texts.begin(), form.texts.end());
    }
    // A page with no /Contents adds to the page count but never adds spans.
    pages.push_back({""});  // no content at all
  }
  auto directory = process::create_work_directory(std::filesystem::temp_directory_path(), "quorvel-test-");
  ASSERT_TRUE(directory.ok()) << directory.error();
  const std::string path =
      testing::write_file(directory->path(), "unusual.pdf", pdf.bytes(add_page_tree(pdf, pages))).string();
  const PdfSpanExtraction result = read_both_ways(path);
  // Every page counts, including the empty ones and the ones whose streams give no text.
  EXPECT_EQ(result.page_count, pages.size());
  std::vector<std::string> texts;
  for (const types::PageSpan& span : result.spans) texts.push_back(span.text);
  // Comparing the flattened texts in order shows that each page's spans landed with their page and
  // in sequence.
  EXPECT_EQ(texts, expected);
}

// Pages that draw forms or share a stream take the document's route while their neighbours go to the workers;
// every page's spans must still land with their page, in order.
TEST(FastExtractionTest, FormsAndSharedStreamsReadAsSerially) {
  PdfFixture pdf;
  const auto ref = [](int number) { return std::to_string(number) + " 0 R"; };
  // Three objects are shared by many pages: a form that shows "in form", an image with no text,
  // and a second content stream that shows "shared".
  const int form = pdf.add_stream(flate_compress("BT 72 700 Td (in form) Tj ET"),
                                  "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /FlateDecode");
  const int image = pdf.add_stream("x", "/Type /XObject /Subtype /Image /Width 1 /Height 1");
  const int shared = pdf.add_stream(flate_compress("BT 72 600 Td (shared) Tj ET"), "/Filter /FlateDecode");
  std::vector<FixturePage> pages;
  std::vector<std::string> expected;
  for (int page = 1; page <= 32; ++page) {
    const std::string own_text = "page " + std::to_string(page);
    // Every page's own stream ends with /X Do, so the resources of its page decide what /X draws:
    // the form, the image, or nothing where the page has no resources.
    const int own = pdf.add_stream(flate_compress("BT 72 700 Td (" + own_text + ") Tj ET /X Do"), "/Filter /FlateDecode");
    // Cycling on page % 4 gives 8 pages of each kind among the 32, interleaved so that every kind
    // has neighbours of the others.
    switch (page % 4) {
      case 0:
        pages.push_back({"/Contents " + ref(own), "/MediaBox [0 0 612 792] /Resources << /XObject << /X " +
                                                      ref(form) + " >> >>"});
        expected.insert(expected.end(), {own_text, "in form"});
        break;
      case 1:
        pages.push_back({"/Contents [" + ref(own) + " " + ref(shared) + "]"});
        expected.insert(expected.end(), {own_text, "shared"});
        break;
      case 2:
        pages.push_back({"/Contents " + ref(own), "/MediaBox [0 0 612 792] /Resources << /XObject << /X " +
                                                      ref(image) + " >> >>"});
        expected.push_back(own_text);
        break;
      default:
        pages.push_back({"/Contents " + ref(own)});
        expected.push_back(own_text);
        break;
    }
  }
  auto directory = process::create_work_directory(std::filesystem::temp_directory_path(), "quorvel-test-");
  ASSERT_TRUE(directory.ok()) << directory.error();
  const std::string path =
      testing::write_file(directory->path(), "forms.pdf", pdf.bytes(add_page_tree(pdf, pages))).string();
  const PdfSpanExtraction result = read_both_ways(path);
  std::vector<std::string> texts;
  for (const types::PageSpan& span : result.spans) texts.push_back(span.text);
  EXPECT_EQ(texts, expected);
  // On one processor the reading thread decodes every page itself, and reads the same.
  const bool pinned = testing::run_on_one_core([&] { EXPECT_EQ(read_both_ways(path), result); });
  EXPECT_TRUE(pinned) << "this test could not limit a thread to one processor";
}

// With a 1 MiB budget (1 << 20 bytes), every sample must succeed and read exactly as it does under
// the default budget.
TEST(FastExtractionTest, SampleStatementsReadFarInsideTheBudget) {
  const std::filesystem::path samples = std::filesystem::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples";
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".pdf") continue;
    Result<PdfSpanExtraction> full = extract_content_stream_spans(entry.path().string());
    Result<PdfSpanExtraction> small = extract_content_stream_spans(entry.path().string(), uint64_t{1} << 20);
    ASSERT_TRUE(full.ok()) << full.error();
    ASSERT_TRUE(small.ok()) << entry.path() << ": " << small.error();
    EXPECT_EQ(*small, *full) << entry.path();
  }
}

// A text file named .pdf and a path that does not exist must both fail under both readings, with
// the same error text.
TEST(FastExtractionTest, ErrorsAreTheSerialReadingsErrors) {
  auto directory = process::create_work_directory(std::filesystem::temp_directory_path(), "quorvel-test-");
  ASSERT_TRUE(directory.ok()) << directory.error();
  const std::vector<std::string> paths = {
      testing::write_file(directory->path(), "notes.pdf", "Date Amount\n01/02 4.50\n").string(),
      (directory->path() / "missing.pdf").string(),
  };
  for (const std::string& path : paths) {
    Result<PdfSpanExtraction> fast = extract_content_stream_spans(path);
    Result<PdfSpanExtraction> serial = extract_content_stream_spans_serially(path);
    ASSERT_FALSE(fast.ok()) << path;
    ASSERT_FALSE(serial.ok()) << path;
    EXPECT_EQ(fast.error(), serial.error());
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
