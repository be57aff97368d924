// The watch folder under faults: a disk that fills, a file too large to be a statement, names that are not UTF-8,
// and a stop while a long statement is being read.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge/bridge.h"
#include "bridge/client/bridge_client.h"
#include "bridge/client/bridge_loader.h"
#include "ocr/tesseract_route.h"
#include "pdf/content_stream_reader.h"
#include "pdf_fixture.h"
#include "routes/pdf_ocr.h"
#include "support/atomic_write.h"
#include "support/process.h"
#include "support/stop_request.h"
#include "watch/watch_folder_files.h"
#include "watch/watch_folder_run.h"
#include "watch/watch_manager.h"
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

constexpr uint64_t kClock = 1700000000;
const std::string kNoSpace = "No space left on device";

WatchFolderConfig config_for(const fs::path& inbox, const fs::path& output, std::vector<std::string> formats) {
  WatchFolderConfig config;
  config.inbox_dir = inbox.string();
  config.output_dir = output.string();
  config.export_formats = std::move(formats);
  config.poll_interval_ms = 0;  // held to the shortest interval
  return config;
}

// Every file of a folder by name with its contents; temporary files of a write are files too, so a failed run
// that left one behind shows here.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    contents[entry.path().filename().string()] = entry.is_regular_file() ? read_bytes(entry.path()) : "<folder>";
  }
  return contents;
}

// What a failed run must leave, and any run must: each export in the folder is listed by the manifest in the
// folder, and each statement the manifest lists as reconciled has every one of its files there.
void expect_folder_vouched_for(const fs::path& output, const std::string& why) {
  SCOPED_TRACE(why);
  const std::string manifest = read_bytes(output / std::string(kManifestFileName));
  for (const fs::directory_entry& entry : fs::directory_iterator(output)) {
    const std::string name = entry.path().filename().string();
    if (name == kManifestFileName || name == "filler") continue;
    EXPECT_NE(manifest.find("\"" + entry.path().string() + "\""), std::string::npos) << name << " is not listed";
  }
  for (size_t at = manifest.find("\"exportedFiles\": ["); at != std::string::npos;
       at = manifest.find("\"exportedFiles\": [", at + 1)) {
    const size_t end = manifest.find(']', at);
    for (size_t quote = manifest.find('"', manifest.find('[', at)); quote < end;
         quote = manifest.find('"', manifest.find('"', quote + 1) + 1)) {
      const std::string listed = manifest.substr(quote + 1, manifest.find('"', quote + 1) - quote - 1);
      EXPECT_TRUE(fs::exists(listed)) << listed << " is listed but missing";
    }
  }
}

// Stand-in steps that judge a statement by the PDF's bytes rather than its name, so that one file name can be
// a tampered statement first and a good one after: bytes holding "tampered" are held for review.
BatchSteps steps_by_content() {
  BatchSteps steps = stand_in_steps();
  const auto parse = steps.parse;
  steps.extract = [](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>&) {
    pdf_ocr::PdfSpanExtraction extraction;
    extraction.engine = "stand_in";
    extraction.spans.push_back(types::PageSpan{1, 0, 0, 1, 1, pdf.bytes});
    return Result<pdf_ocr::StatementText>(pdf_ocr::text_of_spans(std::move(extraction)));
  };
  steps.parse = [parse](pdf_ocr::StatementText text, std::string_view file_name) {
    const bool tampered = text.extraction.spans.front().text.find("tampered") != std::string::npos;
    const std::string judged_name = tampered ? "review-" + std::string(file_name) : std::string(file_name);
    types::StatementResult statement = parse(std::move(text), judged_name);
    statement.metadata.file_name = std::string(file_name);
    return statement;
  };
  return steps;
}

// ---------------------------------------------------------------------------------------------------------
// A full disk: the output folder changes as one step or not at all

