// Page workers: stored content decoded and split away from the document, pages queued in order.
#include "pdf/page_workers.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <utility>

#include "pdf/page_span_collector.h"
#include "pdf/plain_content.h"
#include "pdf/qpdf_document.h"
#include "pdf/stored_content.h"
#include "support/stop_request.h"

namespace quorvel::pdf_ocr {
namespace {

// Stored content a worker decodes beyond this goes back to the document's route, which holds one page at a
// time: several workers each inflating a page up to the full page bound could hold hundreds of megabytes at once.
constexpr size_t kMaxWorkerContentBytes = size_t{8} << 20;
// Interpreting a page costs several times what reading it from the document costs: a few workers keep up
// with the one thread that reads the document.
constexpr unsigned kMaxWorkers = 6;

// Decodes and interprets one page away from the document; a page the plain forms cannot cover is handed back.
PageOutcome stored_page_outcome(const PageJob& job, PageScratch& scratch, ReadingBudget& budget, Keeping& keeping) {
  std::string& content = scratch.content;
  try {
    PageOutcome outcome;
    outcome.frame = job.frame;
    if (budget.exhausted()) return failed_page(PageFailure::over_budget);
    content.clear();
    if (!join_stored_content(job.streams, std::min(kMaxPageContentBytes, kMaxWorkerContentBytes), content, budget)) {
      if (budget.exhausted()) return failed_page(PageFailure::over_budget);
      return outcome;
    }
    outcome.state = PageOutcome::State::spans;
    if (content.empty()) return outcome;
    PageSpanCollector collector(job.index + 1, job.frame, content.size(), budget, job.fonts, scratch.text);
    const bool plain = split_plain_content(content, collector);
    if (!collector.finish()) return failed_page(PageFailure::over_budget);
    if (collector.stopped()) return failed_page(PageFailure::stopped);
    if (!plain) {
      outcome.state = PageOutcome::State::document_route;
      return outcome;
    }
    keep_page(keeping, job.index + 1, scratch.text, outcome);
    return outcome;
  } catch (const std::bad_alloc&) {
    return failed_page(budget.exhausted() ? PageFailure::over_budget : PageFailure::out_of_memory);
  }
}

}  // namespace

// Pages handed from the reading thread to the workers, in page order. The reading thread waits while a worker
// that has started has this many pages before it: each waiting page holds its stored content, and the document
// holds the objects read for it, so a reading thread far ahead of the workers only adds to what the process holds.
constexpr size_t kMaxQueuedPages = 32;

class PageQueue {
 public:
  void push(PageJob job) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Only a worker that is running takes pages off; until one is, nothing is waited for.
      room_.wait(lock, [&] { return jobs_.size() < kMaxQueuedPages || takers_ == 0; });
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  // Held by a worker for as long as it takes pages off, which it does until the queue is closed and empty.
  class Taking {
   public:
    explicit Taking(PageQueue& queue) : queue_(queue) {
      const std::lock_guard<std::mutex> lock(queue_.mutex_);
      ++queue_.takers_;
    }
    ~Taking() {
      {
        const std::lock_guard<std::mutex> lock(queue_.mutex_);
        --queue_.takers_;
      }
      queue_.room_.notify_all();
    }
    Taking(const Taking&) = delete;
    Taking& operator=(const Taking&) = delete;

   private:
    PageQueue& queue_;
  };

  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Nullopt once the queue is closed and empty.
  std::optional<PageJob> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty()) return std::nullopt;
    PageJob job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    room_.notify_one();
    return job;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::deque<PageJob> jobs_;
  unsigned takers_ = 0;
  bool closed_ = false;
};

PageWorkers::PageWorkers(unsigned count, std::vector<PageOutcome>& outcomes, ReadingBudget& budget,
                         Keeping& keeping)
    : outcomes_(outcomes),
      budget_(budget),
      keeping_(keeping),
      stop_flag_(stop_request::current_flag()),
      queue_(std::make_unique<PageQueue>()),
      helpers_(count, [this] { work(); }) {}

PageWorkers::~PageWorkers() { join(); }

void PageWorkers::submit(PageJob job) {
  if (helpers_.count() == 0) {
    outcomes_[job.index] = stored_page_outcome(job, scratch_, budget_, keeping_);
    return;
  }
  queue_->push(std::move(job));
}

void PageWorkers::join() {
  queue_->close();
  helpers_.join();
}

// Nothing leaves a worker: every failure, running out of memory included, is its page's outcome.
void PageWorkers::work() {
  const stop_request::Scope stop_scope(stop_flag_);
  const PageQueue::Taking taking(*queue_);
  PageScratch scratch;
  while (std::optional<PageJob> job = queue_->pop()) {
    outcomes_[job->index] = stored_page_outcome(*job, scratch, budget_, keeping_);
  }
}

unsigned worker_count(uint32_t page_count) {
  return std::min(threads::spare_cores(kMaxWorkers), page_count / kPagesPerWorker);
}

}  // namespace quorvel::pdf_ocr
