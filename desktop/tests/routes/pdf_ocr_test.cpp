// The route choice: which producers run in which order, what each outcome returns, and the printable test.
#include "routes/pdf_ocr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/client/bridge_loader.h"
#include "bridge_fixture.h"
#include "pipeline/engine.h"
#include "statement/types_json.h"
#include "support/stop_request.h"
#include "pdf_fixture.h"
#include "troublesome_pdf_fixture.h"

namespace quorvel::pdf_ocr {
namespace {

using types::PageSpan;

// Builds a producer result for the route tests: each text becomes one span on page 1 at x 72, y
// 100, 30 wide and 9 high. The text-layer span count follows what a real producer reports: all
// spans for a text layer, none for OCR. For example, kPlainText has three spans and a
// vector_span_count of 3.
PdfSpanExtraction extraction(std::vector<std::string> texts, const char* engine, bool used_ocr) {
  PdfSpanExtraction result;
  for (std::string& text : texts) result.spans.push_back(PageSpan{1, 72, 100, 30, 9, std::move(text)});
  result.page_count = 1;
  result.engine = engine;
  result.used_ocr = used_ocr;
  result.vector_span_count = used_ocr ? 0 : result.spans.size();
  return result;
}

// kPlainText is all ASCII, so it passes the printable test. In kGarbled every character is a
// two-byte UTF-8 sequence above ASCII, so none of it counts as printable and the layer fails.
// kNoText has no characters at all, which also fails, as a scanned page would.
const PdfSpanExtraction kPlainText = extraction({"Deposit", "1,234.56", "01/15"}, "pdf_vector", false);
const PdfSpanExtraction kGarbled = extraction({"\xC3\x89\xC3\x8A\xC3\x8B", "\xC3\xA0\xC3\xA1"}, "pdf_vector", false);
const PdfSpanExtraction kNoText = extraction({}, "pdf_vector", false);
// The reader's load errors split the route. kTooLarge and kTooManyForms stop it at once (only
// "content stream" is logged). kUnreadablePage and kLoadError let the PDF service try. If the
// service also fails, the reader is asked again and its error is returned.
const std::string kLoadError = "Failed to load PDF '/in/x.pdf': not a PDF";
const std::string kTooLarge = "Failed to load PDF '/in/x.pdf': out of memory while reading page 3";
const std::string kTooManyForms = "Failed to load PDF '/in/x.pdf': page 1 draws forms more than 10000 times";
const std::string kUnreadablePage = "Failed to load PDF '/in/x.pdf': page 2 could not be read";
// JSON answers of the PDF service. The route parses kServiceSpans into the same extraction the
// route test builds as service_result, with the poppler_text engine.
const std::string kServiceSpans =
    R"({"spans":[{"page":1,"x":72,"y":88.93,"width":40.68,"height":11.1,"text":"Deposit"}],"pageCount":1,"engine":"poppler_text"})";
const std::string kServiceNoSpans = R"({"spans":[],"pageCount":1,"engine":"poppler_text"})";
// The recogniser answers in the same JSON shape, with the tesseract_api engine. kBridgeError
// serves as the failure answer for either the service or the recogniser.
const std::string kRecognisedSpans =
    R"({"spans":[{"page":1,"x":72,"y":84,"width":40,"height":11,"text":"Deposit"}],"pageCount":1,"engine":"tesseract_api"})";
const std::string kRecognisedNoSpans = R"({"spans":[],"pageCount":1,"engine":"tesseract_api"})";
const std::string kBridgeError = R"({"error":"Text recognition failed on page 1: the recogniser could not read the page image"})";
// Local Tesseract's result is marked as OCR, so its vector_span_count is 0. kNoPdftoppm is what
// the fake Tesseract returns when the scenario gives it no result.
const PdfSpanExtraction kTesseractWords = extraction({"Deposit", "1,234.56"}, "tesseract_tsv", true);
const std::string kNoPdftoppm =
    "Local Tesseract OCR requires 'pdftoppm' (Poppler) in PATH to rasterize PDF pages: No such file or directory";

// What each stand-in producer answers, and the log of the calls made.
struct Scenario {
  // An empty content field makes the content-stream fake fail with content_error. That defaults to
  // kLoadError, and a case can replace it to choose which of the reader's failures the route sees.
  std::optional<PdfSpanExtraction> content;  // nothing: the load error
  std::string service;
  std::string recogniser;
  // An empty tesseract field makes the fake Tesseract fail with kNoPdftoppm.
  std::optional<PdfSpanExtraction> tesseract;  // nothing: the pdftoppm error
  std::string content_error = kLoadError;      // the content stream's error when it has no result
};
// The fake producers are plain functions, so what they answer and the log of their calls live in
// these globals. Every test resets both before calling a route; a stale log would make the
// call-order checks compare against earlier calls.
Scenario scenario;
std::vector<std::string> calls;

// Logs the call first, so even a failing read shows up in the expected order.
Result<PdfSpanExtraction> fake_content_stream(const std::string&) {
  calls.push_back("content stream");
  if (!scenario.content) return make_error(scenario.content_error);
  return *scenario.content;
}
// Returns a malloc'd copy including the terminating NUL, because the route hands these strings
// back to fake_release, which frees them with std::free; the allocation and the release must
// match.
char* copy_out(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}
char* fake_service(const char*) {
  calls.push_back("pdf service");
  return copy_out(scenario.service);
}
char* fake_recogniser(const char*) {
  calls.push_back("recogniser");
  return copy_out(scenario.recogniser);
}
// Releases what copy_out allocated.
void fake_release(char* text) { std::free(text); }
// The path is logged inside quotes, so the tests can see that it reaches Tesseract unchanged, with
// blanks such as " /opt/bin/tesseract " kept.
Result<PdfSpanExtraction> fake_tesseract(const std::string&, const std::optional<std::string>& tesseract_path) {
  calls.push_back(tesseract_path ? "tesseract '" + *tesseract_path + "'" : "tesseract");
  if (!scenario.tesseract) return make_error(kNoPdftoppm);
  return *scenario.tesseract;
}
// The same stand-ins for a PDF in memory; each checks that it was handed the bytes and the name it should be.
const std::string kPdfBytes = "%PDF-1.4 stand-in bytes";
// Counts the in-memory fakes' calls. The route test expects it to equal the number of logged calls
// when reading from memory and to be 0 when reading by path. That shows the path routes never
// reach the in-memory fakes, and every in-memory producer was given the bytes.
int memory_calls = 0;
bool is_given_pdf(std::string_view name, std::string_view bytes) {
  ++memory_calls;
  return name == "/in/x.pdf" && bytes == kPdfBytes;
}
// A wrong name or wrong bytes returns an error without logging, so the call log would no longer
// match the case.
Result<PdfSpanExtraction> fake_content_stream_in_memory(const PdfInMemory& pdf) {
  if (!is_given_pdf(pdf.path, pdf.bytes)) return make_error("wrong PDF");
  return fake_content_stream(pdf.path);
}
// The bytes are compared with their explicit length, so a PDF holding NUL bytes is compared in
// full rather than up to its first NUL.
char* fake_service_in_memory(const char* name, const char* bytes, size_t length) {
  if (!is_given_pdf(name, std::string_view(bytes, length))) return copy_out(R"({"error":"wrong PDF"})");
  return fake_service(name);
}
char* fake_recogniser_in_memory(const char* name, const char* bytes, size_t length) {
  if (!is_given_pdf(name, std::string_view(bytes, length))) return copy_out(R"({"error":"wrong PDF"})");
  return fake_recogniser(name);
}
Result<PdfSpanExtraction> fake_tesseract_in_memory(const PdfInMemory& pdf,
                                                   const std::optional<std::string>& tesseract_path) {
  if (!is_given_pdf(pdf.path, pdf.bytes)) return make_error("wrong PDF");
  return fake_tesseract(pdf.path, tesseract_path);
}
// All nine producers are listed in the order SpanRoutes takes them; the path fakes and the
// in-memory fakes log the same names.
const SpanRoutes kFakeRoutes{fake_content_stream,           fake_service,           fake_recogniser,
                             fake_release,                  fake_tesseract,         fake_content_stream_in_memory,
                             fake_service_in_memory,        fake_recogniser_in_memory, fake_tesseract_in_memory};
// The content stream's stand-in spans laid out page by page, as the reader lays out what it reads.
Result<PdfPageLayouts> fake_content_stream_layouts_in_memory(const PdfInMemory& pdf) {
  // Lays out the content-stream fake's spans so the route can take its layout branch. A failure
  // from the fake is passed on as the same error.
  const Result<PdfSpanExtraction> spans = fake_content_stream_in_memory(pdf);
  if (!spans) return Error{spans.error()};
  PdfPageLayouts laid_out;
  laid_out.page_count = spans->page_count;
  laid_out.span_count = spans->spans.size();
  std::vector<layout::SpanView> page;  // the stand-ins' spans come in page order
  for (size_t i = 0; i < spans->spans.size(); ++i) {
    const PageSpan& span = spans->spans[i];
    // Only the first kPrintableTestSpans spans are tallied, matching the printable test, which
    // counts characters only in the first spans.
    if (i < kPrintableTestSpans) {
      const PrintableTally tally = printable_tally(span.text);
      laid_out.first_spans.characters += tally.characters;
      laid_out.first_spans.printable += tally.printable;
    }
    page.push_back(layout::SpanView{span.x, span.y, span.width, span.height, span.text});
    // A page is closed at the last span or when the next span is on a different page. For spans on
    // pages 1, 1, 2 this gives two layouts. This relies on spans arriving in page order. With no
    // spans, no page is laid out, though page_count is still copied.
    if (i + 1 == spans->spans.size() || spans->spans[i + 1].page != span.page) {
      laid_out.pages.push_back(layout::lay_out_page(span.page, page));
      page.clear();
    }
  }
  return laid_out;
}
// Takes a copy of the routes and sets only the layout producer. In the route test, kFakeRoutes
// yields no pages and kFakeRoutesLaidOut yields them.
SpanRoutes laying_out(SpanRoutes routes) {
  routes.content_stream_layouts_in_memory = fake_content_stream_layouts_in_memory;
  return routes;
}
const SpanRoutes kFakeRoutesLaidOut = laying_out(kFakeRoutes);

// One route case: the fakes' answers, the route's arguments, the producer calls expected in order,
// and either the extraction or the exact error.
struct RouteCase {
  const char* name;
  Scenario scenario;
  bool force_ocr;
  std::optional<std::string> tesseract_path;
  std::vector<std::string> calls;
  std::optional<PdfSpanExtraction> expected;  // nothing: an error
  std::string error = "";
};

TEST(ExtractSpansAuto, EveryRouteTriesItsProducersInOrder) {
  // Built to equal what the route makes of kServiceSpans and kRecognisedSpans, down to the
  // coordinates in the JSON.
  PdfSpanExtraction service_result = extraction({}, "poppler_text", false);
  service_result.spans.push_back(PageSpan{1, 72, 88.93, 40.68, 11.1, "Deposit"});
  service_result.vector_span_count = 1;
  PdfSpanExtraction recognised = extraction({}, "tesseract_api", true);
  recognised.spans.push_back(PageSpan{1, 72, 84, 40, 11, "Deposit"});
  // A Tesseract result that claims seven text-layer spans. The forced-OCR case expects
  // kTesseractWords back with 0, so the route resets the count for OCR.
  PdfSpanExtraction claims_vector_spans = kTesseractWords;
  claims_vector_spans.vector_span_count = 7;

  // Points to note in these cases. When the service fails after a garbled layer, the reader is
  // called again and its garbled text is returned. Under forced OCR, a blank path like "   " still
  // tries the recogniser first. An empty path behaves as if no path were given. A non-blank path
  // goes straight to Tesseract, and Tesseract's failure is then the result.
  const std::vector<RouteCase> cases = {
      {"text layer that passes", {kPlainText, kServiceSpans, kRecognisedSpans, kTesseractWords}, false, std::nullopt,
       {"content stream"}, kPlainText},
      {"garbled text layer, service finds text", {kGarbled, kServiceSpans, kRecognisedSpans, kTesseractWords}, false,
       std::nullopt, {"content stream", "pdf service"}, service_result},
      {"garbled text layer, service fails", {kGarbled, kBridgeError, kRecognisedSpans, kTesseractWords}, false,
       std::nullopt, {"content stream", "pdf service", "content stream"}, kGarbled},
      {"unreadable text layer, service finds text", {std::nullopt, kServiceSpans, kRecognisedSpans, kTesseractWords},
       false, std::nullopt, {"content stream", "pdf service"}, service_result},
      {"garbled text layer, service finds nothing: OCR",
       {kGarbled, kServiceNoSpans, kRecognisedSpans, kTesseractWords}, false, std::nullopt,
       {"content stream", "pdf service", "recogniser"}, recognised},
      {"scanned", {kNoText, kServiceNoSpans, kRecognisedSpans, kTesseractWords}, false, std::nullopt,
       {"content stream", "pdf service", "recogniser"}, recognised},
      {"scanned, recogniser finds nothing", {kNoText, kServiceNoSpans, kRecognisedNoSpans, kTesseractWords}, false,
       std::nullopt, {"content stream", "pdf service", "recogniser", "tesseract"}, kTesseractWords},
      {"scanned, recogniser fails, Tesseract missing", {kNoText, kServiceNoSpans, kBridgeError, std::nullopt}, false,
       std::nullopt, {"content stream", "pdf service", "recogniser", "tesseract"}, std::nullopt, kNoPdftoppm},
      {"scanned, Tesseract configured", {kNoText, kServiceNoSpans, kRecognisedSpans, kTesseractWords}, false,
       " /opt/bin/tesseract ", {"content stream", "pdf service", "tesseract ' /opt/bin/tesseract '"}, kTesseractWords},
      {"not a PDF: no OCR", {std::nullopt, kBridgeError, kRecognisedSpans, kTesseractWords}, false, std::nullopt,
       {"content stream", "pdf service", "content stream"}, std::nullopt, kLoadError},
      {"too large for the reader: no other route reads it",
       {std::nullopt, kServiceSpans, kRecognisedSpans, kTesseractWords, kTooLarge}, false, std::nullopt,
       {"content stream"}, std::nullopt, kTooLarge},
      {"forms drawn past the reader's budget: no other route reads it",
       {std::nullopt, kServiceSpans, kRecognisedSpans, kTesseractWords, kTooManyForms}, false, std::nullopt,
       {"content stream"}, std::nullopt, kTooManyForms},
      {"a page the reader cannot read: the PDF service reads the document",
       {std::nullopt, kServiceSpans, kRecognisedSpans, kTesseractWords, kUnreadablePage}, false, std::nullopt,
       {"content stream", "pdf service"}, service_result},
      {"a page nothing can read: the reader's error, no OCR",
       {std::nullopt, kBridgeError, kRecognisedSpans, kTesseractWords, kUnreadablePage}, false, std::nullopt,
       {"content stream", "pdf service", "content stream"}, std::nullopt, kUnreadablePage},
      {"forced OCR", {kPlainText, kServiceSpans, kRecognisedSpans, kTesseractWords}, true, std::nullopt,
       {"recogniser"}, recognised},
      {"forced OCR, blank Tesseract path: recogniser first",
       {kPlainText, kServiceSpans, kRecognisedNoSpans, kTesseractWords}, true, "   ",
       {"recogniser", "tesseract '   '"}, kTesseractWords},
      {"forced OCR, empty Tesseract path", {kPlainText, kServiceSpans, kRecognisedSpans, kTesseractWords}, true, "",
       {"recogniser"}, recognised},
      {"forced OCR, Tesseract configured: its failure stands",
       {kPlainText, kServiceSpans, kRecognisedSpans, std::nullopt}, true, "tesseract",
       {"tesseract 'tesseract'"}, std::nullopt, kNoPdftoppm},
      {"forced OCR never reports text-layer spans", {kPlainText, kServiceSpans, kBridgeError, claims_vector_spans},
       true, std::nullopt, {"recogniser", "tesseract"}, kTesseractWords},
  };
  // A PDF given by its path, and the same PDF already in memory: the same producers in the same order, every one
  // of them reading the bytes it was given in the second case.
  const PdfInMemory in_memory{"/in/x.pdf", kPdfBytes};
  // Every case runs twice, by path and from memory, and must log the same calls both times.
  for (const bool from_memory : {false, true}) {
    for (const RouteCase& test : cases) {
      // Both globals are reset per case, since the fakes read one and append to the other.
      scenario = test.scenario;
      calls.clear();
      memory_calls = 0;
      const Result<PdfSpanExtraction> result =
          from_memory ? extract_spans_auto(in_memory, test.force_ocr, test.tesseract_path, kFakeRoutes)
                      : extract_spans_auto("/in/x.pdf", test.force_ocr, test.tesseract_path, kFakeRoutes);
      EXPECT_EQ(calls, test.calls) << test.name;
      // Zero by path; from memory, one check of name and bytes per logged call.
      EXPECT_EQ(memory_calls, from_memory ? static_cast<int>(test.calls.size()) : 0) << test.name;
      if (test.expected) {
        ASSERT_TRUE(result.ok()) << test.name << ": " << result.error();
        EXPECT_EQ(*result, *test.expected) << test.name;
      } else {
        ASSERT_FALSE(result.ok()) << test.name;
        EXPECT_EQ(result.error(), test.error) << test.name;
      }
    }
  }
  // Read to be parsed, by routes that read spans and by routes whose reader lays pages out: the same producers
  // in the same order and the same text; only a reader's text that passes comes laid out.
  for (const SpanRoutes* routes : {&kFakeRoutes, &kFakeRoutesLaidOut}) {
    // Only the in-memory routes are used here. The path loop above has already covered reading by
    // path.
    for (const RouteCase& test : cases) {
      scenario = test.scenario;
      calls.clear();
      Result<StatementText> text = read_statement_text(in_memory, test.force_ocr, test.tesseract_path, *routes);
      EXPECT_EQ(calls, test.calls) << test.name;
      if (!test.expected) {
        ASSERT_FALSE(text.ok()) << test.name;
        EXPECT_EQ(text.error(), test.error) << test.name;
        continue;
      }
      ASSERT_TRUE(text.ok()) << test.name << ": " << text.error();
      // Only the passing text layer, read with the layout producer set, comes back laid out. Every
      // other outcome keeps plain spans.
      const bool laid_out = routes == &kFakeRoutesLaidOut && test.name == std::string_view("text layer that passes");
      EXPECT_EQ(text->pages.has_value(), laid_out) << test.name;
      // When laid out, the spans live in the pages, so the extraction is expected without them.
      // span_count still counts them.
      PdfSpanExtraction without_spans = *test.expected;
      without_spans.spans.clear();
      EXPECT_EQ(text->extraction, laid_out ? without_spans : *test.expected) << test.name;
      EXPECT_EQ(text->span_count, test.expected->spans.size()) << test.name;
      // Comparing the JSON shows that parsing the read text, laid out or not, gives the same
      // statement as the native parser gives on the expected spans.
      EXPECT_EQ(types_json::statement_result_json(
                    parse_statement_text(std::move(text).value(), "x.pdf", jobs::run_in_order)),
                types_json::statement_result_json(engine::parse_statement_native(test.expected->spans, "x.pdf")))
          << test.name;
    }
  }
}

// A service answer with no spans is returned as it is: extract_vector_pdf_spans goes no further
// than the reader and the service.
TEST(ExtractVectorPdfSpans, AServiceAnswerWithoutSpansIsReturnedAsItIs) {
  scenario = {kGarbled, kServiceNoSpans, kRecognisedSpans, kTesseractWords};
  calls.clear();
  const Result<PdfSpanExtraction> result = extract_vector_pdf_spans("/in/x.pdf", kFakeRoutes);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, extraction({}, "poppler_text", false));
  EXPECT_EQ(calls, (std::vector<std::string>{"content stream", "pdf service"}));
}

// The recogniser fails and Tesseract has no result, so the error that comes out is Tesseract's
// kNoPdftoppm, not the recogniser's message.
TEST(OcrPdfSpans, TheRecognisersOwnErrorNeverLeaves) {
  scenario = {kPlainText, kServiceSpans, kBridgeError, std::nullopt};
  calls.clear();
  const Result<PdfSpanExtraction> result = ocr_pdf_spans("/in/x.pdf", std::nullopt, kFakeRoutes);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), kNoPdftoppm);
}

