// Tests of the content-stream reader over small PDFs whose text is only right when read through its fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/content_stream_reader.h"
#include "pdf_fixture.h"
#include "routes/pdf_ocr.h"
#include "support/process.h"

namespace quorvel::pdf_ocr {
namespace {

using quorvel::testing::add_page_tree;
using quorvel::testing::FixturePage;
using quorvel::testing::PdfFixture;
using types::PageSpan;

std::string ref(int number) { return std::to_string(number) + " 0 R"; }

// "text @x,y wwidth" for each span.
std::vector<std::string> placed(const std::vector<PageSpan>& spans) {
  std::vector<std::string> out;
  for (const PageSpan& s : spans) {
    std::ostringstream line;
    line << s.text << " @" << s.x << "," << s.y << " w" << s.width;
    out.push_back(line.str());
  }
  return out;
}

std::vector<std::string> texts(const std::vector<PageSpan>& spans) {
  std::vector<std::string> out;
  for (const PageSpan& s : spans) out.push_back(s.text);
  return out;
}

class TextThroughFontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto directory = process::create_work_directory(std::filesystem::temp_directory_path(), "quorvel-test-");
    ASSERT_TRUE(directory.ok()) << directory.error();
    directory_.emplace(std::move(directory).value());
  }

  // With QUORVEL_FIXTURE_DIR set, each fixture is kept there too, for checks with other readers (such as
  // tools/page-parity.mjs).
  std::string write(const std::string& bytes, const std::string& name) {
    if (const char* kept = std::getenv("QUORVEL_FIXTURE_DIR")) testing::write_file(kept, name, bytes);
    return testing::write_file(directory_->path(), name, bytes).string();
  }

  Result<PdfSpanExtraction> read_file(const std::string& bytes, const std::string& name) {
    return extract_content_stream_spans(write(bytes, name));
  }

  std::vector<PageSpan> read(const std::string& bytes, const std::string& name) {
    Result<PdfSpanExtraction> result = read_file(bytes, name);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result->spans : std::vector<PageSpan>{};
  }

  // One Letter page showing `content` with the fonts "/F1 ..." of `fonts` (objects given by `add_fonts`).
  template <typename AddFonts>
  std::string one_page(const std::string& content, AddFonts add_fonts) {
    PdfFixture pdf;
    const std::string fonts = add_fonts(pdf);
    const int stream = pdf.add_stream(content);
    return pdf.bytes(add_page_tree(
        pdf, {{"/Contents " + ref(stream), "/MediaBox [0 0 612 792] /Resources << /Font << " + fonts + " >> >>"}}));
  }

  std::optional<process::WorkDirectory> directory_;
};

// A font of the Latin-1 range whose glyphs are all half an em wide.
std::string half_em_font(PdfFixture& pdf, const std::string& name = "F1") {
  std::string widths;
  for (int code = 32; code < 256; ++code) widths += "500 ";
  return "/" + name + " " +
         ref(pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                     "/FirstChar 32 /LastChar 255 /Widths [" + widths + "] >>"));
}

// WinAnsi's 0x80 to 0x9F and ligatures named in /Differences: what the Latin-1 reading turned into C1 controls.
TEST_F(TextThroughFontTest, WinAnsiPunctuationAndDifferencesLigatures) {
  const std::string bytes = one_page(
      "BT /F1 10 Tf 72 700 Td <4F616B686176656E2056656E7475726573209620534146452072"
      "6F756E64> Tj 0 -14 Td (\\223quoted\\224 \\200 12\\205 \\225 \\231) Tj 0 -14 Td (of\\001ce) Tj "
      "0 -14 Td <53746174656D656E740261> Tj ET",
      [](PdfFixture& pdf) {
        return "/F1 " + ref(pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << "
                                    "/BaseEncoding /WinAnsiEncoding /Differences [1 /fi 2 /f_f_i /uni00AD] >> >>"));
      });
  EXPECT_EQ(texts(read(bytes, "winansi-0x80-0x9f-and-differences-ligatures.pdf")),
            (std::vector<std::string>{"Oakhaven Ventures \u2013 SAFE round",
                                      "\u201Cquoted\u201D \u20AC 12\u2026 \u2022 \u2122", "office", "Statementffia"}));
}

