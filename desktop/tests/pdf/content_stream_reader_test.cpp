// Tests of the content-stream text reader over small PDFs assembled by hand.
#include "pdf/content_stream_reader.h"

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pdf_fixture.h"
#include "troublesome_pdf_fixture.h"
#include "support/process.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

using quorvel::testing::add_page_tree;
using quorvel::testing::FixturePage;
using quorvel::testing::PdfFixture;
using quorvel::testing::single_stream_pages;
using types::PageSpan;

// Builds a PageSpan with its fields in the order page, x, y, width, height, text. The expected
// spans below follow two rules of the reader. First, y is the box's top edge less the text's y; on
// a 792-point page, text at 700 gives 92. Second, width is characters × font size × 0.52; one
// character at size 9 gives 4.68.
PageSpan span(uint32_t page, double x, double y, double width, double height, std::string text) {
  return PageSpan{page, x, y, width, height, std::move(text)};
}

// Each test gets a fresh work directory under the system temporary directory, and every PDF it
// builds is written there before the reader opens it by path.
class ContentStreamReaderTest : public ::testing::Test {
 protected:
  // An ASSERT in SetUp stops the test before its body runs, so the body never sees an empty
  // directory_.
  void SetUp() override {
    auto directory = process::create_work_directory(std::filesystem::temp_directory_path(), "quorvel-test-");
    ASSERT_TRUE(directory.ok()) << directory.error();
    // directory_ is optional so that it is filled only once creation has succeeded; everything
    // else reaches it through `->`.
    directory_.emplace(std::move(directory).value());
  }

  // Returns the written file's path as a string, which is the form the extract functions take.
  // Tests that write a second file in the same directory pass their own name.
  std::string write(const std::string& bytes, const std::string& name = "statement.pdf") {
    return testing::write_file(directory_->path(), name, bytes).string();
  }

  // A failed read is recorded without aborting, and an empty extraction comes back instead. A loop
  // over cases therefore goes on, and that case's own comparison fails as well.
  PdfSpanExtraction read(const std::string& bytes) {
    Result<PdfSpanExtraction> result = extract_content_stream_spans(write(bytes));
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? std::move(result).value() : PdfSpanExtraction{};
  }

  // Wraps each content string as one page's single stream and keeps only the spans, dropping the
  // rest of the result record.
  std::vector<PageSpan> spans_of_page(const std::string& content) {
    return read(single_stream_pages({content})).spans;
  }

  std::optional<process::WorkDirectory> directory_;
};

// Each case is one page's content. Only the fields of the produced spans are compared, in order,
// so a missing, extra or merged span fails the case.
TEST_F(ContentStreamReaderTest, TextOperatorsPlaceSpans) {
  struct Case {
    const char* name;
    std::string content;
    std::vector<PageSpan> expected;
  };
  // Traces: "Td" gives y 792−700 = 92, then 700−14 = 686 → 106. A Tm scale of 12 on a 10-point
  // font gives size 120 and width 1×120×0.52 = 62.4. "Hello World" is 11 characters, 11×9×0.52 =
  // 51.48. In the quote case, C's x 78.68 is 72 + 4.68 + 2, and its y is 116 − 4. "onetwo" is one
  // span, 6×9×0.52 = 28.08. 10.125 and 794.125 round to 10.13 and 794.13. 10.035 read as a float
  // lies just below and becomes 10.03.
  const Case cases[] = {
      {"Td moves from the current point",
       "BT 72 700 Td (A) Tj 0 -14 Td (B) Tj ET",
       {span(1, 72, 92, 4.68, 9, "A"), span(1, 72, 106, 4.68, 9, "B")}},
      {"default font size 9 gives the width estimate",
       "BT (0123456789) Tj ET",
       {span(1, 0, 792, 46.8, 9, "0123456789")}},
      {"Tf sets the size from its second operand, sign dropped",
       "BT /F1 12 Tf 72 700 Td (Hi) Tj ET BT /F1 -11 Tf 72 700 Td (Lo) Tj ET",
       {span(1, 72, 92, 12.48, 12, "Hi"), span(1, 72, 92, 11.44, 11, "Lo")}},
      {"Tf sizes of 0.1 or less and non-numbers are ignored",
       "BT /F1 0.1 Tf (A) Tj ET BT /F1 /Big Tf (B) Tj ET BT /F1 Tf (C) Tj ET",
       {span(1, 0, 792, 4.68, 9, "A"), span(1, 0, 792, 4.68, 9, "B"), span(1, 0, 792, 4.68, 9, "C")}},
      {"Tm scale 1 keeps the size, scale 12 scales the Tf size",
       "BT /F1 10 Tf 1 0 0 1 72 700 Tm (A) Tj 12 0 0 12 100 600 Tm (B) Tj /F1 1 Tf 12 0 0 12 100 600 Tm (C) Tj ET",
       {span(1, 72, 92, 5.2, 10, "A"), span(1, 100, 192, 62.4, 120, "B"), span(1, 100, 192, 6.24, 12, "C")}},
      {"Tm with too few operands, or one that is not a number, does nothing",
       "BT 72 700 Td 12 0 0 12 5 Tm (A) Tj ET BT 72 700 Td 12 0 0 12 /x 5 Tm (B) Tj ET",
       {span(1, 72, 92, 4.68, 9, "A"), span(1, 72, 92, 4.68, 9, "B")}},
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
       "BT [(Hello) -200 (World)] TJ ET BT [(Hello) -180 (World)] TJ ET BT [(a) -181.5 /n (b) [(c)] (d)] TJ ET",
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
      {"BT starts from the identity text matrix whatever a Tm outside set",
       "12 0 0 12 300 300 Tm BT (A) Tj ET",
       {span(1, 0, 792, 4.68, 9, "A")}},
      {"quote operators move to the next line and show; spacing and rise move the next show",
       "BT 72 700 Td (A) ' 1 2 (B) \" 2 Tc 3 Tw 50 Tz 4 Ts q Q /Im1 Do (C) Tj ET",
       {span(1, 72, 104, 4.68, 9, "A"), span(1, 72, 116, 4.68, 9, "B"), span(1, 78.68, 112, 4.68, 9, "C")}},
      {"quote operators need their string and a text object",
       "(A) ' BT 72 700 Td 5 ' 1 (B) \" (C) Tj ET",
       {span(1, 72, 92, 4.68, 9, "C")}},
      {"operators of another length are not examined",
       "BT 72 700 Td (A) Tjx BTx (B) Tj ET",
       {span(1, 72, 92, 4.68, 9, "B")}},
      {"Tj needs a string and TJ an array",
       "BT [(A)] Tj (B) TJ 5 Tj Tj TJ (C) Tj ET",
       {span(1, 0, 792, 4.68, 9, "C")}},
      {"a show continues where the one before it stopped, without a font by the estimate",
       "BT 50 60 Td (one) Tj (two) Tj ET",
       {span(1, 50, 732, 28.08, 9, "onetwo")}},
      {"halves round away from zero",
       "BT 10.125 -2.125 Td (A) Tj -12.25 0 Td (B) Tj ET",
       {span(1, 10.13, 794.13, 4.68, 9, "A"), span(1, -2.13, 794.13, 4.68, 9, "B")}},
      {"reals are read at single precision",
       "BT 10.035 700 Td (A) Tj ET",
       {span(1, 10.03, 92, 4.68, 9, "A")}},
      {"hex strings and Latin-1 bytes",
       "BT <48E9> Tj ET BT <FEFF0041> Tj ET",
       {span(1, 0, 792, 9.36, 9, "H\xC3\xA9"), span(1, 0, 792, 4.68, 9, "A")}},
  };
  // The case name goes into the failure message, so one run reports every failing case rather than
  // stopping at the first.
  for (const Case& c : cases) EXPECT_EQ(spans_of_page(c.content), c.expected) << c.name;
}