// Each text becomes one span on page 1; only the text matters to the printable test.
std::vector<PageSpan> spans_of(const std::vector<std::string>& texts) {
  std::vector<PageSpan> spans;
  for (const std::string& text : texts) spans.push_back(PageSpan{1, 0, 0, 1, 1, text});
  return spans;
}

// `printable` ASCII letters and `other` accented letters spread over spans of 20 characters.
std::vector<PageSpan> mix(size_t printable, size_t other) {
  std::string all = std::string(printable, 'a');
  for (size_t i = 0; i < other; ++i) all += "\xC3\xA9";
  std::vector<std::string> texts;
  // characters is reset in the loop's increment, so each pass fills one span of up to 20
  // characters.
  for (size_t offset = 0, characters = 0; offset < all.size(); characters = 0) {
    std::string text;
    while (offset < all.size() && characters < 20) {
      // A lead byte below 0x80 is one ASCII character; anything else is taken as a two-byte
      // sequence, which fits only the letters mix appends.
      const size_t length = static_cast<unsigned char>(all[offset]) < 0x80 ? 1 : 2;
      text += all.substr(offset, length);
      offset += length;
      ++characters;
    }
    texts.push_back(text);
  }
  return spans_of(texts);
}

// How these cases work out. At 84 of 100 the test fails, so more than 84 percent is needed. At 849
// of 1000 it fails too, since the share is taken as a whole percent. first_80_plain has 160
// printable characters in its first 80 spans and passes whatever follows; first_80_accented fails
// despite its plain tail. The delete and no-break case has 4 bad characters out of 20, which is 80
// percent, and fails.
TEST(PrintableTest, MoreThan84PercentOfTheFirst80SpansCharactersMustBePrintable) {
  std::vector<PageSpan> first_80_plain = spans_of(std::vector<std::string>(80, "ab"));
  for (const PageSpan& span : spans_of(std::vector<std::string>(200, "\xC3\xA9\xC3\xA9"))) first_80_plain.push_back(span);
  std::vector<PageSpan> first_80_accented = spans_of(std::vector<std::string>(80, "\xC3\xA9"));
  for (const PageSpan& span : spans_of(std::vector<std::string>(200, "abcd"))) first_80_accented.push_back(span);
  struct Case {
    const char* name;
    std::vector<PageSpan> spans;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"84 percent", mix(84, 16), false},
      {"85 percent", mix(85, 15), true},
      {"84.9 percent rounds down", mix(849, 151), false},
      {"spans after the 80th are not counted", first_80_plain, true},
      {"nor when they are plain", first_80_accented, false},
      {"tab, line feed, form feed, carriage return and space are printable", spans_of({"\t\n\f\r ~!"}), true},
      {"delete and no-break space are not", spans_of({"\x7F\x7F\xC2\xA0\xC2\xA0" "abcdefghijklmnop"}), false},
      {"no characters at all", spans_of({"", ""}), false},
      {"no spans", {}, false},
  };
  for (const Case& test : cases) EXPECT_EQ(passes_printable_test(test.spans), test.passes) << test.name;
}

