// Watch manager: inbox snapshots, start and stop, the worker's runs on changes, and failures that change nothing.
#include "watch/watch_manager.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "watch/watch_folder_run.h"
#include "watch_fixture.h"

namespace quorvel::watch_folder {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using watch_test::read_bytes;
using watch_test::sample_pdf;
using watch_test::ScratchDir;
using watch_test::stand_in_steps;
using watch_test::write_bytes;

// Generous: the worker polls every 500 ms in these tests, and a sanitizer build runs slower.
constexpr auto kPatience = std::chrono::seconds(20);

// Builds the config the manager tests share: the inbox and output as path strings and the single
// qbo format. A run then writes one export per PDF, as a.pdf giving a.qbo in the
// output-inside-inbox test shows.
WatchFolderConfig watch_config(const fs::path& inbox, const fs::path& output) {
  WatchFolderConfig config;
  config.inbox_dir = inbox.string();
  config.output_dir = output.string();
  config.export_formats = {"qbo"};
  // PollIntervalIsHeldToItsRange maps 0 to 500 ms, so the sleeps of 1100 and 1600 ms in these
  // tests span two and three polls.
  config.poll_interval_ms = 0;  // held to the shortest interval
  return config;
}

// A batch run through process_watch_folder_once, with the fixture's steps in place of the PDF
// routes. std::nullopt fills the slot where the put-in-place tests pass a fixed run clock, which
// leaves the run on its own clock.
WatchFolderManager::BatchRun stand_in_run() {
  return [](const WatchFolderConfig& config) {
    return process_watch_folder_once(config, std::nullopt, stand_in_steps());
  };
}

// Waits until the status satisfies `done`; returns the last status seen.
WatchFolderStatus wait_for(const WatchFolderManager& manager,
                           const std::function<bool(const WatchFolderStatus&)>& done) {
  // On timeout the loop ends and the last status is still returned, so the caller's expectation
  // fails and shows what was seen instead of the test hanging.
  const auto deadline = Clock::now() + kPatience;
  WatchFolderStatus status = manager.get_status();
  while (!done(status) && Clock::now() < deadline) {
    // 20 ms is well under the worker's 500 ms poll, so a finished run is seen soon after it ends.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    status = manager.get_status();
  }
  return status;
}

// Names of the PDFs in the last report's manifest, in manifest order. The result is empty both
// before any report and after a run that found no PDFs.
std::vector<std::string> listed_files(const WatchFolderStatus& status) {
  std::vector<std::string> names;
  if (!status.last_report) return names;
  for (const WatchFileEntry& entry : status.last_report->manifest.entries) names.push_back(entry.file_name);
  return names;
}

// Sets the access and modification times to the same value. AT_SYMLINK_NOFOLLOW changes a link's
// own times, not its target's, which lets the snapshot tests show that a link is judged by its
// target.
void set_modified(const fs::path& path, int64_t seconds, long nanoseconds = 0) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  // An ASSERT in a void helper returns only from the helper, so the test goes on after a failed
  // utimensat and also reports any later mismatches.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// A snapshot without the file identities, which differ from run to run.
InboxSnapshot without_identity(InboxSnapshot snapshot) {
  // With device and inode zeroed, snapshots compare on name, size and time alone. Raw snapshots
  // are compared where a changed identity is the only difference.
  for (auto& [name, entry] : snapshot) entry.device = entry.inode = 0;
  return snapshot;
}

TEST(WatchSnapshot, PdfsByNameWithSizeAndSecond) {
  ScratchDir dir;
  write_bytes(dir / "a.pdf", "abc");
  write_bytes(dir / ".scratch.pdf", "hidden");
  write_bytes(dir / "B.PDF", "");
  write_bytes(dir / "notes.txt", "text");
  write_bytes(dir / "old.pdf", "o");
  fs::create_directory(dir / "sub.pdf");
  fs::create_symlink("a.pdf", dir / "link.pdf");
  fs::create_symlink("sub.pdf", dir / "dirlink.pdf");
  set_modified(dir / "a.pdf", 1700000000);
  set_modified(dir / ".scratch.pdf", 1700000001);
  set_modified(dir / "B.PDF", 5);
  set_modified(dir / "old.pdf", -86400);
  set_modified(dir / "link.pdf", 42);

  // Left out are notes.txt (not a PDF), the directory sub.pdf and dirlink.pdf, a link to that
  // directory. The hidden PDF and the upper-case B.PDF are kept. old.pdf, set to -86400, shows
  // that a time before the epoch is held at 0.
  const InboxSnapshot expected = {
      {".scratch.pdf", {6, 1700000001}}, {"B.PDF", {0, 5}}, {"a.pdf", {3, 1700000000}},
      // A link counts as the file a run reads through it, not with its own size and time.
      {"link.pdf", {3, 1700000000}}, {"old.pdf", {1, 0}}};
  EXPECT_EQ(without_identity(snapshot_pdf_dir(dir.path())), expected);
  // A missing directory and a regular file both give an empty snapshot, which looks the same as an
  // empty inbox.
  EXPECT_TRUE(snapshot_pdf_dir(dir / "missing").empty());
  EXPECT_TRUE(snapshot_pdf_dir(dir / "a.pdf").empty());
  // list_inbox_snapshot does tell these cases apart: nullopt for a missing directory, and a value
  // (here empty) for the existing directory sub.pdf.
  EXPECT_FALSE(list_inbox_snapshot(dir / "missing").has_value());
  EXPECT_TRUE(list_inbox_snapshot(dir / "sub.pdf").has_value());
}

TEST(WatchSnapshot, ALinkTurnedToAnotherFileIsAChange) {
  ScratchDir dir;
  fs::create_directories(dir / "versions");
  fs::create_directories(dir / "inbox");
  // Both versions hold nine bytes and get the same time, so size and time cannot tell the two
  // targets apart.
  write_bytes(dir / "versions" / "first.pdf", "same size");
  write_bytes(dir / "versions" / "second.pdf", "same SIZE");
  set_modified(dir / "versions" / "first.pdf", 1700000000);
  set_modified(dir / "versions" / "second.pdf", 1700000000);
  fs::create_symlink(dir / "versions" / "first.pdf", dir / "inbox" / "statement.pdf");
  // Sets the link's own time, which the snapshot ignores because it reads through the link.
  set_modified(dir / "inbox" / "statement.pdf", 42);
  const InboxSnapshot before = snapshot_pdf_dir(dir / "inbox");

  // The link keeps its name, size and time; only the file it leads to is another one.
  fs::remove(dir / "inbox" / "statement.pdf");
  fs::create_symlink(dir / "versions" / "second.pdf", dir / "inbox" / "statement.pdf");
  set_modified(dir / "inbox" / "statement.pdf", 42);
  // The raw snapshots differ while the identity-free ones match, so only the device and inode of
  // the new target show the change.
  EXPECT_NE(snapshot_pdf_dir(dir / "inbox"), before);
  EXPECT_EQ(without_identity(snapshot_pdf_dir(dir / "inbox")), without_identity(before));

  // The file it leads to rewritten in place is a change too, though the link itself is untouched.
  const InboxSnapshot turned = snapshot_pdf_dir(dir / "inbox");
  // The target now holds sixteen bytes, read through the unchanged link, so the entry's size and
  // time both move.
  write_bytes(dir / "versions" / "second.pdf", "a longer content");
  EXPECT_NE(snapshot_pdf_dir(dir / "inbox"), turned);
}

TEST(WatchSnapshot, ARewriteWithinTheSameSecondIsAChange) {
  ScratchDir dir;
  write_bytes(dir / "a.pdf", "abc");
  set_modified(dir / "a.pdf", 1700000000, 250000000);
  const InboxSnapshot before = snapshot_pdf_dir(dir.path());
  // The entry keeps the nanoseconds of the modification time, not only the second.
  EXPECT_EQ(without_identity(before).at("a.pdf"), (SnapshotEntry{3, 1700000000, 250000000}));
  write_bytes(dir / "a.pdf", "xyz");
  set_modified(dir / "a.pdf", 1700000000, 750000000);
  // The size is the same, three bytes, and so is the second; the two times differ only in
  // nanoseconds, 250000000 against 750000000.
  EXPECT_NE(snapshot_pdf_dir(dir.path()), before);
}

TEST(WatchSnapshot, PollIntervalIsHeldToItsRange) {
  // Pairs of configured and used interval: values below 500 are raised to 500, values above 60000
  // are lowered to 60000, and values in between, such as 2500, are kept.
  const std::pair<uint64_t, uint64_t> cases[] = {{0, 500},      {100, 500},     {500, 500},
                                                 {2500, 2500},  {60000, 60000}, {120000, 60000}};
  // Streaming the configured value names the case that fails.
  for (const auto& [configured, used] : cases) EXPECT_EQ(clamp_poll_interval_ms(configured), used) << configured;
}

TEST(WatchManager, StartRunsAtOnceThenFollowsPdfChangesUntilStopped) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  write_bytes(inbox / "a.pdf", "a");
  WatchFolderManager manager(stand_in_run());
  WatchFolderConfig config = watch_config(inbox, dir / "out");
  // A blank format is added to the list. The start still succeeds, and the status echoes the list
  // as given, blank included.
  config.export_formats = {"qbo", " "};