// The ways generators place text: through the transformation matrix, the text matrix, or both, with line
// moves in a scaled text space.
TEST_F(ContentStreamReaderTest, TextIsPlacedThroughBothMatrices) {
  // Same shape as the cases above: content for a single page and the exact spans it must produce.
  struct Case {
    const char* name;
    std::string content;
    std::vector<PageSpan> expected;
  };
  std::string huge_scales = "q ";
  // The decimal string written out in full, so the content holds a real of that size rather than
  // an exponent form.
  const std::string huge = "1" + std::string(38, '0') + ".0";  // 1e38, near the largest single-precision real
  // Nine nested cm operators multiply their scales: 1e38⁹ = 1e342, past the largest double (about
  // 1.8e308). The "far" text therefore lands at no finite position, while "near", after Q, is read
  // normally.
  for (int i = 0; i < 9; ++i) huge_scales += huge + " 0 0 " + huge + " 0 0 cm ";
  // Traces: cm 36 36 plus Tm 36 664 gives 72, 700 → 92. With 1 Tf under a scale of 9, Td 0 −1.4
  // moves 12.6 points: 700 − 12.6 → 104.6, then T* → 117.2. cm scale 2 turns Td 36 350 into 72 700
  // and size 6 into 12. The flipped matrices give y = 792 − (792 − 100) = 100. Turned text keeps
  // size 10, with width 4×10×0.52 = 20.8.
  const Case cases[] = {
      {"plotting library: each text at its own cm, drawn at the text-space origin",
       "q 1 0 0 1 72 700 cm BT /F1 9 Tf 0 0 Td (Date) Tj ET Q "
       "q 1 0 0 1 300 700 cm BT /F1 9 Tf 0 0 Td (Amount) Tj ET Q "
       "q 1 0 0 1 72 686 cm BT /F1 9 Tf 0 0 Td (01/02) Tj ET Q",
       {span(1, 72, 92, 18.72, 9, "Date"), span(1, 300, 92, 28.08, 9, "Amount"), span(1, 72, 106, 23.4, 9, "01/02")}},
      {"report writer: a page margin by cm, each text by Tm",
       "q 1 0 0 1 36 36 cm BT /F1 10 Tf 1 0 0 1 36 664 Tm (Opening balance) Tj 1 0 0 1 400 664 Tm (1,250.00) Tj "
       "ET Q",
       {span(1, 72, 92, 78, 10, "Opening balance"), span(1, 436, 92, 41.6, 10, "1,250.00")}},
      {"report writer with a top-down page: both matrices flip y",
       "q 1 0 0 -1 0 792 cm BT /F1 10 Tf 1 0 0 -1 72 100 Tm (Total) Tj ET Q",
       {span(1, 72, 100, 26, 10, "Total")}},
      {"1 Tf with a scaled text matrix: line moves and the leading are in text space",
       "BT /F1 1 Tf 9 0 0 9 72 700 Tm (Deposits) Tj 0 -1.4 Td (Withdrawals) Tj 1.4 TL T* (Fees) Tj ET",
       {span(1, 72, 92, 37.44, 9, "Deposits"), span(1, 72, 104.6, 51.48, 9, "Withdrawals"),
        span(1, 72, 117.2, 18.72, 9, "Fees")}},
      {"cm scales the font size; Q takes the scale back",
       "q 2 0 0 2 0 0 cm BT /F1 6 Tf 36 350 Td (Big) Tj ET Q BT /F1 6 Tf 72 700 Td (Small) Tj ET",
       {span(1, 72, 92, 18.72, 12, "Big"), span(1, 72, 92, 15.6, 6, "Small")}},
      {"Q restores the font size and the leading saved by q",
       "BT /F1 12 Tf ET q BT /F1 8 Tf 20 TL ET Q BT 72 700 Td (A) Tj T* (B) Tj ET",
       {span(1, 72, 92, 6.24, 12, "A"), span(1, 72, 104, 6.24, 12, "B")}},
      {"nested q and Q, and a Q with nothing saved, which is ignored",
       "q 1 0 0 1 10 0 cm q 1 0 0 1 10 0 cm Q BT 72 700 Td (A) Tj ET Q Q BT 72 700 Td (B) Tj ET",
       {span(1, 82, 92, 4.68, 9, "A"), span(1, 72, 92, 4.68, 9, "B")}},
      {"cm needs six numbers",
       "1 0 0 1 50 Tm 1 0 0 1 /x 50 cm BT 72 700 Td (A) Tj ET",
       {span(1, 72, 92, 4.68, 9, "A")}},
      {"turned text keeps its size",
       "BT /F1 10 Tf 0 1 -1 0 300 400 Tm (Side) Tj ET",
       {span(1, 300, 392, 20.8, 10, "Side")}},
      {"the quote operators move in text space too",
       "BT /F1 1 Tf 10 0 0 10 72 700 Tm 1.2 TL (A) ' 0 0 (B) \" ET",
       {span(1, 72, 104, 5.2, 10, "A"), span(1, 72, 116, 5.2, 10, "B")}},
      {"a position beyond what a double holds gives no span",
       huge_scales + "BT 1 1 Td (far) Tj ET Q BT 72 700 Td (near) Tj ET",
       {span(1, 72, 92, 18.72, 9, "near")}},
  };
  // Run through the same page builder and reader as TextOperatorsPlaceSpans.
  for (const Case& c : cases) EXPECT_EQ(spans_of_page(c.content), c.expected) << c.name;
}

// x from the box's left edge, y down from its top edge, wherever the box lies.
TEST_F(ContentStreamReaderTest, PositionsAreMeasuredFromTheBoxCorner) {
  // Each case draws text at (text_x, text_y) on a page with the given /MediaBox and expects the
  // single span at (expected_x, expected_y).
  struct Case {
    const char* name;
    std::string media_box;
    double text_x, text_y;
    double expected_x, expected_y;
  };
  // Traces: [50 100 662 892] gives x 72−50 = 22 and y 892−800 = 92, with reversed corners measured
  // the same way. [−306 −396 306 396] puts text at the origin at 0+306 = 306 and 396−0 = 396.
  const Case cases[] = {
      {"box lifted by 100", "[0 100 612 892]", 72, 800, 72, 92},
      {"box moved right and up", "[50 100 662 892]", 72, 800, 22, 92},
      {"corners given the other way round", "[662 892 50 100]", 72, 800, 22, 92},
      {"box around the origin", "[-306 -396 306 396]", 0, 0, 306, 396},
      {"Letter box at the origin: as ever", "[0 0 612 792]", 72, 700, 72, 92},
  };
  // Each case builds its own PDF from scratch, so media boxes never carry over between cases.
  for (const Case& c : cases) {
    PdfFixture pdf;
    // std::to_string writes six decimals ("72.000000"), which the content parser reads as the same
    // numbers.
    const int content = pdf.add_stream("BT " + std::to_string(c.text_x) + " " + std::to_string(c.text_y) +
                                       " Td (A) Tj ET");
    // One page, whose entries are its content reference and the case's media box.
    const int root =
        add_page_tree(pdf, {{"/Contents " + std::to_string(content) + " 0 R", "/MediaBox " + c.media_box}});
    // Exactly one span is required before its position is compared, so a missing span fails with
    // the case name instead of reading past the end.
    const std::vector<PageSpan> spans = read(pdf.bytes(root)).spans;
    ASSERT_EQ(spans.size(), 1u) << c.name;
    EXPECT_EQ(spans[0].x, c.expected_x) << c.name;
    EXPECT_EQ(spans[0].y, c.expected_y) << c.name;
  }
}