// The borderline layer fails the printable test, and the service's answer is taken without trying
// OCR.
TEST(ExtractSpansAuto, ATextLayerExactly84PercentPrintableGoesToThePdfService) {
  PdfSpanExtraction borderline = kPlainText;
  borderline.spans = mix(84, 16);
  scenario = {borderline, kServiceSpans, kRecognisedSpans, kTesseractWords};
  calls.clear();
  const Result<PdfSpanExtraction> result = extract_spans_auto("/in/x.pdf", false, std::nullopt, kFakeRoutes);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->engine, "poppler_text");
  EXPECT_EQ(calls, (std::vector<std::string>{"content stream", "pdf service"}));
}

using DefaultRoutesTest = testing::TempDirectoryTest;

// Span texts only, so cases from the real producers can be compared without their coordinates.
std::vector<std::string> texts_of(const PdfSpanExtraction& extraction) {
  std::vector<std::string> texts;
  for (const PageSpan& span : extraction.spans) texts.push_back(span.text);
  return texts;
}

// Here no routes are passed, so the program's real producers run on real files.
TEST_F(DefaultRoutesTest, EachKindOfFileTakesItsRoute) {
  const std::string typed = write("typed.pdf", testing::helvetica_pages({testing::kTwoTypedLines}));
  const std::string coded = write("coded.pdf", testing::helvetica_pages({"BT /F2 12 Tf 72 700 Td <01020304050607> Tj ET"}));
  // Letters above ASCII only: the text layer fails the printable test and the PDF service reads the page.
  const std::string garbled =
      write("garbled.pdf", testing::helvetica_pages({"BT /F1 16 Tf 72 700 Td (\\351\\352\\353\\354\\355\\356) Tj ET"}));
  // A scanned copy of the typed page, which has no text layer, so the default route ends in OCR.
  const std::string scanned = write("scanned.pdf", testing::scanned_copy(typed));
  // qpdf cannot split the page (an integer past 64 bits): the PDF service reads the document instead.
  const std::string unsplittable = write(
      "unsplittable.pdf", testing::helvetica_pages({"BT /F1 16 Tf 72 700 Td (Deposit) Tj ET BT /F1 16 Tf 72 660 Td "
                                                    "(Check) Tj 99999999999999999999999 0 Td (off the page) Tj ET"}));
  // The words the typed page and its OCR readings are expected to yield.
  const std::vector<std::string> words = {"Deposit", "1,234.56", "Check", "-300.00"};
  struct Case {
    std::string path;
    bool force_ocr;
    std::optional<std::string> tesseract_path;
    std::string engine;
    std::vector<std::string> texts;
  };
  // The scanned page with a configured Tesseract path goes to local Tesseract (tesseract_tsv)
  // instead of the recogniser. Forced OCR on the typed page uses the recogniser even though its
  // text layer passes.
  const std::vector<Case> cases = {
      {typed, false, std::nullopt, "pdf_vector", words},
      {coded, false, std::nullopt, "pdf_vector", {"Deposit"}},
      {garbled, false, std::nullopt, "poppler_text", {"\xC3\xA9\xC3\xAA\xC3\xAB\xC3\xAC\xC3\xAD\xC3\xAE"}},
      {unsplittable, false, std::nullopt, "poppler_text", {"Deposit", "Check"}},
      {scanned, false, std::nullopt, "tesseract_api", words},
      {scanned, false, " tesseract ", "tesseract_tsv", words},
      {typed, true, std::nullopt, "tesseract_api", words},
  };
  // Whether a result is OCR is judged from the engine name's "tesseract" prefix. OCR results must
  // report no text-layer spans; other results report every span.
  const auto expect_route = [](const Case& test, const Result<PdfSpanExtraction>& result, const char* how) {
    ASSERT_TRUE(result.ok()) << test.path << how << ": " << result.error();
    EXPECT_EQ(result->engine, test.engine) << test.path << how;
    EXPECT_EQ(texts_of(*result), test.texts) << test.path << how;
    EXPECT_EQ(result->page_count, 1u) << test.path << how;
    const bool ocr = test.engine.starts_with("tesseract");
    EXPECT_EQ(result->used_ocr, ocr) << test.path << how;
    EXPECT_EQ(result->vector_span_count, ocr ? 0 : result->spans.size()) << test.path << how;
  };
  // Read to be parsed, the text is the same, laid out page by page where the content-stream reader read it.
  const auto expect_text = [](const Case& test, Result<StatementText> text, const PdfSpanExtraction& spans,
                              const char* how) {
    ASSERT_TRUE(text.ok()) << test.path << how << ": " << text.error();
    // Only the content-stream reader's result (pdf_vector) comes laid out. Its spans are then
    // compared only through the parsed statement.
    EXPECT_EQ(text->pages.has_value(), test.engine == "pdf_vector") << test.path << how;
    EXPECT_EQ(text->extraction.engine, spans.engine) << test.path << how;
    EXPECT_EQ(text->extraction.page_count, spans.page_count) << test.path << how;
    EXPECT_EQ(text->extraction.used_ocr, spans.used_ocr) << test.path << how;
    EXPECT_EQ(text->extraction.vector_span_count, spans.vector_span_count) << test.path << how;
    EXPECT_EQ(text->span_count, spans.spans.size()) << test.path << how;
    if (!text->pages) {
      EXPECT_EQ(text->extraction.spans, spans.spans) << test.path << how;
    }
    EXPECT_EQ(types_json::statement_result_json(
                  parse_statement_text(std::move(text).value(), "x.pdf", jobs::run_in_order)),
              types_json::statement_result_json(engine::parse_statement_native(spans.spans, "x.pdf")))
        << test.path << how;
  };
  // Each case is read by path, then from memory after the file has been overwritten.
  for (const Case& test : cases) {
    const Result<PdfSpanExtraction> spans = extract_spans_auto(test.path, test.force_ocr, test.tesseract_path);
    expect_route(test, spans, " by path");
    if (spans) expect_text(test, read_statement_text(test.path, test.force_ocr, test.tesseract_path), *spans, " text");
    // Read once into memory, the PDF takes the same route over those bytes alone, whatever happens to the
    // file afterwards.
    Result<PdfInMemory> pdf = read_pdf_file(test.path, files::FinalLink::refuse);
    ASSERT_TRUE(pdf.ok()) << pdf.error();
    const std::string name = std::filesystem::path(test.path).filename().string();
    // Overwriting the file proves the in-memory route reads only the bytes already read.
    write(name, "replaced by something else\n");
    expect_route(test, extract_spans_auto(*pdf, test.force_ocr, test.tesseract_path), " in memory");
    if (spans) {
      expect_text(test, read_statement_text(*pdf, test.force_ocr, test.tesseract_path), *spans, " text in memory");
    }
    // The original bytes are put back, because later cases read the same path again, such as typed
    // and scanned, which each appear twice.
    write(name, pdf->bytes);
  }
}