// The stand-in disk fills at each write of the run in turn: every such run fails with the write's message and
// leaves the output folder exactly as it was, and the run that has room puts every file in place.
TEST(WatchFaultsFullDisk, AWriteThatFailsLeavesTheOutputFolderAsItWas) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  write_bytes(inbox / "a-first.pdf", "good");
  write_bytes(inbox / "stmt.pdf", "tampered");
  write_bytes(inbox / "z-last.pdf", "good");
  const WatchFolderConfig config = config_for(inbox, output, {"qbo", "xlsx", "csv"});
  ASSERT_TRUE(process_watch_folder_once(config, 100, steps_by_content()).ok());
  ASSERT_FALSE(fs::exists(output / "stmt.qbo"));

  // The tampered statement is replaced by a good one; a statement that reconciled is now held for review.
  write_bytes(inbox / "stmt.pdf", "good again");
  write_bytes(inbox / "z-last.pdf", "tampered");
  const std::map<std::string, std::string> before = folder_contents(output);
  std::vector<std::string> expected_failures;
  for (const char* name : {"a-first.qbo", "a-first_audit.xlsx", "a-first.csv", "stmt.qbo", "stmt_audit.xlsx",
                           "stmt.csv"}) {
    expected_failures.push_back("Failed to write " + (output / name).string() + ": " + kNoSpace);
  }
  // The run's manifest, then the one that stands while the exports are changed.
  for (int manifest = 0; manifest < 2; ++manifest) {
    expected_failures.push_back("Failed to write '" + (output / std::string(kManifestFileName)).string() + "': " +
                                kNoSpace);
  }
  for (size_t full_at = 0; full_at < expected_failures.size(); ++full_at) {
    SCOPED_TRACE("the disk is full at write " + std::to_string(full_at + 1));
    BatchSteps steps = steps_by_content();
    auto writes = std::make_shared<size_t>(0);
    steps.stage = [writes, full_at](const fs::path& target, std::string_view bytes) {
      if ((*writes)++ == full_at) return Result<atomic_write::StagedFile>(Error{kNoSpace});
      return atomic_write::stage_replacement(target, bytes);
    };
    const Result<WatchFolderRunReport> report = process_watch_folder_once(config, 200, steps);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error(), expected_failures[full_at]);
    EXPECT_EQ(folder_contents(output), before);
    expect_folder_vouched_for(output, "after the failed run");
  }

  const Result<WatchFolderRunReport> report = process_watch_folder_once(config, 300, steps_by_content());
  ASSERT_TRUE(report.ok()) << report.error();
  EXPECT_EQ(report->manifest.reconciled_count, 2u);
  EXPECT_TRUE(fs::exists(output / "stmt.qbo"));
  EXPECT_FALSE(fs::exists(output / "z-last.qbo"));
  expect_folder_vouched_for(output, "after the run with room");
}

// Unmounts the small file system when the test ends.
struct SmallFileSystem {
  fs::path where;
  bool mounted = false;
  ~SmallFileSystem() {
    if (mounted) ::umount2(where.c_str(), MNT_DETACH);
  }
};

// Fills the file system that holds `folder` with `filler` until the system says it is full, then gives `pages`
// pages of 4096 bytes of it back.
void fill_leaving(const fs::path& filler, size_t pages) {
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string block(4096, 'f');
  off_t size = 0;
  ssize_t written = 0;
  while ((written = ::write(fd, block.data(), block.size())) > 0) size += written;
  ASSERT_EQ(errno, ENOSPC);
  const off_t left = size - static_cast<off_t>(pages) * 4096;
  ASSERT_EQ(::ftruncate(fd, left > 0 ? left : 0), 0);
  ::close(fd);
}

