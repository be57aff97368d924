// Tests of the content-stream text reader over small PDFs assembled by hand.
#include "pdf/content_stream_reader.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <string>
#include <vector>

#include "pdf_fixture.h"
#include "support/process.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

using quorvel::testing::add_page_tree;
using quorvel::testing::FixturePage;
using quorvel::testing::PdfFixture;
using quorvel::testing::single_stream_pages;
using types::PageSpan;

PageSpan span(uint32_t page, double x, double y, double width, double height, std::string text) {
  return PageSpan{page, x, y, width, height, std::move(text)};
}

class ContentStreamReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto directory = process::create_work_directory(std::filesystem::temp_directory_path(), "quorvel-test-");
    ASSERT_TRUE(directory.ok()) << directory.error();
    directory_.emplace(std::move(directory).value());
  }

  std::string write(const std::string& bytes, const std::string& name = "statement.pdf") {
    return testing::write_file(directory_->path(), name, bytes).string();
  }

  PdfSpanExtraction read(const std::string& bytes) {
    Result<PdfSpanExtraction> result = extract_content_stream_spans(write(bytes));
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? std::move(result).value() : PdfSpanExtraction{};
  }

  std::vector<PageSpan> spans_of_page(const std::string& content) {
    return read(single_stream_pages({content})).spans;
  }

  std::optional<process::WorkDirectory> directory_;
};