// A page whose forms fan out only past the reader's depth limit is handed to no other route: neither to the PDF
// service (the reader's text garbled or missing) nor to OCR (forced, or for want of text), since both draw every
// form. Stand-ins answer for the producers, so that a route given the page would only be logged.
TEST_F(DefaultRoutesTest, FormsFanningOutPastTheDepthLimitAreHandedToNoRoute) {
  // The error is expected even though the content-stream fake would succeed. So the refusal comes
  // from a check made on the file itself, before or around the fakes.
  const std::string path = write("forms.pdf", testing::forms_fanning_out_below(16, 10, 10));
  const std::string error = "Failed to load PDF '" + path + "': page 1 draws forms more than 10000 times";
  for (const PdfSpanExtraction& reader : {kGarbled, kNoText}) {
    for (const bool force_ocr : {false, true}) {
      scenario = Scenario{reader, kServiceSpans, kRecognisedSpans, kTesseractWords};
      calls.clear();
      const Result<PdfSpanExtraction> result = extract_spans_auto(path, force_ocr, std::nullopt, kFakeRoutes);
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), error);
      // With forced OCR, no producer is called at all; otherwise only the content stream is logged
      // before the refusal.
      EXPECT_EQ(calls, force_ocr ? std::vector<std::string>{} : std::vector<std::string>{"content stream"});
    }
  }
  calls.clear();
  // A configured Tesseract is refused in the same way, before any producer runs.
  const Result<PdfSpanExtraction> recognised = ocr_pdf_spans(path, std::string("tesseract"), kFakeRoutes);
  ASSERT_FALSE(recognised.ok());
  EXPECT_EQ(recognised.error(), error);
  EXPECT_TRUE(calls.empty());
  // The program's own routes: the reader's error, before any other route is tried.
  const Result<StatementText> text = read_statement_text(path, false, std::nullopt);
  ASSERT_FALSE(text.ok());
  EXPECT_EQ(text.error(), error);
}