  // Taken before start so the run time can be bounded on both sides.
  const uint64_t before = now_unix_secs();
  const Result<WatchFolderStatus> started = manager.start(config);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_TRUE(started->running);
  EXPECT_EQ(started->inbox_dir, config.inbox_dir);
  EXPECT_EQ(started->output_dir, config.output_dir);
  EXPECT_EQ(started->export_formats, config.export_formats);
  // start has made its first run before it returns: the status shows one run, a run time and a
  // report listing a.pdf.
  EXPECT_EQ(started->total_runs, 1u);
  ASSERT_TRUE(started->last_run_unix.has_value());
  EXPECT_GE(*started->last_run_unix, before);
  EXPECT_LE(*started->last_run_unix, now_unix_secs());
  EXPECT_EQ(listed_files(*started), std::vector<std::string>{"a.pdf"});
  EXPECT_FALSE(started->last_error.has_value());
  // get_status right after start returns the same status that start did.
  EXPECT_EQ(manager.get_status(), *started);

  write_bytes(inbox / "b.pdf", "b");
  WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  EXPECT_EQ(status.total_runs, 2u);
  EXPECT_EQ(listed_files(status), (std::vector<std::string>{"a.pdf", "b.pdf"}));

  // A file that is not a PDF is no change: three polls pass without a run.
  write_bytes(inbox / "notes.txt", "n");
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(manager.get_status().total_runs, 2u);