// A form XObject: its content, its /Matrix and its own XObject resources ("/Name 5 0 R ...").
std::string form_entries(const std::string& matrix, const std::string& xobjects = "") {
  // The /BBox is fixed at Letter size. An empty matrix leaves /Matrix out, so the form draws
  // untransformed. Empty xobjects leave /Resources out, and the forms then draw names that only
  // the page's resources hold.
  std::string entries = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
  if (!matrix.empty()) entries += " /Matrix " + matrix;
  if (!xobjects.empty()) entries += " /Resources << /XObject << " + xobjects + " >> >>";
  return entries;
}

// Text of an indirect reference to generation 0 of the given object number.
std::string ref(int number) { return std::to_string(number) + " 0 R"; }

// Turns spans into "text @x,y" lines, so form cases compare text and position and ignore size.
// Default stream formatting prints 72.0 as "72".
std::vector<std::string> texts_and_places(const std::vector<PageSpan>& spans) {
  std::vector<std::string> out;
  for (const PageSpan& s : spans) {
    std::ostringstream place;
    place << s.text << " @" << s.x << "," << s.y;
    out.push_back(place.str());
  }
  return out;
}

// Each case is run with the XObject resources on the page itself and again inherited from the page
// tree; the expected lines must hold both ways.
TEST_F(ContentStreamReaderTest, FormsAreReadWhereTheyAreDrawn) {
  struct Case {
    const char* name;
    // Builds the forms into `pdf` and returns the page's content and its XObject resources.
    std::function<std::pair<std::string, std::string>(PdfFixture&)> build;
    std::vector<std::string> expected;
  };
  // Traces: the rows form's matrix moves y by −20, so Td 72 680 lands at 660 → 132, and the next
  // row at 646 → 146. In the nested case the outer matrix moves −100 in y and the inner +100 in x,
  // so "inner" lands at 172,192.
  const Case cases[] = {
      {"a pair of rows drawn in a form, moved by its matrix",
       [](PdfFixture& pdf) {
         // The form's own text sits between the page's "Opening" row and its "after" row, and the
         // expected order shows that the form is read at the point of its Do.
         const int rows = pdf.add_stream("BT 72 680 Td (01/03 Refund 35.00) Tj 0 -14 Td (01/03 Fee -35.00) Tj ET",
                                         form_entries("[1 0 0 1 0 -20]"));
         return std::make_pair(std::string("BT 72 700 Td (01/02 Opening) Tj ET /Rows Do BT 72 600 Td (after) Tj ET"),
                               "/Rows " + ref(rows));
       },
       {"01/02 Opening @72,92", "01/03 Refund 35.00 @72,132", "01/03 Fee -35.00 @72,146", "after @72,192"}},
      {"a form inside a form, found in the outer form's resources; matrices compose",
       [](PdfFixture& pdf) {
         // The inner form is named only in the outer form's resources, so finding it needs that
         // form's own /Resources.
         const int inner = pdf.add_stream("BT 72 700 Td (inner) Tj ET", form_entries("[1 0 0 1 100 0]"));
         const int outer = pdf.add_stream("BT 72 700 Td (outer) Tj ET /In Do",
                                          form_entries("[1 0 0 1 0 -100]", "/In " + ref(inner)));
         return std::make_pair(std::string("/Out Do"), "/Out " + ref(outer));
       },
       {"outer @72,192", "inner @172,192"}},
      {"a form drawing itself is read once",
       [](PdfFixture& pdf) {
         // The object number is reserved first so the stream's body can refer to itself; the body
         // is filled in by set.
         const int self = pdf.reserve();
         const std::string content = "BT 72 700 Td (self) Tj ET /Self Do";
         pdf.set(self, "<< /Length " + std::to_string(content.size()) + " " + form_entries("", "/Self " + ref(self)) +
                           " >>\nstream\n" + content + "\nendstream");
         return std::make_pair(std::string("/Self Do"), "/Self " + ref(self));
       },
       {"self @72,92"}},
      {"a form used twice is read twice; the cm around it applies",
       [](PdfFixture& pdf) {
         // The first draw sits inside cm 0 −50, giving y 700−50 = 650 → 142. The second, after Q,
         // is back at 92.
         const int row = pdf.add_stream("BT 72 700 Td (row) Tj ET", form_entries(""));
         return std::make_pair(std::string("q 1 0 0 1 0 -50 cm /Row Do Q /Row Do"), "/Row " + ref(row));
       },
       {"row @72,142", "row @72,92"}},
      {"images and missing names draw no text",
       [](PdfFixture& pdf) {
         // An image XObject is never read as content, even though its data looks like text
         // operators. A name absent from the resources draws nothing, and so does "5 Do", whose
         // operand is not a name.
         const int image = pdf.add_stream("BT 72 700 Td (not text) Tj ET",
                                          "/Type /XObject /Subtype /Image /Width 1 /Height 1");
         return std::make_pair(std::string("/Img Do /Nothing Do 5 Do BT 72 700 Td (page) Tj ET"),
                               "/Img " + ref(image));
       },
       {"page @72,92"}},
      {"what a form saves, restores and changes stays inside it",
       [](PdfFixture& pdf) {
         // The form opens two unmatched Q, a cm of +500 in x, a new font size and a BT without ET.
         // Its text lands at 72+500 = 572 and y 700−10 = 690 → 102. The page's "page" text, after
         // the Do, is at 650−10 = 640 → 152, unaffected by the form's cm.
         const int messy = pdf.add_stream("Q Q 1 0 0 1 500 0 cm /F1 20 Tf BT 72 700 Td (in form) Tj", form_entries(""));
         return std::make_pair(std::string("q 1 0 0 1 0 -10 cm BT 72 650 Td /Messy Do (page) Tj ET Q"),
                               "/Messy " + ref(messy));
       },
       {"in form @572,102", "page @72,152"}},
      {"forms nested deeper than 16 are passed over",
       [](PdfFixture& pdf) {
         // Each form draws the next by a name only the page's resources hold.
         std::string names;
         // Twenty forms in a chain, each placing its text at y 700−level (→ 92+level). Only levels
         // 1 to 16 appear, so the 17th draw in depth is passed over.
         for (int level = 1; level <= 20; ++level) {
           const int form = pdf.add_stream("BT 72 " + std::to_string(700 - level) + " Td (level " +
                                               std::to_string(level) + ") Tj ET /L" + std::to_string(level + 1) +
                                               " Do",
                                           form_entries(""));
           // Every form is registered in the page's resources alone, which the forms themselves
           // fall back on because form_entries gives them none.
           names += "/L" + std::to_string(level) + " " + ref(form) + " ";
         }
         return std::make_pair(std::string("/L1 Do"), names);
       },
       {"level 1 @72,93", "level 2 @72,94", "level 3 @72,95", "level 4 @72,96", "level 5 @72,97",
        "level 6 @72,98", "level 7 @72,99", "level 8 @72,100", "level 9 @72,101", "level 10 @72,102",
        "level 11 @72,103", "level 12 @72,104", "level 13 @72,105", "level 14 @72,106", "level 15 @72,107",
        "level 16 @72,108"}},
      {"page and form content that only the full parser splits (comments), after the form was read plainly",
       [](PdfFixture& pdf) {
         // The stream ends in a comment. The form's matrix of −14 puts "row" at 106 both times it
         // is drawn, before and after the page's comment.
         const int row = pdf.add_stream("BT 72 700 Td (row) Tj ET % a note\n", form_entries("[1 0 0 1 0 -14]"));
         return std::make_pair(std::string("/Row Do BT 72 700 Td (page) Tj ET % a note\n/Row Do"), "/Row " + ref(row));
       },
       {"row @72,106", "page @72,92", "row @72,106"}},
      {"compressed form content",
       [](PdfFixture& pdf) {
         // The compressed form must be decoded through its /Filter before its text is read.
         const int packed = pdf.add_stream(testing::flate_compress("BT 72 700 Td (packed) Tj ET"),
                                           form_entries("") + " /Filter /FlateDecode");
         return std::make_pair(std::string("/P Do"), "/P " + ref(packed));
       },
       {"packed @72,92"}},
  };
  // Each case is built into a fresh PdfFixture for each of the two layouts, so object numbers
  // start over each time.
  for (const Case& c : cases) {
    for (const bool inherited : {false, true}) {
      PdfFixture pdf;
      // The case builds its forms into this fixture, and the page content stream is added after
      // them.
      const auto [content, xobjects] = c.build(pdf);
      const std::string resources = "/Resources << /XObject << " + xobjects + " >> >>";
      const int stream = pdf.add_stream(content);
      // In the inherited layout the resources go to add_page_tree's third argument and the page
      // has no /MediaBox of its own; the expected y values are the same as with the explicit
      // Letter box.
      const int root = inherited ? add_page_tree(pdf, {{"/Contents " + ref(stream)}}, resources)
                                 : add_page_tree(pdf, {{"/Contents " + ref(stream), "/MediaBox [0 0 612 792] " +
                                                                                      resources}});
      EXPECT_EQ(texts_and_places(read(pdf.bytes(root)).spans), c.expected) << c.name << (inherited ? ", inherited" : "");
    }
  }
}

