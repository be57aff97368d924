// The bridge functions on real PDF files: text runs, recognition of a scanned page, error answers, bounded pages.
#include "bridge/bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bridge/client/bridge_client.h"
#include "bridge/poppler_pdf.h"
#include "bridge_fixture.h"
#include "troublesome_pdf_fixture.h"
#include "support/json.h"

namespace quorvel::bridge {
namespace {

using pdf_ocr::BridgeAnswer;
using testing::helvetica_pages;
using types::PageSpan;

using BridgeTest = testing::TempDirectoryTest;

// Calls a bridge function and reads its answer back, releasing the text.
BridgeAnswer answer_of(char* (*function)(const char*), const char* path) {
  const std::unique_ptr<char, void (*)(char*)> text(function(path), qv_linux_free_json);
  EXPECT_NE(text, nullptr);
  if (!text) return {};
  const Result<BridgeAnswer> answer = pdf_ocr::read_bridge_answer(text.get());
  EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
  return answer.ok() ? *answer : BridgeAnswer{};
}

TEST_F(BridgeTest, TextRunsSplitAtWhiteSpaceAndSitAtTheRunsMiddle) {
  const std::string path = write("statement.pdf", helvetica_pages({
      "BT /F1 12 Tf 72 700 Td (Deposit  1,234.56) Tj 0 -14 Td (01/15) Tj ET",
      "",
      "BT /F1 4 Tf 72 700 Td (Check) Tj ET",
  }));
  const BridgeAnswer answer = answer_of(qv_linux_extract_pdf_text_spans_json, path.c_str());
  // Helvetica: ascent 718, descent 207 per 1000; advances D 722, e p o 556, s 500, i 222, t 278, space 278,
  // digits 556, comma and period 278, slash 278, C 722, h 556, c k 500.
  const std::vector<PageSpan> expected = {
      {1, 72, 88.93, 40.68, 11.1, "Deposit"},
      {1, 119.35, 88.93, 46.7, 11.1, "1,234.56"},
      {1, 72, 102.93, 30.02, 11.1, "01/15"},
      {3, 72, 90.98, 11.34, 8, "Check"},  // 3.7 points tall: the floor is 8
  };
  EXPECT_EQ(answer.spans, expected);
  EXPECT_EQ(answer.page_count, 3u);
  EXPECT_EQ(answer.engine, "poppler_text");
  EXPECT_EQ(answer.error, std::nullopt);
}

TEST_F(BridgeTest, AScannedPageHasNoTextRunsAndItsWordsAreRecognised) {
  const std::string text_path = write("typed.pdf", helvetica_pages({testing::kTwoTypedLines}));
  const std::string scan_path = write("scan.pdf", testing::scanned_copy(text_path));

  const BridgeAnswer runs = answer_of(qv_linux_extract_pdf_text_spans_json, scan_path.c_str());
  EXPECT_EQ(runs, (BridgeAnswer{{}, 1, "poppler_text", std::nullopt}));

  const BridgeAnswer recognised = answer_of(qv_linux_ocr_pdf_spans_json, scan_path.c_str());
  EXPECT_EQ(recognised.engine, "tesseract_api");
  EXPECT_EQ(recognised.page_count, 1u);
  std::vector<std::string> texts;
  for (const PageSpan& span : recognised.spans) texts.push_back(span.text);
  ASSERT_EQ(texts, (std::vector<std::string>{"Deposit", "1,234.56", "Check", "-300.00"}));
  // Top-left corners of the ink: the capitals' tops lie 11.5 points above the baseline (92 and 132 from the top).
  const double lefts[] = {72, 272, 72, 272};
  const double tops[] = {80.5, 80.5, 120.5, 120.5};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(recognised.spans[i].page, 1u);
    EXPECT_NEAR(recognised.spans[i].x, lefts[i], 3) << texts[i];
    EXPECT_NEAR(recognised.spans[i].y, tops[i], 3) << texts[i];
    EXPECT_GE(recognised.spans[i].height, 6) << texts[i];
    EXPECT_EQ(recognised.spans[i].x, std::round(recognised.spans[i].x * 100) / 100) << texts[i];
  }
}

TEST_F(BridgeTest, PagesRenderAt300DotsPerInchOnWhitePaper) {
  const std::string path = write("typed.pdf", helvetica_pages({testing::kTwoTypedLines}, "[0 0 612 792]"));
  const Result<poppler_pdf::DocumentHandle> document = poppler_pdf::open_document(path);
  ASSERT_TRUE(document.ok()) << document.error();
  const Result<poppler_pdf::GrayImage> image = poppler_pdf::render_page_gray(**document, 0, 300);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->width, 2550u);
  EXPECT_EQ(image->height, 3300u);
  ASSERT_EQ(image->pixels.size(), 2550u * 3300u);
  EXPECT_EQ(image->pixels.front(), 255);
  // The D of "Deposit": its stem lies just right of 72 points (300 pixels) and reaches from the baseline (92 points
  // from the top) up by the cap height.
  EXPECT_LT(image->pixels[static_cast<size_t>(370) * 2550 + 308], 64);
  EXPECT_FALSE(poppler_pdf::render_page_gray(**document, 1, 300).ok());
}