  // A hidden PDF is a change, though the run does not take it.
  write_bytes(inbox / ".scratch.pdf", "s");
  status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 3; });
  EXPECT_EQ(status.total_runs, 3u);
  // The count rises to three while the list stays at two, so the snapshot change alone set off the
  // run.
  EXPECT_EQ(listed_files(status), (std::vector<std::string>{"a.pdf", "b.pdf"}));

  const auto stop_began = Clock::now();
  const WatchFolderStatus stopped = manager.stop();
  // stop must return within 5 seconds; it clears running but keeps the count and the last report.
  EXPECT_LT(Clock::now() - stop_began, std::chrono::seconds(5));
  EXPECT_FALSE(stopped.running);
  EXPECT_EQ(stopped.total_runs, 3u);
  EXPECT_EQ(listed_files(stopped), (std::vector<std::string>{"a.pdf", "b.pdf"}));

  // Stopped means stopped: a change no longer runs anything.
  write_bytes(inbox / "c.pdf", "c");
  // Two polls pass, and the whole status, not only the count, must stay as stop returned it.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_EQ(manager.get_status(), stopped);
}

TEST(WatchManager, PdfArrivingDuringTheFirstRunIsRunByTheWorker) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  std::atomic<int> calls{0};
  // calls counts the invocations, so only the first one writes late.pdf.
  WatchFolderManager manager([&](const WatchFolderConfig& config) {
    Result<WatchFolderRunReport> report = process_watch_folder_once(config, std::nullopt, stand_in_steps());
    // Arrives after the first run's scan, before the worker takes its first look.
    if (++calls == 1) write_bytes(inbox / "late.pdf", "late");
    return report;
  });
  const Result<WatchFolderStatus> started = manager.start(watch_config(inbox, dir / "out"));
  ASSERT_TRUE(started.ok());
  // The first report is empty because late.pdf did not exist when that run scanned the inbox.
  EXPECT_TRUE(listed_files(*started).empty());
  const WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  // A second run listing late.pdf means the worker compares against the inbox as the first run saw
  // it, not a snapshot taken after that run wrote late.pdf.
  EXPECT_EQ(listed_files(status), std::vector<std::string>{"late.pdf"});
}