// Forms that fan out only past the depth limit: the reader draws nothing there, but the PDF service, given the
// page next, would draw every one of them. The draws are counted over the whole form graph (each form once), so
// the document fails before any is drawn, with the same error as above; forms within the limit read as before.
TEST_F(ContentStreamReaderTest, FormsFanningOutPastTheDepthLimitAreCountedWhole) {
  // chain, fan and levels shape the document that forms_fanning_out_below builds; fails says
  // whether reading must stop with the draw-count error.
  struct Case {
    const char* name;
    int chain, fan, levels;
    bool fails;
    size_t spans;  // when it does not fail: one per link the depth limit lets the reader draw
  };
  // Traces: two forms fanning out four ways for eight levels make 4⁸ = 65,536 draws, past the
  // 10,000 in the error. A chain of 10,001 forms is past it, while 9,999 stays within it. Within
  // the limit, 16 spans are read, one per level the depth allows.
  const Case cases[] = {
      {"17 deep, then ten draws a form for ten levels", 16, 10, 10, true, 0},
      {"17 deep, then two draws a form for three levels", 16, 2, 3, false, 16},
      {"fanning out within the depth limit but past the draws", 2, 4, 8, true, 0},
      {"a chain of forms longer than the limit, each drawn once", 10001, 1, 0, true, 0},
      {"a chain of forms as long as the limit allows", 9999, 1, 0, false, 16},
  };
  for (const Case& c : cases) {
    // The forms file gets its own name so it does not overwrite the default statement.pdf.
    const std::string path = write(testing::forms_fanning_out_below(c.chain, c.fan, c.levels), "forms.pdf");
    // The error names the file's path and page 1 and gives the draw limit of 10,000. Both the
    // reader and the separate check must produce it exactly.
    const std::string error = "Failed to load PDF '" + path + "': page 1 draws forms more than 10000 times";
    const Result<PdfSpanExtraction> read = extract_content_stream_spans(path);
    // refuse_form_draws_past_limit is checked by itself, so the draw count is enforced even
    // without a full read.
    const Status counted = refuse_form_draws_past_limit(path);
    if (c.fails) {
      ASSERT_FALSE(read.ok()) << c.name;
      EXPECT_EQ(read.error(), error) << c.name;
      // The failure must be classified as a size-limit error, the same class as the memory and
      // decoded-size failures below.
      EXPECT_TRUE(is_size_limit_error(read.error())) << c.name;
      ASSERT_FALSE(counted.ok()) << c.name;
      EXPECT_EQ(counted.error(), error) << c.name;
    } else {
      ASSERT_TRUE(read.ok()) << c.name << ": " << read.error();
      EXPECT_EQ(read->spans.size(), c.spans) << c.name;
      EXPECT_TRUE(counted.ok()) << c.name << ": " << counted.error();
    }
  }
}

// Every page of the sample statements drawn as a form, inside a cm that moves it down by 100 points, on a box
// moved down as far: each statement reads exactly as it does from its own pages.
// Forms that each draw four others: a few levels are read whole; eight levels make 4^8 draws, far inside the
// depth limit yet past what any reader finishes, and fail the document with an error no other route is given.
TEST_F(ContentStreamReaderTest, FormsFanningOutPastTheDrawBudgetFailTheDocument) {
  // Builds a leaf form showing "leaf", then `levels` forms, each drawing the one before four
  // times. The page draws the last, so the leaf is drawn 4^levels times, each at 72,92.
  const auto fanning_out = [&](int levels) {
    PdfFixture pdf;
    int form = pdf.add_stream("BT 72 700 Td (leaf) Tj ET", form_entries(""));
    for (int level = 0; level < levels; ++level) {
      form = pdf.add_stream("/X Do /X Do /X Do /X Do", form_entries("", "/X " + ref(form)));
    }
    const int content = pdf.add_stream("/X Do");
    return write(pdf.bytes(add_page_tree(
                     pdf, {{"/Contents " + ref(content),
                            "/MediaBox [0 0 612 792] /Resources << /XObject << /X " + ref(form) + " >> >>"}})),
                 "fan-out-" + std::to_string(levels) + ".pdf");
  };
  // Three levels make 4³ = 64 draws of the leaf, all read, at a depth of 4.
  const Result<PdfSpanExtraction> few = extract_content_stream_spans(fanning_out(3));
  ASSERT_TRUE(few.ok()) << few.error();
  EXPECT_EQ(few->spans.size(), 64u);
  // Eight levels make 4⁸ = 65,536 draws at a depth of only 9, well inside the limit of 16, so only
  // the draw count can stop it.
  const std::string path = fanning_out(8);
  const Result<PdfSpanExtraction> many = extract_content_stream_spans(path);
  ASSERT_FALSE(many.ok());
  EXPECT_EQ(many.error(), "Failed to load PDF '" + path + "': page 1 draws forms more than 10000 times");
  EXPECT_TRUE(is_size_limit_error(many.error()));
}