TEST_F(ContentStreamReaderTest, TextOperatorsPlaceSpans) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<PageSpan> expected;
  };
  const Case cases[] = {
      {"Td moves from the current point",
       "BT 72 700 Td (A) Tj 0 -14 Td (B) Tj ET",
       {span(1, 72, 92, 4.68, 9, "A"), span(1, 72, 106, 4.68, 9, "B")}},
      {"default font size 9 gives the width estimate",
       "BT (0123456789) Tj ET",
       {span(1, 0, 792, 46.8, 9, "0123456789")}},
      {"Tf sets the size from its second operand, sign dropped",
       "BT /F1 12 Tf 72 700 Td (Hi) Tj /F1 -11 Tf (Lo) Tj ET",
       {span(1, 72, 92, 12.48, 12, "Hi"), span(1, 72, 92, 11.44, 11, "Lo")}},
      {"Tf sizes of 0.1 or less and non-numbers are ignored",
       "BT /F1 0.1 Tf (A) Tj /F1 /Big Tf (B) Tj /F1 Tf (C) Tj ET",
       {span(1, 0, 792, 4.68, 9, "A"), span(1, 0, 792, 4.68, 9, "B"), span(1, 0, 792, 4.68, 9, "C")}},
      {"Tm scale 1 keeps the size, scale 12 replaces the Tf size",
       "BT /F1 10 Tf 1 0 0 1 72 700 Tm (A) Tj 12 0 0 12 100 600 Tm (B) Tj ET",
       {span(1, 72, 92, 5.2, 10, "A"), span(1, 100, 192, 6.24, 12, "B")}},
      {"Tm with too few operands does nothing",
       "BT 72 700 Td 12 0 0 12 5 Tm (A) Tj ET",
       {span(1, 72, 92, 4.68, 9, "A")}},
      {"TL then T* moves down by the leading",
       "BT 72 700 Td 14 TL T* (A) Tj ET",
       {span(1, 72, 106, 4.68, 9, "A")}},
      {"default leading is 12",
       "BT 72 700 Td T* (A) Tj ET",
       {span(1, 72, 104, 4.68, 9, "A")}},
      {"TD sets the leading to minus its dy",
       "BT 72 700 Td 0 -15 TD (A) Tj T* (B) Tj ET",
       {span(1, 72, 107, 4.68, 9, "A"), span(1, 72, 122, 4.68, 9, "B")}},
      {"Td with a non-number operand moves by 0 on that axis",
       "BT 72 700 Td /x 10 Td (A) Tj ET",
       {span(1, 72, 82, 4.68, 9, "A")}},
      {"TJ offsets below -180 become one space",
       "BT [(Hello) -200 (World)] TJ [(Hello) -180 (World)] TJ [(a) -181.5 /n (b) [(c)] (d)] TJ ET",
       {span(1, 0, 792, 51.48, 9, "Hello World"), span(1, 0, 792, 46.8, 9, "HelloWorld"),
        span(1, 0, 792, 18.72, 9, "a bd")}},
      {"TJ of numbers only and Tj of spaces add nothing",
       "BT [-500 -300] TJ (   ) Tj [( ) -400] TJ ET",
       {}},
      {"shown text is trimmed",
       "BT ( Total  ) Tj ET",
       {span(1, 0, 792, 23.4, 9, "Total")}},
      {"showing outside a text object adds nothing",
       "(early) Tj [(early)] TJ BT (in) Tj ET (late) Tj",
       {span(1, 0, 792, 9.36, 9, "in")}},
      {"Tm outside a text object still sets the size; BT resets the point",
       "12 0 0 12 300 300 Tm BT (A) Tj ET",
       {span(1, 0, 792, 6.24, 12, "A")}},
      {"quote operators move to the next line and show; other operators are ignored",
       "BT 72 700 Td (A) ' 1 2 (B) \" 2 Tc 3 Tw 50 Tz 4 Ts 1 0 0 1 9 9 cm q Q /Im1 Do (C) Tj ET",
       {span(1, 72, 104, 4.68, 9, "A"), span(1, 72, 116, 4.68, 9, "B"), span(1, 72, 116, 4.68, 9, "C")}},
      {"quote operators need their string and a text object",
       "(A) ' BT 72 700 Td 5 ' 1 (B) \" (C) Tj ET",
       {span(1, 72, 92, 4.68, 9, "C")}},
      {"operators of another length are not examined",
       "BT 72 700 Td (A) Tjx BTx (B) Tj ET",
       {span(1, 72, 92, 4.68, 9, "B")}},
      {"Tj needs a string and TJ an array",
       "BT [(A)] Tj (B) TJ 5 Tj Tj TJ (C) Tj ET",
       {span(1, 0, 792, 4.68, 9, "C")}},
      {"showing text never moves the point",
       "BT 50 60 Td (one) Tj (two) Tj ET",
       {span(1, 50, 732, 14.04, 9, "one"), span(1, 50, 732, 14.04, 9, "two")}},
      {"halves round away from zero",
       "BT 10.125 -2.125 Td (A) Tj -12.25 0 Td (B) Tj ET",
       {span(1, 10.13, 794.13, 4.68, 9, "A"), span(1, -2.13, 794.13, 4.68, 9, "B")}},
      {"reals are read at single precision",
       "BT 10.035 700 Td (A) Tj ET",
       {span(1, 10.03, 92, 4.68, 9, "A")}},
      {"hex strings and Latin-1 bytes",
       "BT <48E9> Tj <FEFF0041> Tj ET",
       {span(1, 0, 792, 9.36, 9, "H\xC3\xA9"), span(1, 0, 792, 4.68, 9, "A")}},
  };
  for (const Case& c : cases) EXPECT_EQ(spans_of_page(c.content), c.expected) << c.name;
}

TEST_F(ContentStreamReaderTest, ResultRecordDescribesTheRoute) {
  const PdfSpanExtraction result =
      read(single_stream_pages({"BT 72 700 Td (A) Tj ET", "", "BT (B) Tj (C) Tj ET"}));
  EXPECT_EQ(result.page_count, 3u);
  EXPECT_EQ(result.engine, "pdf_vector");
  EXPECT_FALSE(result.used_ocr);
  EXPECT_EQ(result.vector_span_count, 3u);
  ASSERT_EQ(result.spans.size(), 3u);
  EXPECT_EQ(result.spans[0].page, 1u);
  EXPECT_EQ(result.spans[1].page, 3u);
  EXPECT_EQ(result.spans[2].text, "C");
}