TEST(WatchManager, OutputInsideTheInboxDoesNotRetriggerTheWorker) {
  ScratchDir dir;
  write_bytes(dir / "a.pdf", "a");
  WatchFolderManager manager(stand_in_run());
  // The inbox and the output are the same directory, so the run's a.qbo lands in the watched
  // folder.
  ASSERT_TRUE(manager.start(watch_config(dir.path(), dir.path())).ok());
  ASSERT_TRUE(fs::exists(dir / "a.qbo"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  // After three polls there is still one run: a.qbo is not a PDF, so the run's own output is no
  // change.
  EXPECT_EQ(manager.get_status().total_runs, 1u);
}

TEST(WatchManager, StopWhenIdleAnswersAtOnce) {
  WatchFolderManager manager(stand_in_run());
  // A manager that was never started reports the default status.
  EXPECT_EQ(manager.get_status(), WatchFolderStatus{});
  const auto began = Clock::now();
  EXPECT_EQ(manager.stop(), WatchFolderStatus{});
  // Stopping with no worker returns the default status within 2 seconds.
  EXPECT_LT(Clock::now() - began, std::chrono::seconds(2));
}

TEST(WatchManager, FailedStartChangesNothing) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  WatchFolderManager manager(stand_in_run());

  const Result<WatchFolderStatus> refused = manager.start(watch_config(dir / "missing", dir / "out"));
  ASSERT_FALSE(refused.ok());
  // The refusal names the missing inbox by its path as given in the config.
  EXPECT_EQ(refused.error(), "Inbox directory does not exist: " + (dir / "missing").string());
  // A refused start leaves the status as it was, here the default.
  EXPECT_EQ(manager.get_status(), WatchFolderStatus{});

  ASSERT_TRUE(manager.start(watch_config(inbox, dir / "out")).ok());
  const WatchFolderStatus watching = manager.get_status();
  // A refused start while watching keeps both the status and the worker of the earlier start.
  const Result<WatchFolderStatus> refused_again = manager.start(watch_config(dir / "missing", dir / "other"));
  ASSERT_FALSE(refused_again.ok());
  EXPECT_EQ(manager.get_status(), watching);

  // The first worker still watches.
  write_bytes(inbox / "a.pdf", "a");
  const WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  EXPECT_EQ(status.total_runs, 2u);
  EXPECT_TRUE(status.running);
}

TEST(WatchManager, StartWhileWatchingReplacesTheWorker) {
  ScratchDir dir;
  fs::create_directories(dir / "first");
  fs::create_directories(dir / "second");
  WatchFolderManager manager(stand_in_run());
  ASSERT_TRUE(manager.start(watch_config(dir / "first", dir / "out1")).ok());
  write_bytes(dir / "first" / "a.pdf", "a");
  // Two runs on the first inbox come before the restart, so the reset of the count below is
  // visible.
  ASSERT_EQ(wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; }).total_runs, 2u);

  const Result<WatchFolderStatus> restarted = manager.start(watch_config(dir / "second", dir / "out2"));
  ASSERT_TRUE(restarted.ok());
  // The new start counts from its own first run, giving one rather than three.
  EXPECT_EQ(restarted->total_runs, 1u);
  EXPECT_EQ(restarted->inbox_dir, (dir / "second").string());

  write_bytes(dir / "first" / "b.pdf", "b");
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  // b.pdf in the old inbox makes no run after two polls, showing the old worker is gone.
  EXPECT_EQ(manager.get_status().total_runs, 1u);
  write_bytes(dir / "second" / "c.pdf", "c");
  const WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  // Only c.pdf is listed, because the second inbox holds no other PDFs.
  EXPECT_EQ(listed_files(status), std::vector<std::string>{"c.pdf"});
}