// The reliability run's case on a real file system that fills: a tampered statement held for review is replaced
// by a good one while the output folder's disk is full. With the room growing a page at a time, each run either
// fails with the system's "No space left on device" and leaves the folder as it was, or puts everything in place.
TEST(WatchFaultsFullDisk, AFullFileSystemNeverLeavesAnExportTheManifestContradicts) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  fs::create_directories(output);
  SmallFileSystem small{output};
  if (::mount("tmpfs", output.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs could be mounted here: " << process::os_error_text(errno);
  }
  small.mounted = true;
  fs::copy_file(sample_pdf("tampered-discrepancy.pdf"), inbox / "stmt.pdf");
  const WatchFolderConfig config = config_for(inbox, output, {"qbo", "xlsx", "csv"});
  const Result<WatchFolderRunReport> held = process_watch_folder_once(config, 100);
  ASSERT_TRUE(held.ok()) << held.error();
  ASSERT_EQ(held->manifest.needs_review_count, 1u);

  fs::remove(inbox / "stmt.pdf");
  fs::copy_file(sample_pdf("chase-business-3p.pdf"), inbox / "stmt.pdf");
  const std::map<std::string, std::string> before = folder_contents(output);
  size_t failures = 0;
  bool manifest_failed = false;  // the exports had room and the manifest none: the reliability run's case
  const std::string manifest_failure =
      "Failed to write '" + (output / std::string(kManifestFileName)).string() + "': " + kNoSpace;
  for (size_t room = 0; room < 64; ++room) {
    SCOPED_TRACE("pages of room: " + std::to_string(room));
    fill_leaving(output / "filler", room);
    const Result<WatchFolderRunReport> report = process_watch_folder_once(config, 200);
    if (!report.ok()) {
      ++failures;
      manifest_failed = manifest_failed || report.error() == manifest_failure;
      EXPECT_NE(report.error().find(": " + kNoSpace), std::string::npos) << report.error();
      EXPECT_EQ(report.error().rfind("Failed to write ", 0), 0u) << report.error();
      std::map<std::string, std::string> after = folder_contents(output);
      after.erase("filler");
      std::map<std::string, std::string> expected = before;
      EXPECT_EQ(after, expected);
      expect_folder_vouched_for(output, "after the failed run");
      fs::remove(output / "filler");
      continue;
    }
    EXPECT_EQ(report->manifest.reconciled_count, 1u);
    for (const char* name : {"stmt.qbo", "stmt_audit.xlsx", "stmt.csv"}) EXPECT_TRUE(fs::exists(output / name));
    expect_folder_vouched_for(output, "after the run with room");
    break;
  }
  EXPECT_GT(failures, 0u);
  EXPECT_TRUE(manifest_failed) << "no run failed on the manifest alone";
  EXPECT_TRUE(fs::exists(output / "stmt.qbo")) << "no run had room enough";
}

// ---------------------------------------------------------------------------------------------------------
// A huge file, and memory running out on one file

TEST(WatchFaultsHugeFile, AFileLargerThanAStatementMayBeIsItsOwnErrorEntry) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  fs::copy_file(sample_pdf("chase-business-3p.pdf"), inbox / "chase.pdf");
  // Sparse: they take no room on the disk, and the run must not take their size in memory either.
  const std::vector<std::pair<std::string, uint64_t>> huge = {{"just-over.pdf", (uint64_t{1} << 30) + 1},
                                                              {"thirty-gigabytes.pdf", uint64_t{30} << 30}};
  for (const auto& [name, size] : huge) {
    const int fd = ::open((inbox / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << name;
    ::close(fd);
  }
  const Result<WatchFolderRunReport> report = process_watch_folder_once(config_for(inbox, output, {"qbo"}), kClock);
  ASSERT_TRUE(report.ok()) << report.error();
  ASSERT_EQ(report->manifest.entries.size(), 3u);
  EXPECT_EQ(report->manifest.entries[0].status, EntryStatus::reconciled);
  EXPECT_TRUE(fs::exists(output / "chase.qbo"));
  EXPECT_EQ(report->manifest.error_count, 2u);
  for (size_t i = 0; i < huge.size(); ++i) {
    const WatchFileEntry& entry = report->manifest.entries[i + 1];
    EXPECT_EQ(entry.file_name, huge[i].first);
    EXPECT_EQ(entry.status, EntryStatus::error);
    EXPECT_EQ(entry.source_sha256, "");
    EXPECT_EQ(entry.message, "Extraction failed: Failed to load PDF '" + (inbox / huge[i].first).string() +
                                 "': the file is larger than the 1024 MiB a statement may be");
  }
  // Reading by path for the other commands refuses it the same way.
  const Result<pdf_ocr::PdfInMemory> read =
      pdf_ocr::read_pdf_file((inbox / "thirty-gigabytes.pdf").string(), files::FinalLink::refuse);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error(), "Failed to load PDF '" + (inbox / "thirty-gigabytes.pdf").string() +
                              "': the file is larger than the 1024 MiB a statement may be");
}