TEST_F(ContentStreamReaderTest, PageHeightComesFromTheOwnMediaBox) {
  struct Case {
    const char* name;
    std::string page_entries;
    std::string extra_object;  // object 1, for a box given by reference
    double expected_y;         // text shown at y = 300
  };
  const Case cases[] = {
      {"plain box", "/MediaBox [0 0 612 500]", "", 200},
      {"no box", "", "", 492},
      {"box through a reference", "/MediaBox 1 0 R", "[0 0 612 400]", 100},
      {"reversed box uses the absolute difference", "/MediaBox [0 700 612 100]", "", 300},
      {"height of 10 or less falls back", "/MediaBox [0 0 612 5]", "", 492},
      {"box with three elements", "/MediaBox [0 0 612]", "", 492},
      {"lower y not a number counts as 0", "/MediaBox [0 /a 612 450]", "", 150},
      {"upper y not a number counts as 792", "/MediaBox [0 92 612 /b]", "", 400},
      {"box that is not an array", "/MediaBox (0 0 612 500)", "", 492},
      {"real coordinates", "/MediaBox [0 0.5 612 400.5]", "", 100},
  };
  for (const Case& c : cases) {
    PdfFixture pdf;
    pdf.add(c.extra_object.empty() ? "null" : c.extra_object);
    const int content = pdf.add_stream("BT 72 300 Td (A) Tj ET");
    const int root = add_page_tree(pdf, {{"/Contents " + std::to_string(content) + " 0 R", c.page_entries}});
    const std::vector<PageSpan> spans = read(pdf.bytes(root)).spans;
    ASSERT_EQ(spans.size(), 1u) << c.name;
    EXPECT_EQ(spans[0].y, c.expected_y) << c.name;
  }
}

TEST_F(ContentStreamReaderTest, InheritedMediaBoxIsNotLookedUp) {
  PdfFixture pdf;
  const int content = pdf.add_stream("BT 72 700 Td (A) Tj ET");
  const int root = add_page_tree(pdf, {{"/Contents " + std::to_string(content) + " 0 R", ""}},
                                 "/MediaBox [0 0 612 1008]");
  const std::vector<PageSpan> spans = read(pdf.bytes(root)).spans;
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].y, 92);
}

TEST_F(ContentStreamReaderTest, ContentStreamsAreDecodedAndJoined) {
  struct Case {
    const char* name;
    std::vector<std::string> streams;  // bodies of the objects, in order; "@" + data marks a plain stream
    std::string contents_entry;        // refers to the objects as 1, 2, ...
    std::vector<std::string> expected_texts;
  };
  const std::string first = "BT 72 700 Td (A) Tj ET";
  const std::string second = "BT (B) Tj ET";
  const auto stream = [](const std::string& data, const std::string& entries = "") {
    return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data + "\nendstream";
  };
  const Case cases[] = {
      {"two streams: the second BT does not merge with the first ET",
       {stream(first), stream(second)}, "/Contents [1 0 R 2 0 R]", {"A", "B"}},
      {"an operator split across streams stays split",
       {stream("BT 72 700 Td (A) T"), stream("j (B) Tj ET")}, "/Contents [1 0 R 2 0 R]", {"B"}},
      {"array items that are not streams are skipped",
       {stream(first), "<< /Not /AStream >>", stream(second)}, "/Contents [1 0 R 2 0 R (junk) 7 3 0 R]",
       {"A", "B"}},
      {"a reference to an array of streams",
       {stream(first), stream(second), "[2 0 R 1 0 R]"}, "/Contents 3 0 R", {"B", "A"}},
      {"contents that are neither stream nor array", {"<< /Length 0 >>"}, "/Contents 1 0 R", {}},
      {"Flate content", {stream(testing::flate_compress(first), "/Filter /FlateDecode")}, "/Contents 1 0 R",
       {"A"}},
      {"LZW content", {stream(testing::lzw_compress(first + " " + std::string(600, ' ') + second),
                              "/Filter /LZWDecode")},
       "/Contents 1 0 R", {"A", "B"}},
      {"filter chain", {stream(testing::flate_compress(testing::lzw_compress(first)),
                               "/Filter [/FlateDecode /LZWDecode]")},
       "/Contents 1 0 R", {"A"}},
      {"a filter that cannot be decoded gives the raw bytes", {stream(first, "/Filter /NoSuchDecode")},
       "/Contents 1 0 R", {"A"}},
      {"data that does not inflate gives the raw bytes", {stream(first, "/Filter /FlateDecode")},
       "/Contents 1 0 R", {"A"}},
  };
  for (const Case& c : cases) {
    PdfFixture pdf;
    for (const std::string& body : c.streams) pdf.add(body);
    const int root = add_page_tree(pdf, {{c.contents_entry}});
    std::vector<std::string> texts;
    for (const PageSpan& s : read(pdf.bytes(root)).spans) texts.push_back(s.text);
    EXPECT_EQ(texts, c.expected_texts) << c.name;
  }
}

