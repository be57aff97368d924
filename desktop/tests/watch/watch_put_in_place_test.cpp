// A run putting its files in place: the manifest on disk stays true whatever stops the run, a name the output
// folder cannot hold is one PDF's error, and what a killed run left staged is removed by the next one.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/dispatch.h"
#include "routes/pdf_ocr.h"
#include "watch/watch_folder.h"
#include "watch/watch_folder_run.h"
#include "watch_fixture.h"

namespace quorvel::watch_folder {
namespace {

namespace fs = std::filesystem;
using watch_test::names_in;
using watch_test::read_bytes;
using watch_test::ScratchDir;
using watch_test::write_bytes;

const std::vector<std::string> kAllFormats = {"qbo", "iif", "csv", "xero", "xlsx"};

// The statement a stand-in PDF holds: its bytes are the payee, so that exports tell versions apart, and bytes
// holding "tampered" do not reconcile.
types::StatementResult statement_of(std::string_view file_name, const std::string& bytes) {
  const bool tampered = bytes.find("tampered") != std::string::npos;
  return watch_test::stand_in_statement(file_name, bytes, tampered ? 4250 : 0, !tampered);
}

BatchSteps steps_of_statement_of() {
  BatchSteps steps;
  steps.extract = [](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>&) {
    pdf_ocr::PdfSpanExtraction extraction;
    extraction.engine = "stand_in";
    extraction.spans.push_back(types::PageSpan{1, 0, 0, 1, 1, pdf.bytes});
    return Result<pdf_ocr::StatementText>(pdf_ocr::text_of_spans(std::move(extraction)));
  };
  steps.parse = [](pdf_ocr::StatementText text, std::string_view file_name) {
    return statement_of(file_name, text.extraction.spans.front().text);
  };
  return steps;
}

std::optional<exporter::ExportFormat> format_of_export(const std::string& path) {
  const auto ends_with = [&path](std::string_view suffix) {
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends_with("_audit.xlsx")) return exporter::ExportFormat::xlsx;
  if (ends_with("_xero.csv")) return exporter::ExportFormat::xero_csv;
  if (ends_with(".csv")) return exporter::ExportFormat::standard_csv;
  if (ends_with(".qbo")) return exporter::ExportFormat::qbo;
  if (ends_with(".iif")) return exporter::ExportFormat::iif;
  return std::nullopt;
}

// The inbox as each run saw it, by the run's clock: what the manifest of that run vouches for.
using InboxByRun = std::map<uint64_t, std::map<std::string, std::string>>;

std::map<std::string, std::string> inbox_contents(const fs::path& inbox) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : names_in(inbox)) contents[name] = read_bytes(inbox / name);
  return contents;
}

// The promise: every export the manifest on disk lists stands there with the content of the statement its
// entry names, as the run that wrote the manifest read it.
void expect_manifest_on_disk_true(const fs::path& output, const InboxByRun& inbox_by_run, const std::string& when) {
  SCOPED_TRACE(when);
  const fs::path manifest_path = output / std::string(kManifestFileName);
  if (!fs::exists(manifest_path)) return;
  const Result<ReconciliationManifest> manifest = parse_manifest(read_bytes(manifest_path));
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  const auto run = inbox_by_run.find(manifest->generated_at_unix);
  ASSERT_NE(run, inbox_by_run.end()) << "a manifest of no run: " << manifest->generated_at_unix;
  uint64_t reconciled = 0;
  for (const WatchFileEntry& entry : manifest->entries) {
    reconciled += entry.status == EntryStatus::reconciled ? 1 : 0;
    const auto pdf = run->second.find(entry.file_name);
    ASSERT_NE(pdf, run->second.end()) << entry.file_name;
    for (const std::string& file : entry.exported_files) {
      ASSERT_TRUE(fs::exists(file)) << file << " is listed but missing";
      const std::optional<exporter::ExportFormat> format = format_of_export(file);
      ASSERT_TRUE(format.has_value()) << file;
      const Result<exporter::ExportedFile> expected =
          exporter::export_statement(statement_of(entry.file_name, pdf->second), *format);
      ASSERT_TRUE(expected.ok());
      EXPECT_EQ(read_bytes(file), expected->bytes) << file << " does not hold " << entry.file_name;
    }
  }
  EXPECT_EQ(manifest->total_files, manifest->entries.size());
  EXPECT_EQ(manifest->reconciled_count, reconciled);
}

WatchFolderConfig config_for(const fs::path& inbox, const fs::path& output) {
  WatchFolderConfig config;
  config.inbox_dir = inbox.string();
  config.output_dir = output.string();
  config.export_formats = kAllFormats;
  return config;
}

std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> found;
  for (const std::string& name : names_in(folder)) {
    if (name.rfind(".quorvel-write-", 0) == 0) found.push_back(name);
  }
  return found;
}