// A subset font whose codes are 1..n, readable only through its ToUnicode map; its widths measure the span.
TEST_F(TextThroughFontTest, ToUnicodeSubsetFontWithCodesFromOne) {
  const std::string to_unicode =
      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
      "1 begincodespacerange <00> <FF> endcodespacerange\n"
      "2 beginbfchar <01> <0042> <02> <0069> endbfchar\n"
      "2 beginbfrange <03> <05> <006C> <06> <07> [<0020> <0024>] endbfrange\n"
      "endcmap end end";
  const std::string bytes = one_page("BT /F1 12 Tf 100 600 Td <0102030306070506> Tj ET", [&](PdfFixture& pdf) {
    const int map = pdf.add_stream(to_unicode);
    return "/F1 " + ref(pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Subset /FirstChar 1 "
                                "/LastChar 7 /Widths [600 500 250 250 250 300 550] /ToUnicode " +
                                ref(map) + " >>"));
  });
  // B i l l ' ' $ n ' ': the width ends with the n, (600 + 500 + 250 + 250 + 300 + 550 + 250) x 12 / 1000.
  EXPECT_EQ(placed(read(bytes, "tounicode-subset-codes-from-one.pdf")),
            (std::vector<std::string>{"Bill $n @100,192 w32.4"}));
}

// Glyph widths, character and word spacing and horizontal scaling move the text position; a raised show on
// the same line starts where the text before it ended.
TEST_F(TextThroughFontTest, TextPositionAdvancesByTheFontsWidths) {
  const std::string bytes = one_page(
      "BT /F1 10 Tf 72 700 Td (Amount) Tj 5 Ts (2) Tj 0 Ts 0 -20 Td 2 Tc 3 Tw 50 Tz (a b) Tj 0 Tc 0 Tw 100 Tz "
      "0 -20 Td [(Wide) -3000 (Gap)] TJ 1 0 0 1 300 300 Tm 2 0 0 2 0 0 cm (x) Tj ET",
      [](PdfFixture& pdf) { return half_em_font(pdf); });
  EXPECT_EQ(placed(read(bytes, "glyph-widths-move-the-text-position.pdf")),
            (std::vector<std::string>{
                "Amount @72,92 w30",  // 6 glyphs of 5
                "2 @102,87 w5",       // after Amount, raised by 5
                "a b @72,112 w12",    // (5 + 2) / 2, (5 + 2 + 3) / 2, (5 + 2) / 2
                "Wide Gap @72,132 w65",  // 20, then 30 to the right, then 15
                "x @600,192 w10"}));  // the text space doubled by the transformation
}

// A word drawn by two shows is one span; the pieces join only on the same baseline, close by, within one text
// object, with or without widths from the font.
TEST_F(TextThroughFontTest, WordDrawnByTwoShowsIsOneSpan) {
  const std::string bytes = one_page(
      "BT 72 560 Td (one) Tj (two) Tj ET "
      "BT /F1 10 Tf 1 0 0 1 72 700 Tm (State) Tj (ment Period) Tj "
      "1 0 0 1 72 680 Tm (Begin) Tj 1 0 0 1 97.5 680 Tm (ning) Tj "
      "1 0 0 1 72 660 Tm (Ending) Tj 1 0 0 1 103.5 660 Tm (Balance) Tj "
      "1 0 0 1 72 640 Tm (Due ) Tj (now) Tj "
      "1 0 0 1 72 620 Tm (Fee) Tj ET BT 1 0 0 1 87 620 Tm (s) Tj ET",
      [](PdfFixture& pdf) { return half_em_font(pdf); });
  EXPECT_EQ(placed(read(bytes, "word-drawn-by-two-shows.pdf")),
            (std::vector<std::string>{
                "onetwo @72,232 w28.08",  // no font yet: the estimate moves the text position
                "Statement Period @72,92 w80",
                "Beginning @72,112 w45.5",  // 0.5 past the end of "Begin": below a tenth of the size
                "Ending @72,132 w30", "Balance @103.5,132 w35",  // 1.5 past: a gap of its own
                "Due now @72,152 w35",
                "Fee @72,172 w15", "s @87,172 w5"}));  // another text object
}