// Raised by the service wrapper below and watched through the stop scope; it is atomic because the
// stop flag is read through a stop_request::Scope.
std::atomic<bool> stop_raised{false};
int service_calls = 0;

// The program's PDF service, with Stop pressed as it starts.
char* service_after_stop(const char* pdf_name, const char* pdf_bytes, size_t length) {
  ++service_calls;
  stop_raised = true;
  return bridge_loader::extract_pdf_text_spans_from_memory_json(pdf_name, pdf_bytes, length);
}

// A long statement whose own text fails the printable test goes to the PDF service; a stop raised while the
// service reads ends the read as stopped between its pages, and no route follows.
TEST_F(DefaultRoutesTest, AStopWhileThePdfServiceReadsEndsTheReadAsStopped) {
  const Result<PdfInMemory> pdf =
      read_pdf_file(write("private-use-statement.pdf", testing::private_use_statement(40)), files::FinalLink::follow);
  ASSERT_TRUE(pdf.ok()) << pdf.error();
  // Reset before the scope. With the flag clear, the first read goes through all 40 pages by the
  // service.
  stop_raised = false;
  const stop_request::Scope scope(stop_raised);
  const Result<StatementText> whole = read_statement_text(*pdf, false, std::nullopt);
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole->extraction.engine, "poppler_text");
  EXPECT_EQ(whole->extraction.page_count, 40u);

  // The default routes, with only the in-memory service replaced.
  SpanRoutes stopping = default_span_routes();
  stopping.text_service_in_memory = service_after_stop;
  service_calls = 0;
  const Result<StatementText> stopped = read_statement_text(*pdf, false, std::nullopt, stopping);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error(), "Failed to load PDF '" + pdf->path + "': the read was stopped");
  // The service was called once, and nothing after the stop ran any other producer.
  EXPECT_EQ(service_calls, 1);
}