TEST(WatchManager, FailedWorkerRunsAreShownAndAnInboxBackUnchangedRunsAgain) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  write_bytes(inbox / "a.pdf", "a");
  WatchFolderManager manager(stand_in_run());
  ASSERT_TRUE(manager.start(watch_config(inbox, dir / "out")).ok());

  // Moving the inbox away makes the worker's next run fail on the missing directory.
  fs::rename(inbox, dir / "away");
  WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.last_error.has_value(); });
  EXPECT_EQ(status.last_error, "Inbox directory does not exist: " + inbox.string());
  // The failed run is not counted, running stays true, and the last good report, which lists
  // a.pdf, is kept.
  EXPECT_EQ(status.total_runs, 1u);
  EXPECT_TRUE(status.running);
  EXPECT_EQ(listed_files(status), std::vector<std::string>{"a.pdf"});

  // Back with the very same PDF: nothing differs from the last good run, yet it runs and the error goes.
  fs::rename(dir / "away", inbox);
  status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  EXPECT_EQ(status.total_runs, 2u);
  EXPECT_FALSE(status.last_error.has_value());
  EXPECT_EQ(listed_files(status), std::vector<std::string>{"a.pdf"});

  // The recovery run becomes the new baseline, so b.pdf is a change and makes a third run.
  write_bytes(inbox / "b.pdf", "b");
  status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 3; });
  EXPECT_EQ(status.total_runs, 3u);
  EXPECT_EQ(listed_files(status), (std::vector<std::string>{"a.pdf", "b.pdf"}));
}

TEST(WatchManager, AFailedRunIsRetriedAtTheNextPollWithoutAnyChange) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  write_bytes(inbox / "a.pdf", "a");
  WatchFolderManager manager(stand_in_run());
  ASSERT_TRUE(manager.start(watch_config(inbox, output)).ok());

  // The new statement's export cannot be written for now (a directory stands in its place).
  fs::create_directories(output / "b.qbo");
  write_bytes(inbox / "b.pdf", "b");
  WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.last_error.has_value(); });
  // The write error names the export path and the system's reason.
  EXPECT_EQ(status.last_error, "Failed to write " + (output / "b.qbo").string() + ": Is a directory");
  // The failed run is not counted.
  EXPECT_EQ(status.total_runs, 1u);

  // Once the obstacle is gone the next poll runs again, though the inbox has not changed since.
  fs::remove(output / "b.qbo");
  status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  EXPECT_EQ(status.total_runs, 2u);
  EXPECT_FALSE(status.last_error.has_value());
  EXPECT_EQ(listed_files(status), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  // The export, which was a directory before, is now a regular file.
  EXPECT_TRUE(fs::is_regular_file(output / "b.qbo"));

  // A success is the new baseline: no change, no run.
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  EXPECT_EQ(manager.get_status().total_runs, 2u);
}