// Fonts that name a standard font and give no /Widths, as many producers write them: a word drawn in two shows,
// the second placed exactly where the first ends by the font's real widths, is one span. A font of any other
// name keeps the estimate, whose end misses the second show.
TEST_F(TextThroughFontTest, StandardFontWithoutWidthsJoinsAWordSplitWhereItEnds) {
  const std::string bytes = one_page(
      "BT /F1 10 Tf 72 700 Td (State) Tj 23.35 0 Td (ment Period) Tj ET "
      "BT /F2 10 Tf 72 680 Td (Open) Tj 21.66 0 Td (ing Balance) Tj ET "
      "BT /F3 10 Tf 72 660 Td (State) Tj 23.35 0 Td (ment Period) Tj ET",
      [](PdfFixture& pdf) {
        const auto font = [&](const std::string& entries) { return ref(pdf.add("<< /Type /Font " + entries + " >>")); };
        return "/F1 " + font("/Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding") +
               " /F2 " + font("/Subtype /Type1 /BaseFont /Times-Roman") +
               " /F3 " + font("/Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding");
      });
  EXPECT_EQ(placed(read(bytes, "standard-font-without-widths-word-split-where-it-ends.pdf")),
            (std::vector<std::string>{
                "Statement Period @72,92 w77.26",  // S t a t e 2335, m e n t ' ' P e r i o d 5391, in thousandths
                "Opening Balance @72,112 w69.15",  // O p e n 2166, i n g ' ' B a l a n c e 4749
                "State @72,132 w26", "ment Period @95.35,132 w57.2"}));  // 0.52 of the size a letter
}

// An A4 page whose box is given by the page tree above it, as PDF allows.
TEST_F(TextThroughFontTest, InheritedA4PageBox) {
  PdfFixture pdf;
  const int content = pdf.add_stream("BT 72 700 Td (A4) Tj ET");
  const int root = add_page_tree(pdf, {{"/Contents " + ref(content), ""}}, "/MediaBox [0 0 595.28 841.89]");
  EXPECT_EQ(placed(read(pdf.bytes(root), "a4-box-inherited-from-the-page-tree.pdf")),
            (std::vector<std::string>{"A4 @72,141.89 w9.36"}));
}

// Page 2 shows its text with a Type 0 font of two-byte codes, after 80 plain spans on page 1: the printable
// test sees only page 1, so page 2 must come out right by itself.
TEST_F(TextThroughFontTest, IdentityHFontOnPageTwo) {
  PdfFixture pdf;
  std::string first;
  for (int line = 0; line < 80; ++line) first += "BT 72 " + std::to_string(750 - 8 * line) + " Td (Row " +
                                                 std::to_string(line) + ") Tj ET\n";
  const int first_content = pdf.add_stream(first);
  const int map = pdf.add_stream(
      "begincmap 1 begincodespacerange <0000> <FFFF> endcodespacerange "
      "1 beginbfrange <0001> <0005> [<0043> <0061> <0066> <00E9> <0020>] endbfrange "
      "1 beginbfchar <0006> <20AC> endbfchar endcmap");
  const int descendant = pdf.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+Sans /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /DW 1000 /W [1 [600 550] 3 5 500] >>");
  const int font = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+Sans /Encoding /Identity-H "
                           "/DescendantFonts [" + ref(descendant) + "] /ToUnicode " + ref(map) + " >>");
  const int second_content = pdf.add_stream("BT /F2 10 Tf 72 700 Td <000100020003000400050006> Tj ET");
  const int root = add_page_tree(
      pdf, {{"/Contents " + ref(first_content)},
            {"/Contents " + ref(second_content), "/MediaBox [0 0 612 792] /Resources << /Font << /F2 " +
                                                     ref(font) + " >> >>"}});
  const std::vector<PageSpan> spans = read(pdf.bytes(root), "identity-h-font-on-page-two.pdf");
  ASSERT_EQ(spans.size(), 81u);
  EXPECT_TRUE(passes_printable_test(spans));
  EXPECT_EQ(placed({spans.back()}), (std::vector<std::string>{"Caf\u00E9 \u20AC @72,92 w36.5"}));
  EXPECT_EQ(spans.back().page, 2u);
}

