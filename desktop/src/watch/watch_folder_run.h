// One batch run of the watch folder: every PDF of the inbox read, parsed, checked, exported and summarised.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "routes/statement_text.h"
#include "spans/pdf_spans.h"
#include "support/atomic_write.h"
#include "statement/types.h"
#include "support/result.h"
#include "watch/watch_folder.h"

namespace quorvel::watch_folder {

inline constexpr std::string_view kManifestFileName = "reconciliation-manifest.json";
// The error of a run that a stop request (stop_request.h) ended before its last PDF was read.
inline constexpr std::string_view kRunStopped = "Watch folder run stopped";

// How a run gets the positioned text of one PDF and the statement from it. The program uses the text-layer
// and OCR routes and the statement engine; tests may stand in their own. `extract` is given the PDF as the run
// read it (and hashed it), never only its path, so that the figures and the digest come from the same bytes.
struct BatchSteps {
  std::function<Result<pdf_ocr::StatementText>(const pdf_ocr::PdfInMemory& pdf,
                                               const std::optional<std::string>& tesseract_path)>
      extract;
  // The text is the step's own: the engine releases it as it goes.
  std::function<types::StatementResult(pdf_ocr::StatementText text, std::string_view file_name)> parse;
  // Writes one file of the run (an export or the manifest) under a temporary name beside its target, as
  // atomic_write::stage_replacement does; tests stand in a disk that fails. Left empty, that function is used.
  std::function<Result<atomic_write::StagedFile>(const std::filesystem::path& target, std::string_view bytes)> stage;
  // Called before each change a run makes to the output folder once all its files are written (a manifest or
  // an export put in place, an export removed), with the file concerned; an error fails that change as the
  // system's would. Tests look at the folder there, or end the process. Left empty, every change is made.
  std::function<Status(const std::filesystem::path& target)> before_change;
};
[[nodiscard]] BatchSteps default_batch_steps();

// Takes every PDF of the inbox (regular files, names not starting with ".", extension "pdf" in any case) in
// byte order of their names; exports each statement that reconciles to the cent in the configured formats into
// the output directory, holds every other one for review, and writes the manifest there. `clock` (seconds since
// the epoch) stamps the manifest and every entry; the wall clock when absent.
//
// Each PDF is read once, without waiting on what is not a regular file (a FIFO or device put in a PDF's place
// after the scan becomes that file's error entry). Within one run each PDF's exports get a name of their own: a
// base name that an earlier PDF of the run already uses (ignoring ASCII case, as some file systems do) gets
// "-2", "-3", ... so that no statement's exports replace another's.
//
// A statement held for review removes the files at its own export names (left by an earlier run in which the
// same PDF reconciled), so the output folder never holds exports the manifest does not vouch for.
//
// The run changes the output folder as one step: every export and the manifest are first written under
// temporary names, and only when all of them are written are they put in place. A run that fails before that
// (a full disk, an export that cannot be written) leaves the folder as it found it: the earlier manifest and
// the exports it lists, whole, with every chosen format of a statement or none. Putting in place keeps the
// manifest on disk true at every instant, whatever stops the run there: first a manifest without the entries
// whose files the run is about to replace or remove, then the removals and renames, then the run's manifest.
// Exports it does not list may then stand in the folder; the next run replaces or removes them. A run starts by
// removing the temporary files that a process which ended abruptly left behind.
//
// A PDF whose export names the output folder cannot hold (longer than its file system allows) becomes an
// "error" entry before anything is written, and the other PDFs are exported as usual.
//
// Problems of one PDF become its entry, running out of memory on it included; the run itself fails only on its
// directories (one holding a NUL character included), on an export file (written or removed) or on the manifest.
// Under a stop request scope (stop_request.h) that is raised, the run ends as kRunStopped between PDFs or when
// the routes end a read early, and changes nothing. Runs in one process never overlap: a run that starts while
// another is under way waits for it.
[[nodiscard]] Result<WatchFolderRunReport> process_watch_folder_once(const WatchFolderConfig& config,
                                                                     std::optional<uint64_t> clock = std::nullopt);
[[nodiscard]] Result<WatchFolderRunReport> process_watch_folder_once(const WatchFolderConfig& config,
                                                                     std::optional<uint64_t> clock,
                                                                     const BatchSteps& steps);

// The name the exports of a PDF share: the stem of the file name (before its last "."), each character other
// than an ASCII letter, digit or "-" turned into one "_"; "statement" when nothing is left.
[[nodiscard]] std::string export_base_name(std::string_view file_name);

}  // namespace quorvel::watch_folder
