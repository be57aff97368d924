// Pages decoded and interpreted on a few threads while one thread reads the document.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdf/content_operations.h"
#include "pdf/page_outcome.h"
#include "pdf/page_text.h"
#include "pdf/reading_budget.h"
#include "pdf/text_font.h"
#include "support/thread_jobs.h"

namespace quorvel::pdf_ocr {

// Below this a document is read faster than threads start.
constexpr uint32_t kPagesPerWorker = 8;

struct PageJob {
  uint32_t index = 0;
  PageFrame frame;
  std::vector<StoredContent> streams;
  FontTable fonts;
};

// What a thread reading pages keeps from page to page.
struct PageScratch {
  std::string content;
  PageText text;
};

class PageQueue;

// Each outcome is written by exactly one thread; the caller reads them after join(). The destructor joins, so
// that no thread outlives an error thrown on the reading thread. The workers answer the stop request
// (stop_request.h) of the thread that made them.
class PageWorkers {
 public:
  // Without a thread (none could start, or none is to spare) the calling thread does the work itself.
  PageWorkers(unsigned count, std::vector<PageOutcome>& outcomes, ReadingBudget& budget, Keeping& keeping);
  ~PageWorkers();
  PageWorkers(const PageWorkers&) = delete;
  PageWorkers& operator=(const PageWorkers&) = delete;

  void submit(PageJob job);
  void join();

 private:
  void work();

  std::vector<PageOutcome>& outcomes_;
  ReadingBudget& budget_;
  Keeping& keeping_;
  const std::atomic<bool>* stop_flag_;
  std::unique_ptr<PageQueue> queue_;
  PageScratch scratch_;
  threads::Helpers helpers_;  // last: the workers start once everything they use is there
};

// How many workers read a document of `page_count` pages.
[[nodiscard]] unsigned worker_count(uint32_t page_count);

}  // namespace quorvel::pdf_ocr