// A repeated key in the Info dictionary made every later warning count against the page being read, and page 2,
// whose octal escapes take the full parser, was lost while the document was reported as read.
TEST_F(TextThroughFontTest, DuplicateInfoKeyAndOctalEscapeKeepPageTwo) {
  PdfFixture pdf;
  const int first = pdf.add_stream("BT /F1 12 Tf 72 700 Td (Page one) Tj ET");
  const int second = pdf.add_stream("BT /F1 12 Tf 72 700 Td (Opening \\050net\\051 balance) Tj ET");
  const int root = add_page_tree(pdf, {{"/Contents " + ref(first), ""}, {"/Contents " + ref(second), ""}},
                                 "/MediaBox [0 0 612 792]");
  const int info = pdf.add("<< /Producer (Test) /Title (One) /Title (Two) >>");
  std::string bytes = pdf.bytes(root);
  bytes.replace(bytes.find("/Root"), 5, "/Info " + ref(info) + " /Root");
  EXPECT_EQ(texts(read(bytes, "duplicate-info-key-octal-escape-page-two.pdf")),
            (std::vector<std::string>{"Page one", "Opening (net) balance"}));
}

// Content the reader cannot split at all (an integer past 64 bits) fails the document with the page's number
// instead of giving the other pages as if they were all.
TEST_F(TextThroughFontTest, PageThatCannotBeSplitFailsTheDocument) {
  PdfFixture pdf;
  const int first = pdf.add_stream("BT 72 700 Td (Page one) Tj ET");
  const int second = pdf.add_stream("BT 72 700 Td (Deposits) Tj 99999999999999999999999 0 Td (after) Tj ET");
  const int root = add_page_tree(pdf, {{"/Contents " + ref(first)}, {"/Contents " + ref(second)}});
  const std::string path = write(pdf.bytes(root), "integer-past-64-bits-on-page-two.pdf");
  const Result<PdfSpanExtraction> result = extract_content_stream_spans(path);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to load PDF '" + path + "': page 2 could not be read");
  EXPECT_FALSE(is_size_limit_error(result.error()));
  const Result<PdfSpanExtraction> serial = extract_content_stream_spans_serially(path);
  ASSERT_FALSE(serial.ok());
  EXPECT_EQ(serial.error(), result.error());
}

// A Type 0 font whose embedded encoding has 30,002 code space ranges (one byte, two and three bytes singly, and
// three bytes), and a page showing 120,000 codes of all three lengths in one string: each code's length comes
// from the ranges, and no code is cut where the reader decodes a long string piece by piece.
TEST_F(TextThroughFontTest, EncodingOfManyCodeSpaceRangesGivesEachCodeItsLength) {
  std::string ranges = "<00> <7F>\n<F00000> <F0FFFF>\n";
  for (int k = 0; k < 14000; ++k) {
    char range[32];
    std::snprintf(range, sizeof range, "<%04X> <%04X>\n", 0x8000 + 2 * k, 0x8000 + 2 * k);
    ranges += range;
  }
  for (int k = 0; k < 16000; ++k) {
    char range[32];
    std::snprintf(range, sizeof range, "<%06X> <%06X>\n", 0xF10000 + 2 * k, 0xF10000 + 2 * k);
    ranges += range;
  }
  PdfFixture pdf;
  const int encoding = pdf.add_stream(
      testing::flate_compress("begincmap 30002 begincodespacerange\n" + ranges +
                              "endcodespacerange endcmap"),
      "/Filter /FlateDecode /Type /CMap /CMapName /ManyRanges /CIDSystemInfo << /Registry (Adobe) /Ordering "
      "(Identity) /Supplement 0 >>");
  const int map = pdf.add_stream(
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
      "3 beginbfchar <41> <0041> <F00041> <0058> <F10002> <0059> endbfchar "
      "1 beginbfrange <8000> <8019> <0061> endbfrange endcmap");
  const int descendant = pdf.add(
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDSystemInfo << /Registry (Adobe) "
      "/Ordering (Identity) /Supplement 0 >> /DW 500 >>");
  const int font = pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding " + ref(encoding) +
                           " /DescendantFonts [" + ref(descendant) + "] /ToUnicode " + ref(map) + " >>");
  // A, then 8000 (a), 8002 (c), F00041 (X), 8004 (e) and F10002 (Y): codes of one, two and three bytes.
  std::string shown;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    shown += "41" "8000" "8002" "F00041" "8004" "F10002";
    expected += "AacXeY";
  }
  const int content = pdf.add_stream(testing::flate_compress("BT /F1 10 Tf 72 700 Td <" + shown + "> Tj ET"),
                                     "/Filter /FlateDecode");
  const int root = add_page_tree(
      pdf, {{"/Contents " + ref(content), "/MediaBox [0 0 612 792] /Resources << /Font << /F1 " + ref(font) + " >> >>"}});
  const std::string path = write(pdf.bytes(root), "encoding-of-30002-code-space-ranges.pdf");
  for (const bool serially : {false, true}) {
    const Result<PdfSpanExtraction> result =
        serially ? extract_content_stream_spans_serially(path) : extract_content_stream_spans(path);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->spans.size(), 1u);
    const std::string& text = result->spans[0].text;
    const size_t differs = std::mismatch(text.begin(), text.end(), expected.begin(), expected.end()).first - text.begin();
    EXPECT_EQ(differs, expected.size()) << (serially ? "serially" : "on workers") << ": from byte " << differs << " \""
                                        << text.substr(differs, 20) << "\" instead of \"" << expected.substr(differs, 20) << "\"";
    EXPECT_EQ(result->spans[0].width, 120000 * 5);  // 500 glyph units at 10 points: 5 points a code
  }
}

