// The engine's jobs on worker threads: every job once, failures passed on, and the same statement as one thread.
#include "support/thread_jobs.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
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

size_t threads_of_this_process() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A joined thread may still be listed for a moment while the kernel finishes its exit: the count once it is
// `expected`, or whatever it is after a minute.
size_t threads_once_settled_at(size_t expected) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  size_t count = threads_of_this_process();
  while (count != expected && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    count = threads_of_this_process();
  }
  return count;
}

// Work that starts several pools in a row, as a parse does (the reader's workers, then the layout's and the
// FITIDs' jobs), runs on the same threads under a ParseThreads: they outlive each step and no step adds more.
// Without one, every call's threads end with it. Either way each job runs once.
TEST(ThreadJobs, OneParseKeepsItsThreadsFromStepToStep) {
  if (spare_cores(5) == 0) GTEST_SKIP() << "one processor: no thread to keep";
  const size_t alone = threads_of_this_process();
  const auto run_steps = [](std::vector<size_t>& threads_after_step, size_t settled) {
    for (int step = 0; step < 4; ++step) {
      std::vector<std::atomic<int>> runs(400);
      run_on_spare_cores(runs.size(), [&](size_t index) { runs[index]++; });
      for (const std::atomic<int>& run : runs) EXPECT_EQ(run.load(), 1) << "step " << step;
      threads_after_step.push_back(settled == 0 ? threads_of_this_process() : threads_once_settled_at(settled));
    }
  };
  std::vector<size_t> unshared;
  run_steps(unshared, alone);
  EXPECT_EQ(unshared, std::vector<size_t>(4, alone)) << "threads started per call end with it";
  std::vector<size_t> shared;
  {
    const ParseThreads parse_threads;
    EXPECT_EQ(threads_of_this_process(), alone) << "threads start when work asks for them";
    run_steps(shared, 0);
  }
  EXPECT_GT(shared.front(), alone);
  EXPECT_LE(shared.front(), alone + spare_cores(6));
  EXPECT_EQ(shared, std::vector<size_t>(4, shared.front())) << "a later step started threads of its own";
  EXPECT_EQ(threads_once_settled_at(alone), alone) << "the parse's threads outlived it";
}

// Helpers hand long-running work to the parse's threads (or threads of their own), never lose it, and pass a
// failure on; on one processor none starts and the caller is told to do the work itself.
TEST(ThreadJobs, HelpersRunTheirWorkAndPassFailuresOn) {
  for (const bool shared : {false, true}) {
    std::optional<ParseThreads> parse_threads;
    if (shared) parse_threads.emplace();
    for (const unsigned count : {0u, 1u, 3u}) {
      std::atomic<int> runs{0};
      Helpers helpers(count, [&] { runs++; });
      const unsigned took = helpers.count();
      helpers.join();
      EXPECT_LE(took, count);
      EXPECT_EQ(runs.load(), static_cast<int>(took)) << "shared " << shared << ", " << count;
    }
    Helpers failing(2, [] { throw std::runtime_error("worker failed"); });
    if (failing.count() > 0) {
      EXPECT_THROW(failing.join(), std::runtime_error) << "shared " << shared;
    }
    failing.join();  // a second join has nothing left to throw
  }
  const bool pinned = testing::run_on_one_core([] {
    const ParseThreads parse_threads;
    std::atomic<int> runs{0};
    Helpers helpers(4, [&] { runs++; });
    EXPECT_EQ(helpers.count(), 0u);
    helpers.join();
    EXPECT_EQ(runs.load(), 0);
    std::set<std::thread::id> workers;
    std::mutex mutex;
    run_on_spare_cores(1000, [&](size_t) {
      const std::lock_guard<std::mutex> lock(mutex);
      workers.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(workers, std::set<std::thread::id>{std::this_thread::get_id()});
  });
  EXPECT_TRUE(pinned) << "this test could not limit a thread to one processor";
}

// A job that itself runs jobs (on a thread of the parse) starts threads of its own instead of waiting for the
// parse's, which are all busy with the outer jobs.
TEST(ThreadJobs, JobsInsideJobsOfAParseFinish) {
  const ParseThreads parse_threads;
  std::vector<std::atomic<int>> runs(64 * 64);
  run_on_threads(
      64, [&](size_t outer) { run_on_threads(64, [&](size_t inner) { runs[outer * 64 + inner]++; }, 5); }, 5);
  for (const std::atomic<int>& run : runs) EXPECT_EQ(run.load(), 1);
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
    std::string on_parse_threads;
    {
      const ParseThreads parse_threads;
      const Result<pdf_ocr::PdfSpanExtraction> read =
          pdf_ocr::extract_spans_auto(samples + name, false, std::nullopt);
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(types_json::page_span_list_json(read->spans), types_json::page_span_list_json(extraction->spans));
      std::vector<types::PageSpan> given_up = spans;
      on_parse_threads = types_json::statement_result_json(
          engine::parse_statement_native(std::move(given_up), name, run_on_spare_cores));
    }
    EXPECT_EQ(threaded, serial) << name;
    EXPECT_EQ(five_helpers, serial) << name;
    EXPECT_EQ(on_parse_threads, serial) << name;
  }
}

}  // namespace
}  // namespace quorvel::threads
