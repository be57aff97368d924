// Tests of one page's interpretation under a stop request: long content ends early, on any thread that reads it.
#include "pdf/page_span_collector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "pdf/page_workers.h"
#include "pdf/plain_content.h"
#include "support/stop_request.h"

namespace quorvel::pdf_ocr {
namespace {

std::string repeated(const std::string& part, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += part;
  return out;
}

struct LongContent {
  const char* name;
  std::string content;
  std::string text;  // the page's text when nothing stops it
};

// Pages whose one loop runs long: many operations, one TJ of many items, one string of many codes.
std::vector<LongContent> long_contents() {
  return {
      {"many operations", "BT /F1 10 Tf 72 700 Td " + repeated("(ab) Tj ", 20000) + "ET", repeated("ab", 20000)},
      {"one TJ of many items", "BT /F1 10 Tf 72 700 Td [" + repeated("(ab) 10 ", 20000) + "] TJ ET",
       repeated("ab", 20000)},
      {"one string of many codes", "BT /F1 10 Tf 72 700 Td (" + std::string(200000, 'a') + ") Tj ET",
       std::string(200000, 'a')},
  };
}

FontTable plain_font() {
  FontSource source;
  source.base_font = "Helvetica";
  return {{"F1", std::make_shared<const TextFont>(make_text_font(source))}};
}

// Under a raised stop request each long page ends early as stopped; without one it is read whole.
TEST(PageSpanCollector, AStopRequestEndsALongPageEarly) {
  for (const LongContent& page : long_contents()) {
    for (const bool raised : {false, true}) {
      const std::atomic<bool> flag{raised};
      const stop_request::Scope scope(flag);
      ReadingBudget budget;
      PageText text;
      PageSpanCollector collector(1, PageFrame{}, page.content.size(), budget, plain_font(), text);
      ASSERT_TRUE(split_plain_content(page.content, collector)) << page.name;
      EXPECT_TRUE(collector.finish()) << page.name;
      EXPECT_EQ(collector.stopped(), raised) << page.name;
      if (raised) continue;
      ASSERT_EQ(text.spans.size(), 1u) << page.name;
      EXPECT_EQ(text.text_of(text.spans[0]), page.text) << page.name;
    }
  }
}

// The page workers answer the stop request of the thread that made them.
TEST(PageWorkers, APageReadOnAWorkerEndsAsStopped) {
  const std::atomic<bool> raised{true};
  const stop_request::Scope scope(raised);
  const std::vector<LongContent> pages = long_contents();
  std::vector<PageOutcome> outcomes(pages.size());
  ReadingBudget budget;
  Keeping keeping(Keep::spans);
  {
    PageWorkers workers(2, outcomes, budget, keeping);
    for (uint32_t index = 0; index < pages.size(); ++index) {
      workers.submit(PageJob{index, PageFrame{}, {StoredContent{false, pages[index].content}}, plain_font()});
    }
    workers.join();
  }
  for (size_t index = 0; index < pages.size(); ++index) {
    EXPECT_EQ(outcomes[index].state, PageOutcome::State::failed) << pages[index].name;
    EXPECT_EQ(outcomes[index].failure, PageFailure::stopped) << pages[index].name;
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