TEST_F(ContentStreamReaderTest, BrokenPageLosesItsSpansOnly) {
  const PdfSpanExtraction result = read(single_stream_pages({
      "BT 72 700 Td (kept) Tj ET",
      "BT 72 700 Td (before the break) Tj ) (after) Tj ET",
      "BT 72 700 Td (unterminated Tj ET",
      "BT 72 700 Td (recovered) Tj <zz> Tj (after) Tj ET",
      "BT 72 700 Td (huge) Tj 99999999999999999999999 0 Td (after) Tj ET",
      "BT 72 650 Td (next page) Tj ET",
  }));
  EXPECT_EQ(result.page_count, 6u);
  ASSERT_EQ(result.spans.size(), 2u);
  EXPECT_EQ(result.spans[0].text, "kept");
  EXPECT_EQ(result.spans[1].text, "next page");
  EXPECT_EQ(result.spans[1].page, 6u);
}

TEST_F(ContentStreamReaderTest, ContentThatInflatesBeyondBoundIsUnreadable) {
  // A few kilobytes on disk, 65 MiB once both Flate layers are undone.
  const std::string content = "BT (hidden) Tj ET\n" + std::string(size_t{65} << 20, ' ');
  PdfFixture pdf;
  const int bomb = pdf.add_stream(testing::flate_compress(testing::flate_compress(content)),
                                  "/Filter [/FlateDecode /FlateDecode]");
  const int plain = pdf.add_stream("BT (visible) Tj ET");
  const int root = add_page_tree(pdf, {{"/Contents " + std::to_string(bomb) + " 0 R"},
                                       {"/Contents [" + std::to_string(plain) + " 0 R " + std::to_string(plain) +
                                        " 0 R]"}});
  const PdfSpanExtraction result = read(pdf.bytes(root));
  EXPECT_EQ(result.page_count, 2u);
  ASSERT_EQ(result.spans.size(), 2u);
  EXPECT_EQ(result.spans[0].text, "visible");
  EXPECT_EQ(result.spans[0].page, 2u);
}

TEST_F(ContentStreamReaderTest, DocumentWithoutPageTreeHasNoPages) {
  PdfFixture pdf;
  const int root = pdf.add("<< /Type /Catalog >>");
  const PdfSpanExtraction result = read(pdf.bytes(root));
  EXPECT_EQ(result.page_count, 0u);
  EXPECT_TRUE(result.spans.empty());
}