TEST_F(ContentStreamReaderTest, SamplePagesDrawnAsMovedFormsReadTheSame) {
  // The sample statements are found under the source tree, whose location QUORVEL_SOURCE_DIR gives
  // at build time.
  const std::filesystem::path samples = std::filesystem::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples";
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() != ".pdf") continue;
    Result<PdfSpanExtraction> direct = extract_content_stream_spans(entry.path().string());
    ASSERT_TRUE(direct.ok()) << direct.error();
    // A sample that gives no spans directly has nothing to compare through forms.
    if (direct->spans.empty()) continue;  // a scanned statement
    QPDF pdf;
    pdf.processFile(entry.path().c_str());
    for (QPDFObjectHandle page : pdf.getAllPages()) {
      std::string content;
      // Pl_String collects what qpdf pipes into `content`. pipeContents joins all of the page's
      // content streams into that one buffer.
      Pl_String sink("page content", nullptr, content);
      QPDFPageObjectHelper(page).pipeContents(&sink);
      QPDFObjectHandle form = pdf.makeIndirectObject(QPDFObjectHandle::newStream(&pdf, content));
      form.getDict().replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
      form.getDict().replaceKey("/Subtype", QPDFObjectHandle::newName("/Form"));
      // The form keeps the page's own /MediaBox as its /BBox and its /Resources, so its fonts and
      // XObjects still resolve by the same names.
      form.getDict().replaceKey("/BBox", page.getKey("/MediaBox"));
      form.getDict().replaceKey("/Resources", page.getKey("/Resources"));
      QPDFObjectHandle box = page.getKey("/MediaBox");
      ASSERT_TRUE(box.isArray()) << entry.path();
      QPDFObjectHandle moved = QPDFObjectHandle::newArray();
      for (int i = 0; i < 4; ++i) {
        // Items 1 and 3 of the box are its two y coordinates. Lowering both by 100, together with
        // the cm of 0 −100, leaves every text the same distance from the box's top edge, so
        // positions must match exactly.
        moved.appendItem(QPDFObjectHandle::newReal(box.getArrayItem(i).getNumericValue() - (i % 2 == 1 ? 100 : 0), 2));
      }
      QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
      xobjects.replaceKey("/Page", form);
      QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
      resources.replaceKey("/XObject", xobjects);
      // The page's resources are replaced by a dictionary holding only /Page, so everything else
      // is reached through the form.
      page.replaceKey("/Resources", resources);
      page.replaceKey("/MediaBox", moved);
      page.replaceKey("/Contents",
                      pdf.makeIndirectObject(QPDFObjectHandle::newStream(&pdf, "q 1 0 0 1 0 -100 cm /Page Do Q")));
    }
    // The rewritten document goes to the work directory under the sample's file name, never over
    // the sample itself.
    const std::string wrapped = (directory_->path() / entry.path().filename()).string();
    QPDFWriter writer(pdf, wrapped.c_str());
    writer.write();
    Result<PdfSpanExtraction> through_forms = extract_content_stream_spans(wrapped);
    ASSERT_TRUE(through_forms.ok()) << through_forms.error();
    // Compared with ==, so a failure prints only the two counts instead of both full span lists.
    EXPECT_TRUE(through_forms->spans == direct->spans) << entry.path() << ": " << through_forms->spans.size()
                                                        << " spans through forms, " << direct->spans.size() << " direct";
    ++compared;
  }
  // Guards against a run in which no sample was found, or every one had no text.
  EXPECT_GT(compared, 0);
}

TEST_F(ContentStreamReaderTest, ResultRecordDescribesTheRoute) {
  const PdfSpanExtraction result =
      read(single_stream_pages({"BT 72 700 Td (A) Tj ET", "", "BT (B) Tj ET BT (C) Tj ET"}));
  // The empty page still counts, so its span-less page is reflected in page_count but in no span.
  EXPECT_EQ(result.page_count, 3u);
  EXPECT_EQ(result.engine, "pdf_vector");
  EXPECT_FALSE(result.used_ocr);
  EXPECT_EQ(result.vector_span_count, 3u);
  ASSERT_EQ(result.spans.size(), 3u);
  EXPECT_EQ(result.spans[0].page, 1u);
  // The second span is on page 3, since page 2 produced none.
  EXPECT_EQ(result.spans[1].page, 3u);
  EXPECT_EQ(result.spans[2].text, "C");
}

// Each case gives the page's own /MediaBox entry and places text at y = 300.
TEST_F(ContentStreamReaderTest, PageHeightComesFromTheOwnMediaBox) {
  struct Case {
    const char* name;
    std::string page_entries;
    std::string extra_object;  // object 1, for a box given by reference
    double expected_y;         // text shown at y = 300
  };
  // Traces: with no usable box the height is 792, so y is 792−300 = 492. A reversed box measures
  // from its larger y, 700−300 = 400. A lower y that is not a number counts as 0, giving 450−300 =
  // 150. An upper y that is not a number counts as 792, giving 792−300 = 492 over the lower 92.
  // The real box gives 400.5−300 = 100.5.
  const Case cases[] = {
      {"plain box", "/MediaBox [0 0 612 500]", "", 200},
      {"no box", "", "", 492},
      {"box through a reference", "/MediaBox 1 0 R", "[0 0 612 400]", 100},
      {"reversed box measures from its top edge", "/MediaBox [0 700 612 100]", "", 400},
      {"height of 10 or less falls back", "/MediaBox [0 0 612 5]", "", 492},
      {"box with three elements", "/MediaBox [0 0 612]", "", 492},
      {"lower y not a number counts as 0", "/MediaBox [0 /a 612 450]", "", 150},
      {"upper y not a number counts as 792", "/MediaBox [0 92 612 /b]", "", 492},
      {"box that is not an array", "/MediaBox (0 0 612 500)", "", 492},
      {"real coordinates", "/MediaBox [0 0.5 612 400.5]", "", 100.5},
  };
  for (const Case& c : cases) {
    PdfFixture pdf;
    // Object 1 is always added, as null when unused, so "1 0 R" in the reference case names the
    // array, and object numbers are the same in every case.
    pdf.add(c.extra_object.empty() ? "null" : c.extra_object);
    const int content = pdf.add_stream("BT 72 300 Td (A) Tj ET");
    // The page's entries come from the case, with no /MediaBox when the case gives none.
    const int root = add_page_tree(pdf, {{"/Contents " + std::to_string(content) + " 0 R", c.page_entries}});
    const std::vector<PageSpan> spans = read(pdf.bytes(root)).spans;
    ASSERT_EQ(spans.size(), 1u) << c.name;
    EXPECT_EQ(spans[0].y, c.expected_y) << c.name;
  }
}