TEST_F(BridgeTest, APageTurnedAQuarterIsMeasuredAndRenderedWithItsSidesExchanged) {
  const std::string path =
      write("turned.pdf", helvetica_pages({testing::kTwoTypedLines}, "[0 0 612 792] /Rotate 90"));
  const Result<poppler_pdf::DocumentHandle> document = poppler_pdf::open_document(path);
  ASSERT_TRUE(document.ok()) << document.error();
  const Result<std::optional<poppler_pdf::PageSize>> size = poppler_pdf::page_size(**document, 0);
  ASSERT_TRUE(size.ok() && size->has_value());
  EXPECT_EQ((*size)->width, 792);
  EXPECT_EQ((*size)->height, 612);
  const Result<poppler_pdf::GrayImage> image = poppler_pdf::render_page_gray(**document, 0, 300);
  ASSERT_TRUE(image.ok()) << image.error();
  EXPECT_EQ(image->width, 3300u);
  EXPECT_EQ(image->height, 2550u);
  const Result<std::optional<poppler_pdf::PageSize>> missing = poppler_pdf::page_size(**document, 1);
  ASSERT_TRUE(missing.ok());
  EXPECT_FALSE(missing->has_value());
}

TEST_F(BridgeTest, FailuresAreErrorAnswers) {
  const std::string not_pdf = write("notes.pdf", "these are not the statements you are looking for\n");
  const std::string missing = (directory_ / "missing.pdf").string();
  struct Case {
    char* (*function)(const char*);
    const char* path;
    std::string error;
  };
  const std::vector<Case> cases = {
      {qv_linux_extract_pdf_text_spans_json, nullptr, "Null pdf_path"},
      {qv_linux_ocr_pdf_spans_json, nullptr, "Null pdf_path"},
      {qv_linux_extract_pdf_text_spans_json, not_pdf.c_str(),
       "Poppler failed to open PDF at " + not_pdf + ": the file cannot be read as a PDF"},
      {qv_linux_ocr_pdf_spans_json, missing.c_str(),
       "Poppler failed to open PDF at " + missing + ": the file cannot be read as a PDF"},
  };
  for (const Case& test : cases) {
    const std::unique_ptr<char, void (*)(char*)> text(test.function(test.path), qv_linux_free_json);
    ASSERT_NE(text, nullptr);
    // The error form holds the one key.
    std::string expected = "{\"error\":";
    json::append_quoted(expected, test.error);
    EXPECT_EQ(std::string(text.get()), expected + "}");
  }
  qv_linux_free_json(nullptr);
}