TEST(WatchFaultsHugeFile, MemoryRunningOutOnOneFileIsThatFilesErrorEntry) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  for (const char* name : {"a.pdf", "greedy-read.pdf", "greedy-parse.pdf", "greedy-write.pdf", "z.pdf"}) {
    write_bytes(inbox / name, name);
  }
  BatchSteps steps = stand_in_steps();
  const auto extract = steps.extract;
  const auto parse = steps.parse;
  steps.extract = [extract](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>& tesseract) {
    if (pdf.path.find("greedy-read") != std::string::npos) throw std::bad_alloc();
    return extract(pdf, tesseract);
  };
  steps.parse = [parse](pdf_ocr::StatementText text, std::string_view file_name) {
    if (file_name == "greedy-parse.pdf") throw std::bad_alloc();
    return parse(std::move(text), file_name);
  };
  // The second format of this one runs out of memory as it is written.
  steps.stage = [](const fs::path& target, std::string_view bytes) {
    if (target.filename() == "greedy-write.csv") throw std::bad_alloc();
    return atomic_write::stage_replacement(target, bytes);
  };
  const Result<WatchFolderRunReport> report =
      process_watch_folder_once(config_for(inbox, output, {"qbo", "csv"}), kClock, steps);
  ASSERT_TRUE(report.ok()) << report.error();
  ASSERT_EQ(report->manifest.entries.size(), 5u);
  EXPECT_EQ(report->manifest.reconciled_count, 2u);
  EXPECT_EQ(report->manifest.error_count, 3u);
  const std::vector<std::pair<size_t, std::string>> errors = {
      {2, "Failed to load PDF '" + (inbox / "greedy-read.pdf").string() + "': out of memory while reading the statement"},
      {1, "Failed to load PDF '" + (inbox / "greedy-parse.pdf").string() + "': out of memory while reading the statement"},
      {3, "Failed to write the exports of '" + (inbox / "greedy-write.pdf").string() + "': out of memory"}};
  for (const auto& [index, why] : errors) {
    const WatchFileEntry& entry = report->manifest.entries[index];
    EXPECT_EQ(entry.status, EntryStatus::error);
    EXPECT_EQ(entry.extraction_engine, "none");
    EXPECT_EQ(entry.transaction_count, 0u);
    EXPECT_TRUE(entry.exported_files.empty());
    EXPECT_EQ(entry.message, "Extraction failed: " + why);
  }
  EXPECT_EQ(watch_test::names_in(output), (std::vector<std::string>{"a.csv", "a.qbo", "reconciliation-manifest.json",
                                                                    "z.csv", "z.qbo"}));
}

// ---------------------------------------------------------------------------------------------------------
// Names apart only by bytes that are not UTF-8

// Waits, polling, until `done` holds or `limit` has passed; true when it holds.
bool wait_until(const std::function<bool()>& done, std::chrono::minutes limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(WatchFaultsNames, NamesApartOnlyInBytesThatAreNotUtf8AreWatchedApart) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  fs::create_directories(inbox);
  const std::string first = "a\xFF.pdf";
  const std::string second = "a\xFE.pdf";
  write_bytes(inbox / first, "one");
  write_bytes(inbox / second, "two");
  const InboxSnapshot snapshot = snapshot_pdf_dir(inbox);
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot.at(first).size, 3u);
  EXPECT_EQ(snapshot.at(second).size, 3u);

  WatchFolderManager manager([](const WatchFolderConfig& config) {
    return process_watch_folder_once(config, std::nullopt, stand_in_steps());
  });
  ASSERT_TRUE(manager.start(config_for(inbox, dir / "out", {"qbo"})).ok());
  // Only the one the system lists first changes: under one key for both, the one listed last would hide it.
  const Result<std::vector<std::string>> listed = list_directory_names(inbox);
  ASSERT_TRUE(listed.ok());
  write_bytes(inbox / listed->front(), "one, now longer");
  EXPECT_TRUE(wait_until([&] { return manager.get_status().total_runs == 2; }, std::chrono::minutes(2)))
      << "no run after the change";
  const WatchFolderStatus status = manager.stop();
  ASSERT_TRUE(status.last_report.has_value());
  // Both are read (their display names are made valid UTF-8; their paths are the files' own).
  EXPECT_EQ(status.last_report->manifest.entries.size(), 2u);
}

// ---------------------------------------------------------------------------------------------------------
// Stop while a long statement is read

// A PDF of `count` Letter pages with nothing on them: no text layer, so it goes to OCR page by page.
std::string blank_pages_pdf(size_t count) {
  testing::PdfFixture pdf;
  const int content = pdf.add_stream("");
  const std::vector<testing::FixturePage> pages(count, {"/Contents " + std::to_string(content) + " 0 R"});
  return pdf.bytes(testing::add_page_tree(pdf, pages));
}