TEST_F(ContentStreamReaderTest, InheritedMediaBoxIsLookedUpThroughTheTree) {
  PdfFixture pdf;
  const int content = pdf.add_stream("BT 72 700 Td (A) Tj ET");
  // The middle node is reserved so the page can name it as /Parent before its body, which lists
  // the page, is written.
  const int middle = pdf.reserve();
  const int page = pdf.add("<< /Type /Page /Parent " + std::to_string(middle) + " 0 R /Contents " +
                           std::to_string(content) + " 0 R >>");
  const int top = pdf.add("<< /Type /Pages /Kids [" + std::to_string(middle) +
                          " 0 R] /Count 1 /MediaBox [0 0 612 1008] >>");
  pdf.set(middle, "<< /Type /Pages /Parent " + std::to_string(top) + " 0 R /Kids [" + std::to_string(page) +
                      " 0 R] /Count 1 >>");
  // The catalog points at the top node, whose /Kids hold the middle node, whose /Kids hold the
  // page.
  const int root = pdf.add("<< /Type /Catalog /Pages " + std::to_string(top) + " 0 R >>");
  const std::vector<PageSpan> spans = read(pdf.bytes(root)).spans;
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].y, 308);
}

TEST_F(ContentStreamReaderTest, ContentStreamsAreDecodedAndJoined) {
  struct Case {
    const char* name;
    // Each case also gives the page's /Contents entry and the texts expected from it, in order.
    std::vector<std::string> streams;  // bodies of the objects, in order; "@" + data marks a plain stream
    std::string contents_entry;        // refers to the objects as 1, 2, ...
    std::vector<std::string> expected_texts;
  };
  const std::string first = "BT 72 700 Td (A) Tj ET";
  const std::string second = "BT (B) Tj ET";
  // /Length is the exact size of the data, so every stream is well formed unless its filter says
  // otherwise.
  const auto stream = [](const std::string& data, const std::string& entries = "") {
    return "<< /Length " + std::to_string(data.size()) + " " + entries + " >>\nstream\n" + data + "\nendstream";
  };
  // "Stays split" shows that each stream is tokenized on its own: "T" and "j" never join into Tj,
  // so "A" is lost and "B" is read. The array's order decides reading order: [2 0 R 1 0 R] gives B
  // before A. The filter list is applied first to last, so the data is built as flate of lzw. An
  // unknown filter and data that fails to inflate both fall back on the raw bytes.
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
    // The bodies are added first and in order, so they become objects 1, 2, 3, matching the
    // references in contents_entry.
    for (const std::string& body : c.streams) pdf.add(body);
    // One page whose only entry is the case's /Contents.
    const int root = add_page_tree(pdf, {{c.contents_entry}});
    std::vector<std::string> texts;
    for (const PageSpan& s : read(pdf.bytes(root)).spans) texts.push_back(s.text);
    EXPECT_EQ(texts, c.expected_texts) << c.name;
  }
}

// A statement whose page 2 content stream is cut in half (its Flate data truncated): the pages around it read
// as before, page 2 gives what decoded, and the result names it, whichever way the reader takes.
TEST_F(ContentStreamReaderTest, AContentStreamCutShortIsNeverReadAsWhole) {
  // A three-page sample statement, whose page 2 content is cut in half below.
  const std::string sample = std::string(QUORVEL_SOURCE_DIR) + "/apps/web/public/samples/chase-business-3p.pdf";
  const std::string path = write(testing::with_page_content_cut_in_half(sample, 2), "cut.pdf");
  // qpdf itself must see the file as damaged, which the exit code of 3 shows, so the test does not
  // depend on the reader alone noticing.
  const Result<process::ProcessOutput> check = process::run_process("qpdf", {"--check", path});
  ASSERT_TRUE(check.ok()) << check.error();
  EXPECT_EQ(check->exit_code, 3) << "qpdf --check finds the damage: " << check->stdout_bytes << check->stderr_bytes;

  const Result<PdfSpanExtraction> whole = extract_content_stream_spans(sample);
  ASSERT_TRUE(whole.ok()) << whole.error();
  // The intact sample reports no page as read short, so the cut file's report can only come from
  // the damage.
  EXPECT_TRUE(whole->pages_read_short.empty());
  // Keeps the spans of one page, in their order, for page-by-page comparison.
  const auto on_page = [](const std::vector<PageSpan>& spans, uint32_t page) {
    std::vector<PageSpan> kept;
    for (const PageSpan& span : spans) {
      if (span.page == page) kept.push_back(span);
    }
    return kept;
  };
  // Page 2 alone is reported short, pages 1 and 3 match the intact reading span for span, and page
  // 2 gives fewer spans than when whole.
  const auto expect_cut_short = [&](const Result<PdfSpanExtraction>& cut, const char* how) {
    ASSERT_TRUE(cut.ok()) << how << ": " << cut.error();
    EXPECT_EQ(cut->pages_read_short, std::vector<uint32_t>{2}) << how;
    EXPECT_EQ(on_page(cut->spans, 1), on_page(whole->spans, 1)) << how;
    EXPECT_EQ(on_page(cut->spans, 3), on_page(whole->spans, 3)) << how;
    EXPECT_LT(on_page(cut->spans, 2).size(), on_page(whole->spans, 2).size()) << how;
  };
  // The same damaged file goes through the threaded reader, the serial reader and the layout
  // reader, and each must name page 2.
  expect_cut_short(extract_content_stream_spans(path), "on workers");
  expect_cut_short(extract_content_stream_spans_serially(path), "serially");
  const Result<PdfPageLayouts> laid_out = read_content_stream_layouts(path);
  ASSERT_TRUE(laid_out.ok()) << laid_out.error();
  EXPECT_EQ(laid_out->pages_read_short, std::vector<uint32_t>{2});

  // A form whose content is cut short leaves the page that draws it short as well; a whole one does not.
  std::string rows;
  // 200 rows at falling y, so a whole form gives 200 spans and a cut one fewer.
  for (int row = 0; row < 200; ++row) rows += "BT 72 " + std::to_string(700 - row) + " Td (row " + std::to_string(row) + ") Tj ET\n";
  const std::string packed = testing::flate_compress(rows);
  for (const bool cut : {false, true}) {
    PdfFixture pdf;
    // Half of the compressed bytes, so inflation stops partway through the rows.
    const std::string data = cut ? packed.substr(0, packed.size() / 2) : packed;
    const int form = pdf.add_stream(data, "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Filter /FlateDecode");
    const int content = pdf.add_stream("/R Do");
    const int root = add_page_tree(pdf, {{"/Contents " + std::to_string(content) + " 0 R",
                                          "/MediaBox [0 0 612 792] /Resources << /XObject << /R " +
                                              std::to_string(form) + " 0 R >> >>"}});
    const PdfSpanExtraction read_form = read(pdf.bytes(root));
    // Damage inside a form marks the page that draws it; the whole form leaves no page marked.
    EXPECT_EQ(read_form.pages_read_short, cut ? std::vector<uint32_t>{1} : std::vector<uint32_t>{});
    EXPECT_EQ(read_form.spans.size() < 200, cut) << read_form.spans.size() << " spans";
  }
}