// One session over the real routes: a link in the inbox turned from a statement that reconciles to one that does
// not is read again, and the exports of the earlier version are taken away when the new one is held for review.
TEST(WatchManager, ALinkTurnedToAStatementHeldForReviewIsReadAgainAndItsExportsRemoved) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  fs::create_directories(dir / "versions");
  fs::copy_file(sample_pdf("chase-business-3p.pdf"), dir / "versions" / "good.pdf");
  fs::copy_file(sample_pdf("tampered-discrepancy.pdf"), dir / "versions" / "bad.pdf");
  fs::copy_file(sample_pdf("mercury-startup-checking.pdf"), inbox / "other.pdf");
  fs::create_symlink(dir / "versions" / "good.pdf", inbox / "statement.pdf");
  // No run is given here, so the manager reads the sample PDFs through its default run.
  WatchFolderManager manager;
  WatchFolderConfig config = watch_config(inbox, output);
  config.export_formats = {"qbo", "xlsx"};
  const Result<WatchFolderStatus> started = manager.start(config);
  ASSERT_TRUE(started.ok()) << started.error();
  // Both statements reconcile on the first run.
  ASSERT_EQ(started->last_report->manifest.reconciled_count, 2u);
  // Two exports per PDF, qbo and the audit xlsx, plus the manifest, sorted by name.
  EXPECT_EQ(watch_test::names_in(output),
            (std::vector<std::string>{"other.qbo", "other_audit.xlsx", "reconciliation-manifest.json",
                                      "statement.qbo", "statement_audit.xlsx"}));

  // The new link is made outside the inbox and then renamed over statement.pdf, which replaces it
  // in one step, so no poll sees the inbox without it.
  fs::create_symlink(dir / "versions" / "bad.pdf", dir / "turned.pdf");
  fs::rename(dir / "turned.pdf", inbox / "statement.pdf");
  const WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  ASSERT_EQ(status.total_runs, 2u) << status.last_error.value_or("");
  // Entries are in name order with other.pdf first, so index 1 is statement.pdf.
  const WatchFileEntry& entry = status.last_report->manifest.entries[1];
  EXPECT_EQ(entry.file_name, "statement.pdf");
  EXPECT_EQ(entry.status, EntryStatus::needs_review);
  // The hash is of the bad target's bytes, so the run read through the repointed link.
  EXPECT_EQ(entry.source_sha256, watch_test::openssl_sha256_hex(read_bytes(dir / "versions" / "bad.pdf")));
  // statement.pdf's exports are gone and other.pdf's are kept.
  EXPECT_EQ(watch_test::names_in(output), (std::vector<std::string>{"other.qbo", "other_audit.xlsx",
                                                                    "reconciliation-manifest.json"}));
  // Removing the old exports leaves the link's earlier target in place.
  EXPECT_TRUE(fs::exists(dir / "versions" / "good.pdf"));
}

TEST(WatchManager, TheWorkerWatchesTheInboxAsARunReadsIt) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  WatchFolderManager manager(stand_in_run());
  WatchFolderConfig config = watch_config(inbox, dir / "out");
  // Pads the path with a space before it and a tab after it.
  config.inbox_dir = " " + config.inbox_dir + "\t";
  const Result<WatchFolderStatus> started = manager.start(config);
  ASSERT_TRUE(started.ok()) << started.error();
  EXPECT_EQ(started->inbox_dir, config.inbox_dir);  // shown as given

  write_bytes(inbox / "a.pdf", "a");
  const WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  EXPECT_EQ(status.total_runs, 2u);
  // The second run lists a.pdf, so the worker watches the same directory the first run read, not
  // the padded string.
  EXPECT_EQ(listed_files(status), std::vector<std::string>{"a.pdf"});
}

TEST(WatchManager, AStatementRewrittenWithinTheSameSecondIsReadAgain) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  write_bytes(inbox / "a.pdf", "first");
  // Sets the time 100 nanoseconds into the second; "first" and "again" both hold five bytes.
  set_modified(inbox / "a.pdf", 1700000000, 100);
  WatchFolderManager manager(stand_in_run());
  const Result<WatchFolderStatus> started = manager.start(watch_config(inbox, dir / "out"));
  ASSERT_TRUE(started.ok()) << started.error();

  write_bytes(inbox / "a.pdf", "again");  // the same size, in the same second
  // Only the nanoseconds move, from 100 to 200.
  set_modified(inbox / "a.pdf", 1700000000, 200);
  const WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  ASSERT_EQ(status.total_runs, 2u);
  // The hash of "again" shows the second run read the new bytes.
  EXPECT_EQ(status.last_report->manifest.entries[0].source_sha256, watch_test::openssl_sha256_hex("again"));
}