pdf_ocr::PdfInMemory blank_pdf_in_memory(const ScratchDir& dir, size_t pages) {
  const fs::path path = dir / "blank.pdf";
  write_bytes(path, blank_pages_pdf(pages));
  Result<pdf_ocr::PdfInMemory> pdf = pdf_ocr::read_pdf_file(path.string(), files::FinalLink::refuse);
  EXPECT_TRUE(pdf.ok()) << pdf.error();
  return pdf.ok() ? std::move(pdf).value() : pdf_ocr::PdfInMemory{};
}

// Every reader, asked to stop before it starts, ends at once as stopped and reads no page.
TEST(WatchFaultsStop, EveryReaderEndsAsStoppedWhenTheStopIsRaised) {
  ScratchDir dir;
  const pdf_ocr::PdfInMemory pdf = blank_pdf_in_memory(dir, 40);
  const std::string load_stopped = "Failed to load PDF '" + pdf.path + "': the read was stopped";
  const std::atomic<bool> raised{true};
  const stop_request::Scope scope(raised);

  const Result<pdf_ocr::PdfPageLayouts> layouts = pdf_ocr::read_content_stream_layouts(pdf);
  ASSERT_FALSE(layouts.ok());
  EXPECT_EQ(layouts.error(), load_stopped);

  const Result<pdf_ocr::PdfSpanExtraction> program = pdf_ocr::ocr_pdf_with_tesseract(pdf, std::string("tesseract"));
  ASSERT_FALSE(program.ok());
  EXPECT_EQ(program.error(), "Tesseract OCR stopped before page 1: the read was stopped");

  // The program's bridge client hands the module this thread's stop request, for recognition and text runs.
  const Result<pdf_ocr::PdfSpanExtraction> bridge =
      pdf_ocr::call_bridge(bridge_loader::ocr_pdf_spans_from_memory_json, bridge_loader::free_json, pdf, true);
  ASSERT_FALSE(bridge.ok());
  EXPECT_EQ(bridge.error(), "Text recognition stopped before page 1: the read was stopped");
  const Result<pdf_ocr::PdfSpanExtraction> text_runs = pdf_ocr::call_bridge(
      bridge_loader::extract_pdf_text_spans_from_memory_json, bridge_loader::free_json, pdf, false);
  ASSERT_FALSE(text_runs.ok());
  EXPECT_EQ(text_runs.error(), "Text reading stopped before page 1: the read was stopped");

  for (const std::optional<std::string>& tesseract : {std::optional<std::string>(), std::optional<std::string>("tesseract")}) {
    const Result<pdf_ocr::StatementText> text = pdf_ocr::read_statement_text(pdf, false, tesseract);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), load_stopped);
  }
}

std::atomic<int> pages_allowed{0};
int stop_when_pages_are_used() { return pages_allowed.fetch_sub(1) <= 0 ? 1 : 0; }

// The module asks before each page, so a recognition stopped during page 2 ends before page 3.
TEST(WatchFaultsStop, TheRecogniserInTheModuleStopsBetweenPages) {
  ScratchDir dir;
  const pdf_ocr::PdfInMemory pdf = blank_pdf_in_memory(dir, 6);
  pages_allowed = 2;
  char* answer = qv_linux_ocr_pdf_spans_from_memory_until_stopped_json(pdf.path.c_str(), pdf.bytes.data(),
                                                                       pdf.bytes.size(), stop_when_pages_are_used);
  ASSERT_NE(answer, nullptr);
  const Result<pdf_ocr::BridgeAnswer> read = pdf_ocr::read_bridge_answer(answer);
  qv_linux_free_json(answer);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->error, "Text recognition stopped before page 3: the read was stopped");

  // Never asked to stop, it reads every page.
  char* whole = qv_linux_ocr_pdf_spans_from_memory_until_stopped_json(pdf.path.c_str(), pdf.bytes.data(),
                                                                      pdf.bytes.size(), nullptr);
  ASSERT_NE(whole, nullptr);
  const Result<pdf_ocr::BridgeAnswer> all = pdf_ocr::read_bridge_answer(whole);
  qv_linux_free_json(whole);
  ASSERT_TRUE(all.ok()) << all.error();
  EXPECT_EQ(all->error, std::nullopt);
  EXPECT_EQ(all->page_count, 6u);
}