TEST_F(ContentStreamReaderTest, EncryptedWithEmptyUserPasswordIsRead) {
  const std::string plain = write(single_stream_pages({"BT 72 700 Td (Opening balance) Tj ET"}), "plain.pdf");
  const std::string encrypted = directory_->path() / "encrypted.pdf";
  {
    QPDF source;
    source.processFile(plain.c_str());
    QPDFWriter writer(source, encrypted.c_str());
    writer.setStaticID(true);
    writer.setR6EncryptionParameters("", "owner secret", true, true, true, true, true, true, qpdf_r3p_full,
                                     true);
    writer.write();
  }
  Result<PdfSpanExtraction> result = extract_content_stream_spans(encrypted);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->spans.size(), 1u);
  EXPECT_EQ(result->spans[0].text, "Opening balance");
}

TEST_F(ContentStreamReaderTest, FileThatCannotBeOpenedIsTheOnlyError) {
  struct Case {
    const char* name;
    std::string path;
  };
  const std::string not_pdf = write("Date Description Amount\n01/02 Coffee 4.50\n", "notes.pdf");
  const std::string empty = write("", "empty.pdf");
  const std::string odd_name = write("plain text", "st\xFF" "tement.pdf");
  const Case cases[] = {
      {"text file", not_pdf},
      {"empty file", empty},
      {"missing file", (directory_->path() / "missing.pdf").string()},
      {"name that is not UTF-8", odd_name},
  };
  for (const Case& c : cases) {
    Result<PdfSpanExtraction> result = extract_content_stream_spans(c.path);
    ASSERT_FALSE(result.ok()) << c.name;
    const std::string prefix = "Failed to load PDF '" + text::sanitize_utf8(c.path) + "': ";
    EXPECT_EQ(result.error().substr(0, prefix.size()), prefix) << c.name;
    EXPECT_GT(result.error().size(), prefix.size()) << c.name << ": the reader's message is missing";
  }
}

TEST(DecodePdfLatinBytesTest, MarkedUtf16AndLatin1) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  const Case cases[] = {
      {"Hello", "Hello"},
      {"\x48\xE9", "H\xC3\xA9"},
      {std::string("\xFE\xFF\x00\x41", 4), "A"},
      {"\xFE\xFF", "\xC3\xBE\xC3\xBF"},                          // too short for a mark
      {std::string("\xFE\xFF\x00", 3), std::string("\xC3\xBE\xC3\xBF\x00", 5)},
      {std::string("\xFE\xFF\x00\x41\x00", 5), "A"},               // odd last byte ignored
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},              // surrogate pair
      {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), "\xEF\xBF\xBD" "A"},  // lone high surrogate
      {std::string("\xFE\xFF\xDC\x00\x00\x41", 6), "\xEF\xBF\xBD" "A"},  // lone low surrogate
      {std::string("\xFE\xFF\xD8\x00", 4), "\xEF\xBF\xBD"},                          // high surrogate at the end
      {std::string("\xFF\xFE\x41\x00", 4), std::string("\xC3\xBF\xC3\xBE" "A\x00", 6)},  // no little-endian mark
      {"\x80\xA0", "\xC2\x80\xC2\xA0"},
  };
  for (const Case& c : cases) EXPECT_EQ(decode_pdf_latin_bytes(c.bytes), c.expected);
}

TEST(EmitContentTextTest, TrimsCountsCharactersAndRounds) {
  struct Case {
    std::string text;
    double x, y, font_size;
    std::vector<PageSpan> expected;
  };
  const Case cases[] = {
      {"\xC2\xA0 caf\xC3\xA9 \t", 1, 2, 10, {span(7, 1, 2, 20.8, 10, "caf\xC3\xA9")}},  // 4 characters
      {"\xE2\x80\x83\xC2\xA0", 1, 2, 10, {}},
      {"", 1, 2, 10, {}},
      {"x", 10.125, -2.125, 9.999, {span(7, 10.13, -2.13, 5.2, 10, "x")}},
  };
  for (const Case& c : cases) {
    std::vector<PageSpan> spans;
    emit_content_text(spans, 7, c.text, c.x, c.y, c.font_size);
    EXPECT_EQ(spans, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