// The folders of a second run that changes every kind of thing a run changes: the first run exports
// "a_b.pdf", "keep.pdf" and "turns.pdf"; then "turns.pdf" is tampered (its exports must go), "keep.pdf" is a new
// version (its exports are replaced), and "a b.pdf" arrives, which sorts first and takes the name "a_b" from
// "a_b.pdf" (whose exports move to "a_b-2").
struct TwoRuns {
  ScratchDir dir;
  fs::path inbox = dir / "inbox";
  fs::path output = dir / "out";
  InboxByRun inbox_by_run;
  static constexpr uint64_t kFirst = 100;
  static constexpr uint64_t kSecond = 200;

  TwoRuns() {
    fs::create_directories(inbox);
    write_bytes(inbox / "a_b.pdf", "a_b version 1");
    write_bytes(inbox / "keep.pdf", "keep version 1");
    write_bytes(inbox / "turns.pdf", "turns version 1");
    inbox_by_run[kFirst] = inbox_contents(inbox);
    const Result<WatchFolderRunReport> first = process_watch_folder_once(config(), kFirst, steps_of_statement_of());
    EXPECT_TRUE(first.ok()) << first.error();
    write_bytes(inbox / "turns.pdf", "turns version 2, tampered");
    write_bytes(inbox / "keep.pdf", "keep version 2");
    write_bytes(inbox / "a b.pdf", "a b version 1");
    inbox_by_run[kSecond] = inbox_contents(inbox);
  }
  WatchFolderConfig config() const { return config_for(inbox, output); }

  // The changes the second run makes once its files are written, in order.
  size_t count_changes() {
    ScratchDir copy;
    fs::copy(dir.path(), copy.path(), fs::copy_options::recursive);
    BatchSteps steps = steps_of_statement_of();
    auto changes = std::make_shared<size_t>(0);
    steps.before_change = [changes](const fs::path&) {
      ++*changes;
      return ok_status();
    };
    const Result<WatchFolderRunReport> report =
        process_watch_folder_once(config_for(copy / "inbox", copy / "out"), kSecond, steps);
    EXPECT_TRUE(report.ok()) << report.error();
    return *changes;
  }

  void expect_second_run_in_place(const Result<WatchFolderRunReport>& report) {
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->manifest.reconciled_count, 3u);
    EXPECT_EQ(report->manifest.needs_review_count, 1u);
    for (const char* gone : {"turns.qbo", "turns_audit.xlsx", "turns_xero.csv"}) {
      EXPECT_FALSE(fs::exists(output / gone)) << gone;
    }
    for (const char* there : {"a_b.qbo", "a_b-2.qbo", "keep_audit.xlsx", "keep_xero.csv"}) {
      EXPECT_TRUE(fs::exists(output / there)) << there;
    }
    EXPECT_EQ(temporaries_in(output), std::vector<std::string>{});
    expect_manifest_on_disk_true(output, inbox_by_run, "after the second run");
  }
};

TEST(WatchPutInPlace, TheManifestOnDiskIsTrueBeforeEveryChange) {
  TwoRuns runs;
  const size_t changes = runs.count_changes();
  EXPECT_GE(changes, 1 + 5 + 3 * 5 + 1) << "the interim manifest, five removals, fifteen exports, the manifest";
  BatchSteps steps = steps_of_statement_of();
  auto seen = std::make_shared<size_t>(0);
  steps.before_change = [&runs, seen](const fs::path& target) {
    expect_manifest_on_disk_true(runs.output, runs.inbox_by_run,
                                 "before change " + std::to_string(++*seen) + ", to " + target.string());
    return ok_status();
  };
  runs.expect_second_run_in_place(process_watch_folder_once(runs.config(), TwoRuns::kSecond, steps));
  EXPECT_EQ(*seen, changes);
}