// A statement whose page 2 content stream is cut in half: no route can read more of it (the PDF service decodes
// the same bytes to the same end), so the statement comes with a warning naming the page, first among its
// warnings; a garbled text layer handed to the PDF service keeps the reader's finding.
TEST_F(DefaultRoutesTest, AStatementWithAPageCutShortWarnsOfIt) {
  const std::string sample = std::string(QUORVEL_SOURCE_DIR) + "/apps/web/public/samples/chase-business-3p.pdf";
  const std::string path = write("cut.pdf", testing::with_page_content_cut_in_half(sample, 2));
  const std::string warning = page_read_short_warning(2);
  // rfind with position 0 only matches at the start, so this checks the warning's opening words.
  EXPECT_EQ(warning.rfind("Page 2 could not be read completely; ", 0), 0u) << warning;
  for (const bool in_memory : {false, true}) {
    Result<PdfInMemory> pdf = read_pdf_file(path, files::FinalLink::refuse);
    ASSERT_TRUE(pdf.ok()) << pdf.error();
    // Both by path and from memory, the reader keeps what it read and records page 2 as read
    // short.
    Result<StatementText> text = in_memory ? read_statement_text(*pdf, false, std::nullopt)
                                           : read_statement_text(path, false, std::nullopt);
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text->extraction.engine, "pdf_vector");
    EXPECT_EQ(text->extraction.pages_read_short, std::vector<uint32_t>{2});
    const types::StatementResult statement =
        parse_statement_text(std::move(text).value(), "cut.pdf", jobs::run_in_order);
    ASSERT_FALSE(statement.warnings.empty());
    EXPECT_EQ(statement.warnings.front(), warning);
    // The warning appears exactly once and comes first among the statement's warnings.
    EXPECT_EQ(std::count(statement.warnings.begin(), statement.warnings.end(), warning), 1);
  }
  const Result<PdfSpanExtraction> spans = extract_spans_auto(path, false, std::nullopt);
  ASSERT_TRUE(spans.ok()) << spans.error();
  EXPECT_EQ(spans->pages_read_short, std::vector<uint32_t>{2});
  // The whole sample carries no such warning.
  Result<StatementText> whole = read_statement_text(sample, false, std::nullopt);
  ASSERT_TRUE(whole.ok()) << whole.error();
  const types::StatementResult statement = parse_statement_text(std::move(whole).value(), "whole.pdf", jobs::run_in_order);
  for (const std::string& each : statement.warnings) EXPECT_EQ(each.find("could not be read completely"), std::string::npos);

  // The service's JSON carries no pages_read_short, yet the result has {2}, so the route carries
  // the reader's finding over to the service's answer.
  PdfSpanExtraction garbled = kGarbled;
  garbled.pages_read_short = {2};
  scenario = Scenario{garbled, kServiceSpans, kRecognisedSpans, kTesseractWords};
  calls.clear();
  const Result<PdfSpanExtraction> serviced = extract_spans_auto(path, false, std::nullopt, kFakeRoutes);
  ASSERT_TRUE(serviced.ok()) << serviced.error();
  EXPECT_EQ(serviced->engine, "poppler_text");
  EXPECT_EQ(serviced->pages_read_short, std::vector<uint32_t>{2});
  EXPECT_EQ(calls, (std::vector<std::string>{"content stream", "pdf service"}));
  // A page cut short before any text leaves no text layer: OCR renders the same bytes, and keeps the finding.
  PdfSpanExtraction no_text = kNoText;
  no_text.pages_read_short = {1};
  scenario = Scenario{no_text, kServiceNoSpans, kRecognisedSpans, kTesseractWords};
  calls.clear();
  const Result<PdfSpanExtraction> recognised = extract_spans_auto(path, false, std::nullopt, kFakeRoutes);
  ASSERT_TRUE(recognised.ok()) << recognised.error();
  EXPECT_TRUE(recognised->used_ocr);
  EXPECT_EQ(recognised->pages_read_short, std::vector<uint32_t>{1});
  EXPECT_EQ(calls, (std::vector<std::string>{"content stream", "pdf service", "recogniser"}));
}

