// The watch manager: a batch run at start, then a background worker that reruns it when the inbox's PDFs change.
#include "watch/watch_manager.h"

#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "support/stop_request.h"
#include "support/text.h"
#include "watch/watch_folder_files.h"
#include "watch/watch_folder_run.h"

namespace quorvel::watch_folder {

namespace {

// The inbox as a batch run reads it: the configured text without surrounding white space.
std::filesystem::path watched_inbox(const WatchFolderConfig& config) {
  return std::filesystem::path(std::string(text::trim(config.inbox_dir)));
}

constexpr uint64_t kMinPollIntervalMs = 500;
constexpr uint64_t kMaxPollIntervalMs = 60000;

std::string failure_text(const std::exception* failure) {
  return std::string("Watch folder run failed: ") + (failure != nullptr ? failure->what() : "unknown error");
}

// A batch run whose exceptions (possible only from a stand-in run) come back as its error text.
Result<WatchFolderRunReport> run_without_throwing(const WatchFolderManager::BatchRun& batch_run,
                                                  const WatchFolderConfig& config) {
  try {
    return batch_run(config);
  } catch (const std::exception& failure) {
    return Error{failure_text(&failure)};
  } catch (...) {
    return Error{failure_text(nullptr)};
  }
}

}  // namespace

std::optional<InboxSnapshot> list_inbox_snapshot(const std::filesystem::path& directory) {
  Result<std::vector<std::string>> names = list_directory_names(directory);
  if (!names) return std::nullopt;
  InboxSnapshot snapshot;
  for (const std::string& name : *names) {
    if (!has_pdf_extension(name)) continue;
    const std::filesystem::path path = directory / name;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const bool before_epoch = info.st_mtim.tv_sec < 0;
    const uint64_t modified = before_epoch ? 0 : static_cast<uint64_t>(info.st_mtim.tv_sec);
    const uint32_t nanos = before_epoch ? 0 : static_cast<uint32_t>(info.st_mtim.tv_nsec);
    snapshot[name] = SnapshotEntry{static_cast<uint64_t>(info.st_size), modified, nanos,
                                                        static_cast<uint64_t>(info.st_dev),
                                                        static_cast<uint64_t>(info.st_ino)};
  }
  return snapshot;
}

InboxSnapshot snapshot_pdf_dir(const std::filesystem::path& directory) {
  std::optional<InboxSnapshot> snapshot = list_inbox_snapshot(directory);
  return snapshot ? std::move(*snapshot) : InboxSnapshot{};
}

uint64_t clamp_poll_interval_ms(uint64_t configured) {
  if (configured < kMinPollIntervalMs) return kMinPollIntervalMs;
  if (configured > kMaxPollIntervalMs) return kMaxPollIntervalMs;
  return configured;
}

WatchFolderManager::WatchFolderManager()
    : WatchFolderManager([](const WatchFolderConfig& config) { return process_watch_folder_once(config); }) {}

WatchFolderManager::WatchFolderManager(BatchRun batch_run) : batch_run_(std::move(batch_run)) {}

WatchFolderManager::~WatchFolderManager() {
  stop_requested_.store(true);
  join_worker();
}

Result<WatchFolderStatus> WatchFolderManager::start(WatchFolderConfig config) {
  const std::lock_guard<std::mutex> control(control_mutex_);
  // The worker's baseline is taken before the first run rather than when the worker begins: a PDF that arrives
  // between the run's scan and the worker's first look would otherwise count as already seen and wait, unread,
  // for some later change. At worst this costs one extra run.
  InboxSnapshot baseline = snapshot_pdf_dir(watched_inbox(config));
  Result<WatchFolderRunReport> first_run = run_without_throwing(batch_run_, config);
  if (!first_run) return Error{first_run.error()};

  stop_requested_.store(true);
  join_worker();
  stop_requested_.store(false);

  const uint64_t now = now_unix_secs();
  {
    const std::lock_guard<std::mutex> lock(status_mutex_);
    status_ = WatchFolderStatus{};
    status_.running = true;
    status_.inbox_dir = config.inbox_dir;
    status_.output_dir = config.output_dir;
    status_.export_formats = config.export_formats;
    status_.last_run_unix = now;
    status_.total_runs = 1;
    status_.last_report = std::move(*first_run);
  }

  const uint64_t poll_interval_ms = clamp_poll_interval_ms(config.poll_interval_ms);
  try {
    std::thread worker(
        [this, poll_interval_ms, worker_config = std::move(config), baseline = std::move(baseline)]() mutable {
          watch(std::move(worker_config), poll_interval_ms, std::move(baseline));
        });
    const std::lock_guard<std::mutex> lock(handle_mutex_);
    worker_ = std::move(worker);
  } catch (const std::system_error& failure) {
    // Without a worker nothing is being watched, so the status must not say so.
    std::string message = std::string("Failed to start the watch worker: ") + failure.what();
    const std::lock_guard<std::mutex> lock(status_mutex_);
    status_.running = false;
    status_.last_error = message;
    return Error{std::move(message)};
  }
  return get_status();
}

WatchFolderStatus WatchFolderManager::stop() {
  const std::lock_guard<std::mutex> control(control_mutex_);
  stop_requested_.store(true);
  join_worker();
  const std::lock_guard<std::mutex> lock(status_mutex_);
  status_.running = false;
  return status_;
}

WatchFolderStatus WatchFolderManager::get_status() const {
  const std::lock_guard<std::mutex> lock(status_mutex_);
  return status_;
}

void WatchFolderManager::join_worker() {
  const std::lock_guard<std::mutex> lock(handle_mutex_);
  if (!worker_) return;
  if (worker_->joinable()) worker_->join();
  worker_.reset();
}

bool WatchFolderManager::record_run(Result<WatchFolderRunReport> outcome) {
  if (!outcome) {
    record_error(outcome.error());
    return false;
  }
  const uint64_t now = now_unix_secs();
  const std::lock_guard<std::mutex> lock(status_mutex_);
  status_.last_run_unix = now;
  ++status_.total_runs;
  status_.last_report = std::move(outcome).value();
  status_.last_error.reset();
  return true;
}

void WatchFolderManager::record_error(std::string message) {
  const std::lock_guard<std::mutex> lock(status_mutex_);
  status_.last_error = std::move(message);
}

// The worker: nothing that fails in here may end the process, and a failure is shown in the status instead.
void WatchFolderManager::watch(WatchFolderConfig config, uint64_t poll_interval_ms, InboxSnapshot last) {
  const std::filesystem::path inbox = watched_inbox(config);
  // Stop reaches into a run under way: its reads end between pages.
  const stop_request::Scope stop_scope(stop_requested_);
  // Set by a failed run or an inbox that could not be listed: the next poll that lists the inbox runs even if
  // its PDFs look as before (an inbox that vanished and came back unchanged, a disk that had no room), so that
  // an error never outlives its cause.
  bool run_again = false;
  while (!stop_requested_.load()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(poll_interval_ms));
    if (stop_requested_.load()) break;
    try {
      std::optional<InboxSnapshot> listed = list_inbox_snapshot(inbox);
      InboxSnapshot current = listed ? std::move(*listed) : InboxSnapshot{};
      if (current == last && !(run_again && listed)) {
        if (!listed) run_again = true;
        continue;
      }
      Result<WatchFolderRunReport> outcome = run_without_throwing(batch_run_, config);
      // A run the stop ended early is no outcome: nothing is recorded, and the next start reads the inbox again.
      if (!outcome && stop_requested_.load()) break;
      run_again = !record_run(std::move(outcome)) || !listed;
      last = std::move(current);
    } catch (const std::exception& failure) {
      try {
        record_error(failure_text(&failure));
      } catch (...) {
      }
    } catch (...) {
      try {
        record_error(failure_text(nullptr));
      } catch (...) {
      }
    }
  }
  try {
    const std::lock_guard<std::mutex> lock(status_mutex_);
    status_.running = false;
  } catch (...) {
  }
}

}  // namespace quorvel::watch_folder