TEST_F(BridgeTest, CallsOnSeveralThreadsAtOnceGiveTheSameAnswers) {
  const std::string typed = write("typed.pdf", helvetica_pages({testing::kTwoTypedLines}));
  const std::string scanned = write("scanned.pdf", testing::scanned_copy(typed));
  const BridgeAnswer runs = answer_of(qv_linux_extract_pdf_text_spans_json, typed.c_str());
  const BridgeAnswer recognised = answer_of(qv_linux_ocr_pdf_spans_json, scanned.c_str());
  ASSERT_EQ(runs.spans.size(), 4u);
  ASSERT_EQ(recognised.spans.size(), 4u);
  std::vector<BridgeAnswer> answers(6);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < answers.size(); ++i) {
    threads.emplace_back([&, i] {
      answers[i] = i < 4 ? answer_of(qv_linux_extract_pdf_text_spans_json, typed.c_str())
                         : answer_of(qv_linux_ocr_pdf_spans_json, scanned.c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i], i < 4 ? runs : recognised) << i;
}

std::atomic<int> pages_allowed{0};
int stop_when_pages_are_used() { return pages_allowed.fetch_sub(1) <= 0 ? 1 : 0; }
int never_stop() { return 0; }

// A statement whose own text goes to the PDF service (its font gives every code U+E000): the service's text runs
// ask before each page whether to stop, so a stop raised while page 2 is read ends the reading before page 3.
TEST_F(BridgeTest, TextRunsStopBetweenPagesWhenAsked) {
  const std::string bytes = testing::private_use_statement(6);
  const auto read = [&](int (*stop)()) {
    const std::unique_ptr<char, void (*)(char*)> text(
        qv_linux_extract_pdf_text_spans_from_memory_until_stopped_json("statement.pdf", bytes.data(), bytes.size(),
                                                                       stop),
        qv_linux_free_json);
    EXPECT_NE(text, nullptr);
    const Result<BridgeAnswer> answer = pdf_ocr::read_bridge_answer(text ? text.get() : "");
    EXPECT_TRUE(answer.ok()) << (answer.ok() ? "" : answer.error());
    return answer.ok() ? *answer : BridgeAnswer{};
  };
  pages_allowed = 2;
  const BridgeAnswer stopped = read(stop_when_pages_are_used);
  EXPECT_EQ(stopped.error, "Text reading stopped before page 3: the read was stopped");
  EXPECT_TRUE(stopped.spans.empty());

  for (int (*stop)() : {never_stop, static_cast<int (*)()>(nullptr)}) {
    const BridgeAnswer whole = read(stop);
    EXPECT_EQ(whole.error, std::nullopt);
    EXPECT_EQ(whole.page_count, 6u);
    ASSERT_FALSE(whole.spans.empty());
    EXPECT_EQ(whole.spans.back().page, 6u);
  }
}

TEST(AnswerJson, TheSuccessFormIsCompactWithItsThreeKeys) {
  const BridgePayload payload{{{2, 72, 88.93, 40.68, 11.1, "D\xC3\xA9p\xC3\xB4t \"1\""}}, 3, "poppler_text"};
  EXPECT_EQ(answer_json(payload),
            R"({"spans":[{"page":2,"x":72.0,"y":88.93,"width":40.68,"height":11.1,"text":"Dépôt \"1\""}],)"
            R"("pageCount":3,"engine":"poppler_text"})");
  EXPECT_EQ(answer_json(make_error("")), R"({"error":"Unknown PDF/OCR bridge error"})");
}

TEST_F(BridgeTest, AHugePageIsRecognisedWithinTheBitmapBound) {
  // At 300 dots per inch this page would need a bitmap of 3.6 billion pixels.
  const std::string path =
      write("huge.pdf", helvetica_pages({"BT /F1 600 Tf 1000 7000 Td (WIDE) Tj ET"}, "[0 0 14400 14400]"));
  const BridgeAnswer answer = answer_of(qv_linux_ocr_pdf_spans_json, path.c_str());
  EXPECT_EQ(answer.error, std::nullopt);
  EXPECT_EQ(answer.page_count, 1u);
  EXPECT_EQ(answer.engine, "tesseract_api");
}

}  // namespace
}  // namespace quorvel::bridge

// fontconfig, which the PDF service asks for fonts, keeps a cache it never frees; that is not ours to report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