// Damaged content keeps what the PDF reader recovers from it; the pages around it are untouched.
TEST_F(ContentStreamReaderTest, DamagedContentKeepsWhatTheReaderRecovers) {
  // Page 2's stray ")" ends what is read after "before the break". Page 3's unterminated string
  // yields nothing. On page 4 the invalid hex string is dropped, and the two shows around it
  // continue into one span, "recovered around".
  const PdfSpanExtraction result = read(single_stream_pages({
      "BT 72 700 Td (kept) Tj ET",
      "BT 72 700 Td (before the break) Tj ) (after) Tj ET",
      "BT 72 700 Td (unterminated Tj ET",
      "BT 72 700 Td (recovered) Tj <zz> Tj ( around) Tj ET",
      "BT 72 650 Td (next page) Tj ET",
  }));
  // All five pages are counted, damaged ones included.
  EXPECT_EQ(result.page_count, 5u);
  std::vector<std::string> texts;
  for (const PageSpan& s : result.spans) texts.push_back(std::to_string(s.page) + " " + s.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"1 kept", "2 before the break", "4 recovered around", "5 next page"}));
}

TEST_F(ContentStreamReaderTest, ContentThatInflatesBeyondBoundFailsTheDocument) {
  // A few kilobytes on disk, 65 MiB once both Flate layers are undone.
  const std::string content = "BT (hidden) Tj ET\n" + std::string(size_t{65} << 20, ' ');
  PdfFixture pdf;
  const int plain = pdf.add_stream("BT (visible) Tj ET");
  // Compressing twice keeps the file small, and the filter array undoes both layers.
  const int bomb = pdf.add_stream(testing::flate_compress(testing::flate_compress(content)),
                                  "/Filter [/FlateDecode /FlateDecode]");
  // Page 1 draws only the plain stream. Page 2 draws it and then the large one, so the failure
  // must name page 2.
  const int root = add_page_tree(pdf, {{"/Contents " + std::to_string(plain) + " 0 R"},
                                       {"/Contents [" + std::to_string(plain) + " 0 R " + std::to_string(bomb) +
                                        " 0 R]"}});
  const std::string path = write(pdf.bytes(root));
  // The same stream as a form, drawn from content that only the full parser splits (a comment), and drawn
  // 33 times at 2 MiB each.
  PdfFixture forms;
  const int shown = forms.add_stream("BT (visible) Tj ET");
  const int form_bomb = forms.add_stream(testing::flate_compress(testing::flate_compress(content)),
                                         "/Type /XObject /Subtype /Form /BBox [0 0 9 9] "
                                         "/Filter [/FlateDecode /FlateDecode]");
  // The comment means this content is split only by the full parser.
  const int drawn = forms.add_stream("% a comment\n/Bomb Do");
  // A form of 2 MiB of spaces with no /BBox.
  const int two_mib = forms.add_stream(std::string(size_t{2} << 20, ' '), "/Type /XObject /Subtype /Form");
  std::string often;
  // 33 draws of the 2 MiB form, 66 MiB in all, more than the 64 MiB limit, though no single stream
  // is.
  for (int i = 0; i < 33; ++i) often += "/Two Do ";
  const int drawn_often = forms.add_stream(often);
  const std::string resources =
      "/MediaBox [0 0 612 792] /Resources << /XObject << /Bomb " + ref(form_bomb) + " /Two " + ref(two_mib) +
      " >> >>";
  // Page 1 shows plain text, page 2 draws the large form and page 3 draws the 2 MiB form 33 times.
  // Page 2 fails first, so the error names it.
  const int forms_root = add_page_tree(forms, {{"/Contents " + ref(shown)},
                                               {"/Contents " + ref(drawn), resources},
                                               {"/Contents " + ref(drawn_often), resources}});
  const std::string forms_path = write(forms.bytes(forms_root), "forms.pdf");
  // Both files go through both readers, and each must give the same message naming page 2.
  for (const std::string& file : {path, forms_path}) {
    for (const bool serially : {false, true}) {
      Result<PdfSpanExtraction> result =
          serially ? extract_content_stream_spans_serially(file) : extract_content_stream_spans(file);
      ASSERT_FALSE(result.ok()) << serially;
      EXPECT_EQ(result.error(), "Failed to load PDF '" + file + "': page 2 draws more than 64 MiB of content once decoded");
      EXPECT_TRUE(is_size_limit_error(result.error()));
    }
  }
  // The page that draws 66 MiB through forms is just as large; alone, it fails the document too.
  PdfFixture alone;
  // Page 3's content, alone on a one-page document with only the 2 MiB form in its resources.
  const int often_alone = alone.add_stream(often);
  const int two_alone = alone.add_stream(std::string(size_t{2} << 20, ' '), "/Type /XObject /Subtype /Form");
  const std::string alone_path = write(
      alone.bytes(add_page_tree(alone, {{"/Contents " + ref(often_alone),
                                         "/Resources << /XObject << /Two " + ref(two_alone) + " >> >>"}})),
      "often.pdf");
  // The repeated draws alone must exceed the limit, now named as page 1.
  Result<PdfSpanExtraction> often_result = extract_content_stream_spans(alone_path);
  ASSERT_FALSE(often_result.ok());
  EXPECT_EQ(often_result.error(),
            "Failed to load PDF '" + alone_path + "': page 1 draws more than 64 MiB of content once decoded");
}

// A small file whose one large stream is drawn by every page.
std::string shared_stream_pages(const std::string& content, size_t pages) {
  // The stream is compressed twice, so a large decoded stream costs little on disk. Every page's
  // /Contents refers to this one object.
  PdfFixture pdf;
  const int stream = pdf.add_stream(testing::flate_compress(testing::flate_compress(content)),
                                    "/Filter [/FlateDecode /FlateDecode]");
  // `pages` copies of the same single-entry page.
  return pdf.bytes(add_page_tree(pdf, std::vector<FixturePage>(pages, FixturePage{"/Contents " + ref(stream)})));
}

// Chooses the threaded or the serial reader. budget_bytes is the memory a reading of one document
// may use.
Result<PdfSpanExtraction> read_with_budget(const std::string& path, uint64_t budget_bytes, bool serially) {
  return serially ? extract_content_stream_spans_serially(path, budget_bytes)
                  : extract_content_stream_spans(path, budget_bytes);
}

TEST_F(ContentStreamReaderTest, StreamSharedByPagesIsDecodedOnce) {
  // Decoded once, the 4 MiB stream takes 4 MiB of the budget; decoded for each of the 40 pages, 160 MiB.
  const std::string content = "BT 72 700 Td (Balance 5,000.00) Tj ET\n" + std::string(size_t{4} << 20, ' ');
  const std::string path = write(shared_stream_pages(content, 40));
  for (const bool serially : {false, true}) {
    // 16 MiB is enough for the stream decoded once, 4 MiB, but not for it decoded per page, 160
    // MiB.
    Result<PdfSpanExtraction> result = read_with_budget(path, uint64_t{16} << 20, serially);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->page_count, 40u);
    ASSERT_EQ(result->spans.size(), 40u);
    for (uint32_t page = 1; page <= 40; ++page) {
      // Each page gets the same one span. "Balance 5,000.00" is 16 characters: 16×9×0.52 = 74.88.
      EXPECT_EQ(result->spans[page - 1], span(page, 72, 92, 74.88, 9, "Balance 5,000.00"));
    }
  }
}

