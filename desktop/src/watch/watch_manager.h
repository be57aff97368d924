// The watch manager: a batch run at start, then a background worker that reruns it when the inbox's PDFs change.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/result.h"
#include "watch/watch_folder.h"

namespace quorvel::watch_folder {

// What the worker compares between polls: for every PDF of the inbox (hidden ones included) by name, the file a
// run would read (a symbolic link followed, as the run follows it): its size in bytes, its modification time in
// seconds since the epoch with the nanoseconds the file system keeps, so that a file rewritten at the same size
// within one second still counts as changed, and which file it is, so that a link turned to another file does.
struct SnapshotEntry {
  uint64_t size = 0;
  uint64_t modified_unix = 0;
  uint32_t modified_nanos = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  bool operator==(const SnapshotEntry&) const = default;
};
// Keyed by the names' bytes, so that two names apart only in bytes that are not UTF-8 stay two entries.
using InboxSnapshot = std::map<std::string, SnapshotEntry>;

// Nothing when the directory cannot be listed; an entry that cannot be read is left out.
[[nodiscard]] std::optional<InboxSnapshot> list_inbox_snapshot(const std::filesystem::path& directory);
// Never fails: a directory that cannot be listed gives an empty snapshot.
[[nodiscard]] InboxSnapshot snapshot_pdf_dir(const std::filesystem::path& directory);

// The poll interval a start uses for a configured one: held to 500..60000 milliseconds.
[[nodiscard]] uint64_t clamp_poll_interval_ms(uint64_t configured);

// The one object of the program with behaviour and locks. Only the stop flag and the status (under its lock)
// are shared with the worker; the worker's handle stays with the manager under its own lock. The two locks are
// never held together and neither is held during a batch run, so get_status never waits for one.
class WatchFolderManager {
 public:
  // One batch run over a configuration: the report, or the run's error text.
  using BatchRun = std::function<Result<WatchFolderRunReport>(const WatchFolderConfig&)>;

  // Runs process_watch_folder_once.
  WatchFolderManager();
  explicit WatchFolderManager(BatchRun batch_run);
  // Stops and joins the worker.
  ~WatchFolderManager();
  WatchFolderManager(const WatchFolderManager&) = delete;
  WatchFolderManager& operator=(const WatchFolderManager&) = delete;

  // Runs one batch at once; on its error returns the text and changes nothing. Otherwise replaces a running
  // worker (waiting for it to end), resets the status to the new configuration with one run, and starts a new
  // worker. Blocks for the run and the wait.
  [[nodiscard]] Result<WatchFolderStatus> start(WatchFolderConfig config);
  // Asks the worker to end and waits for it: at most the rest of its current poll sleep, or the page being read
  // by a run under way, which then ends early without recording anything (process_watch_folder_once under a
  // stop_request::Scope).
  WatchFolderStatus stop();
  [[nodiscard]] WatchFolderStatus get_status() const;

 private:
  void watch(WatchFolderConfig config, uint64_t poll_interval_ms, InboxSnapshot baseline);
  // True when the run succeeded.
  bool record_run(Result<WatchFolderRunReport> outcome);
  void record_error(std::string message);
  void join_worker();

  BatchRun batch_run_;
  // Start and stop are made one at a time even when called from several threads, so at most one worker exists.
  std::mutex control_mutex_;
  std::atomic<bool> stop_requested_{false};
  mutable std::mutex status_mutex_;
  WatchFolderStatus status_;
  std::mutex handle_mutex_;
  std::optional<std::thread> worker_;
};

}  // namespace quorvel::watch_folder