// Small files whose text or fonts would take gigabytes once read: each is answered, with a statement or the
// budget's error, having taken no more than the budget allows. Each is read by both routes.
class ReadingWithinTheBudgetTest : public TextThroughFontTest {
 protected:
  static constexpr uint64_t kBudget = uint64_t{64} << 20;

  // One page drawing `content` (stored as Flate) with the resources' fonts `fonts`, objects added by the caller.
  static std::string page_of(PdfFixture& pdf, const std::string& content, const std::string& fonts) {
    const int stream = pdf.add_stream(testing::flate_compress(content), "/Filter /FlateDecode");
    return pdf.bytes(add_page_tree(
        pdf, {{"/Contents " + ref(stream), "/MediaBox [0 0 612 792] /Resources << /Font << " + fonts + " >> >>"}}));
  }

  static int add_map(PdfFixture& pdf, const std::string& program) {
    return pdf.add_stream(testing::flate_compress(program), "/Filter /FlateDecode");
  }

  static std::string type0_font(PdfFixture& pdf, int map) {
    const int descendant = pdf.add(
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Sans /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (Identity) /Supplement 0 >> /DW 1000 >>");
    return ref(pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /Sans /Encoding /Identity-H /DescendantFonts [" +
                       ref(descendant) + "] /ToUnicode " + ref(map) + " >>"));
  }

  // The outcome of both routes, which must agree: the spans' texts, or the error.
  std::string outcome(const std::string& bytes, const std::string& name) {
    const std::string path = write(bytes, name);
    std::string outcomes[2];
    for (const bool serially : {false, true}) {
      const Result<PdfSpanExtraction> result = serially ? extract_content_stream_spans_serially(path, kBudget)
                                                        : extract_content_stream_spans(path, kBudget);
      std::string& text = outcomes[serially ? 1 : 0];
      if (!result.ok()) {
        text = result.error().substr(result.error().find("': ") + 3);
        continue;
      }
      for (const PageSpan& span : result->spans) text += span.text + "|";
    }
    EXPECT_EQ(outcomes[0], outcomes[1]) << name << ": the threaded and serial readings differ";
    return outcomes[0];
  }

  static std::string over_budget() {
    return "reading its text needs more than the 64 MiB of memory allowed for reading one document (page 1)";
  }
};

// "<hex>" of `units` UTF-16 units, each `unit`.
std::string repeated_units(const char* unit, size_t units) {
  std::string hex = "<";
  for (size_t i = 0; i < units; ++i) hex += unit;
  return hex + ">";
}

std::string repeated(const std::string& part, size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Text a show decodes is charged as it is decoded: a 4 MiB string of one code that the font's map turns into
// 256 characters would be 3 GiB of text. A glyph name of 20,000 groups would make each code 20,000 letters; no
// real name is that long, and it stands for no text.
TEST_F(ReadingWithinTheBudgetTest, DecodedTextIsChargedAsAShowDecodesIt) {
  PdfFixture long_text;
  const int map = add_map(long_text, "beginbfchar <41> " + repeated_units("4E00", 256) + " endbfchar");
  const std::string font =
      ref(long_text.add("<< /Type /Font /Subtype /Type1 /BaseFont /Sans /ToUnicode " + ref(map) + " >>"));
  const std::string long_string = page_of(
      long_text, "BT /F1 12 Tf 72 700 Td (" + std::string(size_t{4} << 20, 'A') + ") Tj ET", "/F1 " + font);
  EXPECT_LT(long_string.size(), 10u << 10);
  EXPECT_EQ(outcome(long_string, "one-code-to-256-units-in-one-long-string.pdf"), over_budget());

  PdfFixture long_name;
  const std::string named = ref(long_name.add(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Sans /Encoding << /Differences [1 /uni" + repeated("0041", 20000) +
      " 2 /uni0042] >> >>"));
  const std::string long_glyph_name =
      page_of(long_name, "BT /F1 12 Tf 72 700 Td (\\002" + std::string(200000, '\x01') + ") Tj ET", "/F1 " + named);
  EXPECT_EQ(outcome(long_glyph_name, "glyph-name-of-20000-groups.pdf"), "B" + repeated("\uFFFD", 200000) + "|");
}

// Character maps are read once per stream for the fonts that share them, keep only the codes a font reaches
// and are charged for what they keep: past the budget, the document fails with the budget's error.
TEST_F(ReadingWithinTheBudgetTest, CharacterMapsAreReadOncePerStreamAndCharged) {
  const std::string code_space = "1 begincodespacerange <0000> <FFFF> endcodespacerange ";
  // Every two-byte code, each to 256 characters (some 50 MiB kept), or each to itself.
  const std::string large = code_space + "beginbfrange <0000> <FFFF> " + repeated_units("4E00", 256) + " endbfrange";
  const std::string one_each = code_space + "beginbfrange <0000> <FFFF> <0000> endbfrange";
  struct Case {
    const char* name;
    const std::string& program;
    int fonts;
    bool expect_text;
  };
  const Case cases[] = {
      {"twelve-type0-fonts-with-large-maps.pdf", large, 12, false},
      {"forty-type0-fonts-with-large-maps.pdf", large, 40, false},
      {"twelve-type0-fonts-with-maps-of-every-code.pdf", one_each, 12, true},
  };
  for (const Case& c : cases) {
    PdfFixture pdf;
    std::string fonts;
    std::string content;
    std::string expected;
    for (int k = 0; k < c.fonts; ++k) {
      fonts += "/F" + std::to_string(k) + " " + type0_font(pdf, add_map(pdf, c.program)) + " ";
      content += "BT /F" + std::to_string(k) + " 10 Tf 72 " + std::to_string(700 - 12 * k) + " Td <00480069> Tj ET\n";
      expected += "Hi|";
    }
    EXPECT_EQ(outcome(page_of(pdf, content, fonts), c.name), c.expect_text ? expected : over_budget());
  }

  // 300 simple fonts name one 3 MiB map: read for each of them, its program alone would pass the budget.
  std::string shared_program = "beginbfrange <00> <FF> <0000> endbfrange beginbfchar\n";
  for (uint32_t code = 0x100; shared_program.size() < (size_t{3} << 20); ++code) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", code);
    shared_program += std::string("<") + hex + "> " + repeated_units("4E00", 256) + "\n";
  }
  shared_program += "endbfchar";
  PdfFixture pdf;
  const int map = add_map(pdf, shared_program);
  std::string fonts;
  std::string content;
  std::string expected;
  for (int k = 0; k < 300; ++k) {
    fonts += "/F" + std::to_string(k) + " " +
             ref(pdf.add("<< /Type /Font /Subtype /TrueType /BaseFont /Sans /ToUnicode " + ref(map) + " >>")) + " ";
    content += "BT /F" + std::to_string(k) + " 10 Tf 72 " + std::to_string(780 - 2 * k) + " Td (Hi) Tj ET\n";
    expected += "Hi|";
  }
  EXPECT_EQ(outcome(page_of(pdf, content, fonts), "three-hundred-fonts-sharing-one-large-map.pdf"), expected);
}

}  // namespace
}  // namespace quorvel::pdf_ocr