TEST(WatchManager, WorkerOutlivesARunThatThrows) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  std::atomic<int> calls{0};
  WatchFolderManager manager([&calls](const WatchFolderConfig& config) -> Result<WatchFolderRunReport> {
    // The second call, the worker's first run, throws; the call made by start and any later calls
    // run normally.
    if (++calls == 2) throw std::runtime_error("boom");
    return process_watch_folder_once(config, std::nullopt, stand_in_steps());
  });
  ASSERT_TRUE(manager.start(watch_config(inbox, dir / "out")).ok());
  write_bytes(inbox / "a.pdf", "a");
  WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.last_error.has_value(); });
  // The exception's what() text follows a fixed prefix.
  EXPECT_EQ(status.last_error, "Watch folder run failed: boom");
  EXPECT_TRUE(status.running);
  write_bytes(inbox / "b.pdf", "b");
  status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  // The thrown run is not counted: the run for b.pdf is the second one, and it clears the error.
  EXPECT_EQ(status.total_runs, 2u);
  EXPECT_FALSE(status.last_error.has_value());
}

TEST(WatchManager, StatusAnswersWhileARunIsUnderWay) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> calls{0};
  WatchFolderManager manager([&](const WatchFolderConfig& config) {
    // The second call, the worker's run after a.pdf arrives, signals that it has started and then
    // blocks until it is released.
    if (++calls == 2) {
      entered.set_value();
      released.wait();
    }
    return process_watch_folder_once(config, std::nullopt, stand_in_steps());
  });
  ASSERT_TRUE(manager.start(watch_config(inbox, dir / "out")).ok());
  write_bytes(inbox / "a.pdf", "a");
  ASSERT_EQ(entered.get_future().wait_for(kPatience), std::future_status::ready);
  // Asked from another thread, so a get_status that blocks on the run shows up as a timeout
  // instead of a hung test.
  auto status = std::async(std::launch::async, [&manager] { return manager.get_status(); });
  const bool answered = status.wait_for(kPatience) == std::future_status::ready;
  // Released before the assertion, so the blocked run ends whatever the assertion finds.
  release.set_value();
  ASSERT_TRUE(answered);
  // The count taken mid-run is still one, because it rises only once a run ends.
  EXPECT_EQ(status.get().total_runs, 1u);
  EXPECT_EQ(wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; }).total_runs, 2u);
}

TEST(WatchManager, StatementArrivingInTwoWritesIsExportedOnceWhole) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  WatchFolderManager manager;
  ASSERT_TRUE(manager.start(watch_config(inbox, output)).ok());

  const std::string chase = read_bytes(sample_pdf("chase-business-3p.pdf"));
  // Half of the statement's bytes, like a PDF caught mid-write.
  write_bytes(inbox / "statement.pdf", chase.substr(0, chase.size() / 2));
  WatchFolderStatus status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 2; });
  ASSERT_EQ(status.total_runs, 2u);
  ASSERT_EQ(status.last_report->manifest.entries.size(), 1u);
  // The half file gives an error entry, not a failed run, so the run is counted and no export is
  // written.
  EXPECT_EQ(status.last_report->manifest.entries[0].status, EntryStatus::error);
  EXPECT_FALSE(fs::exists(output / "statement.qbo"));

  write_bytes(inbox / "statement.pdf", chase);
  status = wait_for(manager, [](const WatchFolderStatus& s) { return s.total_runs >= 3; });
  ASSERT_EQ(status.total_runs, 3u);
  ASSERT_EQ(status.last_report->manifest.entries.size(), 1u);
  // The whole file differs in size, so a third run reads it and exports it.
  EXPECT_EQ(status.last_report->manifest.entries[0].status, EntryStatus::reconciled);
  EXPECT_TRUE(fs::exists(output / "statement.qbo"));
  manager.stop();
}

}  // namespace
}  // namespace quorvel::watch_folder