// A rename or a removal the system refuses, at each step in turn: the run fails with that step's error, takes
// nothing away that the manifest on disk lists, and the next run puts everything in place.
TEST(WatchPutInPlace, AChangeTheSystemRefusesEndsTheRunWithTheManifestTrue) {
  const size_t changes = TwoRuns().count_changes();
  for (size_t refused = 0; refused < changes; ++refused) {
    SCOPED_TRACE("refused change " + std::to_string(refused + 1));
    TwoRuns runs;
    BatchSteps steps = steps_of_statement_of();
    auto count = std::make_shared<size_t>(0);
    auto refused_target = std::make_shared<fs::path>();
    steps.before_change = [count, refused, refused_target](const fs::path& target) -> Status {
      if ((*count)++ != refused) return ok_status();
      *refused_target = target;
      return Error{"Input/output error"};
    };
    const Result<WatchFolderRunReport> failed = process_watch_folder_once(runs.config(), TwoRuns::kSecond, steps);
    ASSERT_FALSE(failed.ok());
    const bool named = failed.error().rfind("Failed to write " + refused_target->string() + ": ", 0) == 0 ||
                       failed.error().rfind("Failed to write '" + refused_target->string() + "': ", 0) == 0 ||
                       failed.error().rfind("Failed to remove " + refused_target->string() + ": ", 0) == 0;
    EXPECT_TRUE(named) << failed.error() << " does not name " << *refused_target;
    EXPECT_NE(failed.error().find(": Input/output error"), std::string::npos) << failed.error();
    expect_manifest_on_disk_true(runs.output, runs.inbox_by_run, "after the failed run");
    EXPECT_EQ(temporaries_in(runs.output), std::vector<std::string>{});
    runs.expect_second_run_in_place(process_watch_folder_once(runs.config(), TwoRuns::kSecond, steps_of_statement_of()));
  }
}

// The process killed outright (as by a power cut or the out-of-memory killer) before each change in turn:
// what it leaves keeps the promise, and the next run removes its staged files and puts everything in place.
TEST(WatchPutInPlace, AKilledRunLeavesTheManifestTrueAndTheNextRunClearsUp) {
  const size_t changes = TwoRuns().count_changes();
  for (size_t killed_at = 0; killed_at <= changes; ++killed_at) {
    SCOPED_TRACE("killed before change " + std::to_string(killed_at + 1));
    TwoRuns runs;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      BatchSteps steps = steps_of_statement_of();
      size_t count = 0;
      steps.before_change = [&count, killed_at](const fs::path&) {
        if (count++ == killed_at) ::raise(SIGKILL);
        return ok_status();
      };
      const Result<WatchFolderRunReport> report = process_watch_folder_once(runs.config(), TwoRuns::kSecond, steps);
      ::_exit(report.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (killed_at < changes) {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child ended with " << status;
      EXPECT_FALSE(temporaries_in(runs.output).empty()) << "the killed run had staged files";
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    }
    expect_manifest_on_disk_true(runs.output, runs.inbox_by_run, "after the kill");
    runs.expect_second_run_in_place(process_watch_folder_once(runs.config(), TwoRuns::kSecond, steps_of_statement_of()));
  }
}

// A name that is legal in the inbox but whose "_xero.csv" export is longer than the file system allows.
TEST(WatchPutInPlace, AnExportNameTheFolderCannotHoldIsThatPdfsErrorEntry) {
  ScratchDir dir;
  const fs::path inbox = dir / "inbox";
  const fs::path output = dir / "out";
  fs::create_directories(inbox);
  for (const char* name : {"april.pdf", "march.pdf", "may.pdf"}) write_bytes(inbox / name, name);
  InboxByRun inbox_by_run;
  inbox_by_run[100] = inbox_contents(inbox);
  const Result<WatchFolderRunReport> first =
      process_watch_folder_once(config_for(inbox, output), 100, steps_of_statement_of());
  ASSERT_TRUE(first.ok()) << first.error();
  ASSERT_EQ(names_in(output).size(), 16u);

  const std::string long_name = std::string(249, 'L') + ".pdf";  // 253 bytes; its Xero export 258
  write_bytes(inbox / long_name, "long");
  inbox_by_run[200] = inbox_contents(inbox);
  inbox_by_run[300] = inbox_by_run[200];
  for (const uint64_t clock : {200, 300}) {  // and again: the inbox is not stuck on it
    SCOPED_TRACE("run at " + std::to_string(clock));
    const Result<WatchFolderRunReport> report =
        process_watch_folder_once(config_for(inbox, output), clock, steps_of_statement_of());
    ASSERT_TRUE(report.ok()) << report.error();
    EXPECT_EQ(report->manifest.reconciled_count, 3u);
    EXPECT_EQ(report->manifest.error_count, 1u);
    const WatchFileEntry& entry = report->manifest.entries.front();  // "L..." sorts before the lower-case names
    EXPECT_EQ(entry.file_name, long_name);
    EXPECT_EQ(entry.status, EntryStatus::error);
    EXPECT_EQ(entry.exported_files, std::vector<std::string>{});
    EXPECT_EQ(entry.message,
              "Export failed: the PDF's name is too long for its exports in the output folder: Failed to write " +
                  (output / (std::string(249, 'L') + "_xero.csv")).string() + ": File name too long");
    // All its formats or none: not even the ones whose names would fit.
    EXPECT_EQ(names_in(output).size(), 16u);
    EXPECT_FALSE(fs::exists(output / (std::string(249, 'L') + ".qbo")));
    expect_manifest_on_disk_true(output, inbox_by_run, "after the run");
  }
}

}  // namespace
}  // namespace quorvel::watch_folder