TEST_F(ContentStreamReaderTest, ReadingPastTheBudgetFailsTheDocumentWithItsCause) {
  // 5,000 spans on each of 40 pages, all from one shared stream: some 15 MiB of spans in all.
  std::string content;
  // 5,000 one-character shows, each at the same place, so every page gives 5,000 spans.
  for (int i = 0; i < 5000; ++i) content += "BT 72 700 Td (x) Tj ET\n";
  const std::string path = write(shared_stream_pages(content, 40));
  // Only the start of the message is fixed. The page named after "(page " is compared between the
  // two readers below, not against a constant.
  const std::string expected_start = "Failed to load PDF '" + path +
                                     "': reading its text needs more than the 4 MiB of memory allowed for reading "
                                     "one document (page ";
  std::optional<std::string> first_error;
  for (const bool serially : {false, true}) {
    Result<PdfSpanExtraction> limited = read_with_budget(path, uint64_t{4} << 20, serially);
    ASSERT_FALSE(limited.ok()) << serially;
    EXPECT_EQ(limited.error().substr(0, expected_start.size()), expected_start);
    EXPECT_TRUE(is_size_limit_error(limited.error()));
    // On the second pass the serial error must equal the threaded one word for word, page
    // included.
    if (first_error) {
      EXPECT_EQ(limited.error(), *first_error) << "the threaded and serial readings differ";
    }
    first_error = limited.error();
    // Within the default budget every page is there.
    Result<PdfSpanExtraction> whole = read_with_budget(path, kDefaultReadingBudgetBytes, serially);
    ASSERT_TRUE(whole.ok()) << whole.error();
    EXPECT_EQ(whole->spans.size(), 40u * 5000u);
    EXPECT_EQ(whole->spans.back().page, 40u);
  }
  // A failure of another kind is not classified as a size limit.
  EXPECT_FALSE(is_size_limit_error("Failed to load PDF '/in/x.pdf': not a PDF"));
}

TEST_F(ContentStreamReaderTest, DocumentWithoutPageTreeHasNoPages) {
  PdfFixture pdf;
  // A catalog with no /Pages.
  const int root = pdf.add("<< /Type /Catalog >>");
  // read also expects success, so a missing page tree must give zero pages rather than an error.
  const PdfSpanExtraction result = read(pdf.bytes(root));
  EXPECT_EQ(result.page_count, 0u);
  EXPECT_TRUE(result.spans.empty());
}

TEST_F(ContentStreamReaderTest, EncryptedWithEmptyUserPasswordIsRead) {
  // The plain document is written first and then re-encrypted with qpdf into a second file.
  const std::string plain = write(single_stream_pages({"BT 72 700 Td (Opening balance) Tj ET"}), "plain.pdf");
  const std::string encrypted = directory_->path() / "encrypted.pdf";
  {
    QPDF source;
    source.processFile(plain.c_str());
    QPDFWriter writer(source, encrypted.c_str());
    // A static ID makes the encrypted output the same on every run.
    writer.setStaticID(true);
    // R6 encryption with an empty user password and a non-empty owner password, and every
    // permission allowed. The reader has to open it without a password.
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
  // Three files that exist but are not PDFs, one of them empty, plus a path that does not exist.
  const std::string not_pdf = write("Date Description Amount\n01/02 Coffee 4.50\n", "notes.pdf");
  const std::string empty = write("", "empty.pdf");
  // The name holds the byte 0xFF, which is not valid UTF-8.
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
    // The path in the message passes through sanitize_utf8, so the odd name's prefix is built the
    // same way.
    const std::string prefix = "Failed to load PDF '" + text::sanitize_utf8(c.path) + "': ";
    EXPECT_EQ(result.error().substr(0, prefix.size()), prefix) << c.name;
    // The message must go on past the prefix, giving the PDF library's own reason.
    EXPECT_GT(result.error().size(), prefix.size()) << c.name << ": the reader's message is missing";
  }
}

// The existing notes give each case's rule: a big-endian mark followed by at least two bytes
// switches to UTF-16, otherwise the bytes are Latin-1; controls become U+FFFD, except tab, which
// becomes a space; broken surrogates become U+FFFD.
TEST(DecodePdfLatinBytesTest, MarkedUtf16AndLatin1WithoutControls) {
  struct Case {
    std::string bytes;
    std::string expected;
  };
  // In the three-byte case the bytes are read as Latin-1, and the 0x00 is a control, so it becomes
  // U+FFFD. In the case without a little-endian mark, the "FF FE" is read as two Latin-1
  // characters, then "A", then a control.
  const Case cases[] = {
      {"Hello", "Hello"},
      {"\x48\xE9", "H\xC3\xA9"},
      {std::string("\xFE\xFF\x00\x41", 4), "A"},
      {"\xFE\xFF", "\xC3\xBE\xC3\xBF"},                          // too short for a mark
      {std::string("\xFE\xFF\x00", 3), "\xC3\xBE\xC3\xBF\xEF\xBF\xBD"},  // no control comes out
      {std::string("\xFE\xFF\x00\x41\x00", 5), "A"},               // odd last byte ignored
      {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},              // surrogate pair
      {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), "\xEF\xBF\xBD" "A"},  // lone high surrogate
      {std::string("\xFE\xFF\xDC\x00\x00\x41", 6), "\xEF\xBF\xBD" "A"},  // lone low surrogate
      {std::string("\xFE\xFF\xD8\x00", 4), "\xEF\xBF\xBD"},                          // high surrogate at the end
      {std::string("\xFF\xFE\x41\x00", 4), "\xC3\xBF\xC3\xBE" "A\xEF\xBF\xBD"},  // no little-endian mark
      {"\x80\xA0\t", "\xEF\xBF\xBD\xC2\xA0 "},  // a C1 control, then a tab as a space
  };
  for (const Case& c : cases) EXPECT_EQ(decode_pdf_latin_bytes(c.bytes), c.expected);
}

// emit_content_text appends at most one span to the given vector, for the given page and position,
// rounding position, size and width to two decimals.
TEST(EmitContentTextTest, TrimsCountsCharactersAndRounds) {
  struct Case {
    std::string text;
    double x, y, font_size;
    std::vector<PageSpan> expected;
  };
  // "café" surrounded by a no-break space, spaces and a tab trims to 4 characters, 4×10×0.52 =
  // 20.8. Text of only an em space and a no-break space trims to nothing and adds no span. Size
  // 9.999 gives width 9.999×0.52 = 5.19948, shown as 5.2, and a size of 10.
  const Case cases[] = {
      {"\xC2\xA0 caf\xC3\xA9 \t", 1, 2, 10, {span(7, 1, 2, 20.8, 10, "caf\xC3\xA9")}},  // 4 characters
      {"\xE2\x80\x83\xC2\xA0", 1, 2, 10, {}},
      {"", 1, 2, 10, {}},
      {"x", 10.125, -2.125, 9.999, {span(7, 10.13, -2.13, 5.2, 10, "x")}},
  };
  for (const Case& c : cases) {
    std::vector<PageSpan> spans;
    // Page 7 is passed through unchanged into each span.
    emit_content_text(spans, 7, c.text, c.x, c.y, c.font_size);
    EXPECT_EQ(spans, c.expected) << c.text;
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