TEST_F(DefaultRoutesTest, OnlyRegularFilesAreReadAndNothingIsWaitedOn) {
  const std::string typed = write("typed.pdf", testing::helvetica_pages({testing::kTwoTypedLines}));
  const std::string fifo = (directory_ / "fifo.pdf").string();
  // Opening a FIFO for reading would block until a writer appeared, so it must be refused without
  // being opened for reading.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = (directory_ / "link.pdf").string();
  // A link to a regular file is read with follow and refused with refuse.
  std::filesystem::create_symlink(typed, link);
  const std::string device_link = (directory_ / "zero.pdf").string();
  // A link to /dev/zero leads to an endless device and is refused either way.
  std::filesystem::create_symlink("/dev/zero", device_link);
  using files::FinalLink;
  struct Case {
    std::string path;
    FinalLink link;
    std::string error;  // empty: read
  };
  const std::vector<Case> cases = {
      {typed, FinalLink::refuse, ""},
      {link, FinalLink::follow, ""},
      {link, FinalLink::refuse, "not a regular file"},
      {fifo, FinalLink::follow, "not a regular file"},
      {device_link, FinalLink::follow, "not a regular file"},
      {device_link, FinalLink::refuse, "not a regular file"},
      {directory_.string(), FinalLink::follow, "not a regular file"},
      {(directory_ / "missing.pdf").string(), FinalLink::follow, "No such file or directory"},
      // The system would read the file named by the part before the NUL.
      {typed + std::string("\0.txt", 5), FinalLink::follow, "the path holds a NUL character (U+0000)"},
  };
  for (const Case& test : cases) {
    const Result<PdfInMemory> pdf = read_pdf_file(test.path, test.link);
    if (test.error.empty()) {
      ASSERT_TRUE(pdf.ok()) << test.path << ": " << pdf.error();
      EXPECT_EQ(pdf->path, test.path);
      EXPECT_EQ(pdf->bytes.substr(0, 5), "%PDF-");
    } else {
      ASSERT_FALSE(pdf.ok()) << test.path;
      EXPECT_EQ(pdf.error(), "Failed to load PDF '" + test.path + "': " + test.error);
    }
  }
  // A file of the kernel's that calls itself regular but has no end is read only as far as its size says.
  const Result<PdfInMemory> endless = read_pdf_file("/proc/self/pagemap", FinalLink::follow);
  ASSERT_TRUE(endless.ok()) << endless.error();
  EXPECT_EQ(endless->bytes, "");

  // The routes by path look first too, so no reader that opens the path by name waits on it or reads it without
  // end (and nothing is handed to Poppler or pdftoppm).
  for (const std::string& path : {fifo, device_link, std::string("/dev/zero"), directory_.string()}) {
    const std::string refusal = "Failed to load PDF '" + path + "': not a regular file";
    for (const Result<PdfSpanExtraction>& result :
         {extract_spans_auto(path, false, std::nullopt), extract_spans_auto(path, true, std::nullopt),
          extract_vector_pdf_spans(path), ocr_pdf_spans(path, std::nullopt), ocr_pdf_spans(path, "/bin/false")}) {
      ASSERT_FALSE(result.ok()) << path;
      EXPECT_EQ(result.error(), refusal);
    }
  }
}

TEST_F(DefaultRoutesTest, AFileThatIsNotAPdfFailsWithTheReadersErrorAndNoOcr) {
  // Plain text in a file named .pdf: the reader fails, and OCR with the configured program is
  // never reached.
  const std::string path = write("notes.pdf", "plain words, no PDF\n");
  const Result<PdfInMemory> in_memory = read_pdf_file(path, files::FinalLink::refuse);
  ASSERT_TRUE(in_memory.ok()) << in_memory.error();
  for (const Result<PdfSpanExtraction>& result : {extract_spans_auto(path, false, "/nonexistent/tesseract"),
                                                  extract_spans_auto(*in_memory, false, "/nonexistent/tesseract")}) {
    ASSERT_FALSE(result.ok());
    // Had OCR run, the configured program's absence would be the message.
    EXPECT_TRUE(result.error().starts_with("Failed to load PDF '" + path + "': ")) << result.error();
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
