// The engine's jobs on worker threads: every job once, failures passed on, and the same statement as one thread.
#include "support/thread_jobs.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "one_core_fixture.h"

#include "routes/pdf_ocr.h"
#include "pipeline/engine.h"
#include "statement/types_json.h"

namespace quorvel::threads {
namespace {

TEST(ThreadJobs, EveryJobRunsExactlyOnce) {
  for (const size_t count : {0u, 1u, 7u, 8u, 9u, 40u, 1000u}) {
    for (const unsigned helpers : {0u, 1u, 5u}) {
      const auto runs = std::make_unique<std::atomic<int>[]>(count + 1);
      run_on_threads(count, [&](size_t index) { runs[index]++; }, helpers);
      for (size_t index = 0; index < count; ++index) {
        EXPECT_EQ(runs[index].load(), 1) << "job " << index << " of " << count << ", " << helpers << " helpers";
      }
      EXPECT_EQ(runs[count].load(), 0);
    }
  }
}

TEST(ThreadJobs, AFailingJobIsThrownAfterEveryThreadStopped) {
  for (const size_t failing : {0u, 13u, 99u}) {
    std::atomic<int> running{0};
    std::atomic<int> most_after_failure{0};
    bool caught = false;
    try {
      run_on_threads(
          100,
          [&](size_t index) {
            ++running;
            if (index == failing) {
              --running;
              throw std::runtime_error("job " + std::to_string(index) + " failed");
            }
            --running;
          },
          5);
    } catch (const std::runtime_error& failure) {
      caught = true;
      EXPECT_EQ(std::string(failure.what()), "job " + std::to_string(failing) + " failed");
      most_after_failure = running.load();
    }
    EXPECT_TRUE(caught) << failing;
    EXPECT_EQ(most_after_failure.load(), 0) << "a job was still running when the failure was thrown";
  }
}

// Pools are sized by the processors the process may use, which taskset or a container's CPU set can make fewer
// than the machine has; on one of them no helper starts and every job runs on the calling thread.
TEST(ThreadJobs, PoolsFollowTheProcessorsThisProcessMayUse) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
  EXPECT_EQ(usable_cores(), static_cast<unsigned>(CPU_COUNT(&allowed)));
  EXPECT_EQ(spare_cores(100), usable_cores() - 1);
  EXPECT_EQ(spare_cores(0), 0u);

  const bool pinned = testing::run_on_one_core([] {
    EXPECT_EQ(usable_cores(), 1u);
    EXPECT_EQ(spare_cores(5), 0u);
    std::mutex mutex;
    std::set<std::thread::id> workers;
    size_t jobs_run = 0;
    run_on_spare_cores(1000, [&](size_t) {
      const std::lock_guard<std::mutex> lock(mutex);
      workers.insert(std::this_thread::get_id());
      ++jobs_run;
    });
    EXPECT_EQ(jobs_run, 1000u);
    EXPECT_EQ(workers, std::set<std::thread::id>{std::this_thread::get_id()});
  });
  EXPECT_TRUE(pinned) << "this test could not limit a thread to one processor";
}

// A statement of many pages (the Chase sample's pages repeated) parsed with its pages on worker threads is the
// statement of one thread, byte for byte.
TEST(ThreadJobs, ParsingOnThreadsGivesTheSameStatement) {
  const std::string samples = std::string(QUORVEL_SOURCE_DIR) + "/apps/web/public/samples/";
  for (const char* name : {"chase-business-3p.pdf", "tampered-discrepancy.pdf"}) {
    const Result<pdf_ocr::PdfSpanExtraction> extraction =
        pdf_ocr::extract_spans_auto(samples + name, false, std::nullopt);
    ASSERT_TRUE(extraction) << extraction.error();
    std::vector<types::PageSpan> spans;
    for (uint32_t copy = 0; copy < 20; ++copy) {
      for (types::PageSpan span : extraction->spans) {
        span.page += copy * extraction->page_count;
        spans.push_back(std::move(span));
      }
    }
    const std::string serial = types_json::statement_result_json(engine::parse_statement_native(spans, name));
    const std::string threaded =
        types_json::statement_result_json(engine::parse_statement_native(spans, name, run_on_spare_cores));
    const std::string five_helpers = types_json::statement_result_json(engine::parse_statement_native(
        spans, name, [](size_t count, const jobs::Job& job) { run_on_threads(count, job, 5); }));
    EXPECT_EQ(threaded, serial) << name;
    EXPECT_EQ(five_helpers, serial) << name;
  }
}

}  // namespace
}  // namespace quorvel::threads