// A stand-in tesseract that marks each page it is given and takes a second over it, with no words found.
fs::path install_slow_tesseract(const ScratchDir& dir) {
  const fs::path program = dir / "slow-tesseract";
  write_bytes(program, "#!/bin/sh\n: > '" + (dir / "a-page-was-read").string() + "'\nsleep 1\nexit 0\n");
  fs::permissions(program, fs::perms::owner_all);
  return program;
}

// The Tesseract programs' route, raised during a page, ends before the next one.
TEST(WatchFaultsStop, TheTesseractProgramsRouteStopsBetweenPages) {
  ScratchDir dir;
  const pdf_ocr::PdfInMemory pdf = blank_pdf_in_memory(dir, 200);
  const fs::path program = install_slow_tesseract(dir);
  std::atomic<bool> raised{false};
  std::thread raiser([&] {
    if (!wait_until([&] { return fs::exists(dir / "a-page-was-read"); }, std::chrono::minutes(5))) {
      ADD_FAILURE() << "the stand-in tesseract was never run";
    }
    raised = true;
  });
  Result<pdf_ocr::PdfSpanExtraction> result = Error{""};
  {
    const stop_request::Scope scope(raised);
    result = pdf_ocr::ocr_pdf_with_tesseract(pdf, program.string());
  }
  raiser.join();
  ASSERT_FALSE(result.ok());
  const std::string& error = result.error();
  const std::string prefix = "Tesseract OCR stopped before page ";
  ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_NE(error.find(": the read was stopped"), std::string::npos) << error;
  const int page = std::stoi(error.substr(prefix.size()));
  EXPECT_GE(page, 2);
  EXPECT_LT(page, 200);
}

// The reliability run's case: a statement of 2,000 blank pages read page by page (a second a page here), and
// Stop while the worker is inside it. Stop answers; the run records nothing, exports nothing and leaves the
// manifest as it was; the next start reads the file again.
TEST(WatchFaultsStop, StopAnswersWhileTheWorkerReadsALongStatement) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  const fs::path program = install_slow_tesseract(dir);
  WatchFolderConfig config = config_for(inbox, output, {"qbo"});
  config.tesseract_path = program.string();
  WatchFolderManager manager;
  ASSERT_TRUE(manager.start(config).ok());
  const std::string manifest = read_bytes(output / std::string(kManifestFileName));

  // Written whole before it takes its name, so that no run sees it half written.
  write_bytes(dir / "blank.partial", blank_pages_pdf(2000));
  fs::rename(dir / "blank.partial", inbox / "blank.pdf");
  ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "a-page-was-read"); }, std::chrono::minutes(5)))
      << "the worker never began to read the statement";
  std::future<WatchFolderStatus> stopping = std::async(std::launch::async, [&manager] { return manager.stop(); });
  // Read whole, the statement would take over half an hour.
  ASSERT_EQ(stopping.wait_for(std::chrono::minutes(5)), std::future_status::ready)
      << "Stop gave no answer within 5 minutes while the worker read the statement";
  const WatchFolderStatus stopped = stopping.get();
  EXPECT_FALSE(stopped.running);
  EXPECT_EQ(stopped.total_runs, 1u);
  EXPECT_EQ(stopped.last_error, std::nullopt);
  EXPECT_EQ(read_bytes(output / std::string(kManifestFileName)), manifest);
  EXPECT_FALSE(fs::exists(output / "blank.qbo"));

  // Started again (with a recogniser that is not there, so that the reading ends soon), the file is read again.
  config.tesseract_path = (dir / "no-such-tesseract").string();
  const Result<WatchFolderStatus> restarted = manager.start(config);
  ASSERT_TRUE(restarted.ok()) << restarted.error();
  ASSERT_TRUE(restarted->last_report.has_value());
  ASSERT_EQ(restarted->last_report->manifest.entries.size(), 1u);
  const WatchFileEntry& entry = restarted->last_report->manifest.entries[0];
  EXPECT_EQ(entry.file_name, "blank.pdf");
  EXPECT_EQ(entry.status, EntryStatus::error);
  EXPECT_NE(entry.message.find("Failed to invoke local Tesseract"), std::string::npos) << entry.message;
  manager.stop();
}

}  // namespace
}  // namespace quorvel::watch_folder
