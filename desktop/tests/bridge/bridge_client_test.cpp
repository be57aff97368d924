// The bridge client: path checks, one release of every answer, the payload reader and every error text.
#include "bridge/client/bridge_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdf_fixture.h"

namespace quorvel::pdf_ocr {
namespace {

using types::PageSpan;

// The stand-in bridge answers `answer` (null when absent) and keeps count of what happens to its texts.
struct FakeBridge {
  // Each bridge call answers with a fresh malloc copy of this text, including its NUL.
  std::optional<std::string> answer;
  // Every path the bridge was called with, in call order.
  std::vector<std::string> paths;
  int releases = 0;
  // Comparing this pointer with `released` shows the client freed exactly the buffer it was given.
  char* handed_out = nullptr;
  char* released = nullptr;
};
// fake_bridge and fake_release are free functions with no context argument, so they share this
// global; call_with resets it before each call.
FakeBridge fake;

char* fake_bridge(const char* pdf_path) {
  fake.paths.emplace_back(pdf_path);
  if (!fake.answer) return nullptr;
  // malloc is used to match the std::free in fake_release.
  fake.handed_out = static_cast<char*>(std::malloc(fake.answer->size() + 1));
  std::memcpy(fake.handed_out, fake.answer->c_str(), fake.answer->size() + 1);
  return fake.handed_out;
}

void fake_release(char* text) {
  ++fake.releases;
  fake.released = text;
  std::free(text);
}

Result<PdfSpanExtraction> call_with(std::optional<std::string> answer, bool used_ocr,
                                    const std::string& path = "/statements/jan.pdf") {
  fake = FakeBridge{};
  fake.answer = std::move(answer);
  // The same `used_ocr` flag given here is expected back in the extraction.
  return call_bridge(fake_bridge, fake_release, path, used_ocr);
}

// Two spans on pages 1 and 2, and the page count and engine as a text-layer read reports them.
const std::string kTwoSpans =
    R"({"spans":[{"page":1,"x":72,"y":88.93,"width":40.68,"height":11.1,"text":"Deposit"},)"
    R"({"page":2,"x":10.5,"y":20,"width":1,"height":6,"text":"1,234.56"}],"pageCount":2,"engine":"poppler_text"})";

TEST(CallBridge, AnswersBecomeExtractionsAndEveryTextIsReleasedOnce) {
  const std::vector<PageSpan> spans = {{1, 72, 88.93, 40.68, 11.1, "Deposit"}, {2, 10.5, 20, 1, 6, "1,234.56"}};
  struct Case {
    const char* name;
    std::string answer;
    bool used_ocr;
    PdfSpanExtraction expected;
  };
  // The last expected field equals the span count when `used_ocr` is false and is 0 when it is
  // true, as the first two cases show for the same answer. A null error counts as absent, missing
  // keys take empty or zero values, unknown keys are skipped with any nested value, and an array
  // is read by position.
  const std::vector<Case> cases = {
      {"text layer", kTwoSpans, false, {spans, 2, "poppler_text", false, 2}},
      {"recognition", kTwoSpans, true, {spans, 2, "poppler_text", true, 0}},
      {"null error with every other key", R"({"error":null,"engine":"tesseract_api","pageCount":3,"spans":[]})",
       true, {{}, 3, "tesseract_api", true, 0}},
      {"every key missing", "  {}\n", false, {{}, 0, "", false, 0}},
      {"unknown keys skipped", R"({"version":[1,{"a":null}],"engine":"x","extra":"y"})", false, {{}, 0, "x", false, 0}},
      {"array form", R"([[], 4, "poppler_text", null])", false, {{}, 4, "poppler_text", false, 0}},
  };
  for (const Case& test : cases) {
    const Result<PdfSpanExtraction> result = call_with(test.answer, test.used_ocr);
    ASSERT_TRUE(result.ok()) << test.name << ": " << result.error();
    EXPECT_EQ(*result, test.expected) << test.name;
    // Every parsed answer is released exactly once, and the pointer freed is the one handed out.
    EXPECT_EQ(fake.releases, 1) << test.name;
    EXPECT_EQ(fake.released, fake.handed_out) << test.name;
    EXPECT_EQ(fake.paths, std::vector<std::string>{"/statements/jan.pdf"}) << test.name;
  }
}

TEST(CallBridge, FailuresCarryTheirExactTexts) {
  const std::string long_garbage(500, 'x');
  // 199 ASCII bytes, then a euro sign (3 bytes) straddling byte 200.
  const std::string straddling = std::string(199, 'y') + "\xE2\x82\xAC" + std::string(100, 'z');
  struct Case {
    const char* name;
    std::optional<std::string> answer;
    std::string error;
  };
  // Parse errors give the reader's message with its line and column, then the raw answer in
  // brackets. Whenever an error key is present, that text alone is returned, even when spans came
  // with it.
  const std::vector<Case> cases = {
      {"error only", R"({"error":"Poppler failed to open PDF at /x.pdf: the file cannot be read as a PDF"})",
       "Poppler failed to open PDF at /x.pdf: the file cannot be read as a PDF"},
      {"error with spans loses the spans", R"({"spans":[{"page":1,"x":1,"y":1,"width":1,"height":1,"text":"a"}],)"
                                          R"("pageCount":1,"engine":"poppler_text","error":"late failure"})",
       "late failure"},
      {"null answer", std::nullopt, "Poppler/Tesseract bridge returned null pointer"},
      {"span without text", R"({"spans":[{"page":1,"x":1,"y":1,"width":1,"height":1}]})",
       R"(Invalid JSON from Poppler/Tesseract bridge: missing field `text` at line 1 column 53 (raw={"spans":[{"page":1,"x":1,"y":1,"width":1,"height":1}]}))"},
      {"negative page", R"({"spans":[{"page":-1,"x":1,"y":1,"width":1,"height":1,"text":"a"}]})",
       R"(Invalid JSON from Poppler/Tesseract bridge: invalid value: integer `-1`, expected u32 at line 1 column 20 )"
       R"((raw={"spans":[{"page":-1,"x":1,"y":1,"width":1,"height":1,"text":"a"}]}))"},
      {"duplicate key", R"({"engine":"a","engine":"b"})",
       R"(Invalid JSON from Poppler/Tesseract bridge: duplicate field `engine` at line 1 column 22 (raw={"engine":"a","engine":"b"}))"},
      {"wrong type", R"({"pageCount":"2"})",
       R"(Invalid JSON from Poppler/Tesseract bridge: invalid type: string "2", expected u32 at line 1 column 16 (raw={"pageCount":"2"}))"},
      {"trailing text", R"({} {})",
       R"(Invalid JSON from Poppler/Tesseract bridge: trailing characters at line 1 column 4 (raw={} {}))"},
      {"500 bytes quoted by their first 200", long_garbage,
       "Invalid JSON from Poppler/Tesseract bridge: expected value at line 1 column 1 (raw=" + std::string(200, 'x') + ")"},
      {"a character across byte 200 is left out", straddling,
       "Invalid JSON from Poppler/Tesseract bridge: expected value at line 1 column 1 (raw=" + std::string(199, 'y') + ")"},
  };
  for (const Case& test : cases) {
    const Result<PdfSpanExtraction> result = call_with(test.answer, false);
    ASSERT_FALSE(result.ok()) << test.name;
    EXPECT_EQ(result.error(), test.error) << test.name;
    // A null answer has nothing to free; every non-null answer, including an invalid one, is still
    // released once.
    EXPECT_EQ(fake.releases, test.answer ? 1 : 0) << test.name;
  }
}

TEST(CallBridge, InvalidBytesInTheAnswerAreReplacedBeforeReading) {
  // The lone 0xFF byte becomes the replacement character's three bytes before parsing, so the
  // answer is read and not rejected.
  const Result<PdfSpanExtraction> result = call_with("{\"engine\":\"a\xFF" "b\"}", false);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->engine, "a\xEF\xBF\xBD" "b");
}

TEST(CallBridge, PathsThatCannotBeHandedOverFailBeforeTheBridgeIsCalled) {
  struct Case {
    std::string path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"/statements/\xFF" "jan.pdf", "PDF path contains non-UTF-8 characters"},
      {"/statements/\xE2\x82.pdf", "PDF path contains non-UTF-8 characters"},
      {std::string("/statements/a\0b.pdf", 19), "PDF path contains interior NUL byte"},
  };
  for (const Case& test : cases) {
    const Result<PdfSpanExtraction> result = call_with(kTwoSpans, false, test.path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), test.error);
    // A rejected path never reaches the bridge, so nothing is recorded and nothing is released.
    EXPECT_TRUE(fake.paths.empty());
    EXPECT_EQ(fake.releases, 0);
  }
  // A replacement character written out in the path is valid text and goes through.
  EXPECT_TRUE(call_with(kTwoSpans, false, "/statements/\xEF\xBF\xBD.pdf").ok());
}

}  // namespace
}  // namespace quorvel::pdf_ocr
