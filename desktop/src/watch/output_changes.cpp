// A batch run's changes to its output folder, put in place in an order that keeps the manifest on disk true.
#include "watch/output_changes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <utility>

#include "support/process.h"
#include "support/regular_file.h"
#include "support/text.h"
#include "watch/watch_folder_files.h"

namespace quorvel::watch_folder {

namespace {

namespace fs = std::filesystem;

// A manifest lists a few hundred bytes per PDF; one past this is not ours and is read as vouching for nothing.
constexpr uint64_t kManifestReadBound = uint64_t{256} << 20;

std::string name_key(const fs::path& path) { return text::ascii_lower(path.filename().native()); }

// Only files and links are removed; a folder standing at such a name was never an export.
Status remove_withheld_export(const fs::path& target) {
  struct stat own {};
  if (::lstat(target.c_str(), &own) != 0 || !(S_ISREG(own.st_mode) || S_ISLNK(own.st_mode))) return ok_status();
  if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
    return Error{"Failed to remove " + path_text(target) + ": " + process::os_error_text(errno)};
  }
  return ok_status();
}

Status ask(const ChangeHook& before_change, const fs::path& target) {
  return before_change ? before_change(target) : ok_status();
}

// What the manifest on disk says, or nothing when it is not there; an unreadable one as an error.
std::optional<Result<ReconciliationManifest>> manifest_on_disk(const fs::path& manifest_path) {
  struct stat standing {};
  if (::stat(manifest_path.c_str(), &standing) != 0 && (errno == ENOENT || errno == ENOTDIR)) return std::nullopt;
  try {
    const Result<std::string> text =
        files::read_regular_file(manifest_path, files::FinalLink::follow, kManifestReadBound);
    if (!text) return Result<ReconciliationManifest>(Error{text.error()});
    return parse_manifest(*text);
  } catch (const std::bad_alloc&) {
    return Result<ReconciliationManifest>(Error{"out of memory"});
  }
}

}  // namespace

void count_entries(ReconciliationManifest& manifest) {
  manifest.total_files = manifest.entries.size();
  manifest.reconciled_count = 0;
  manifest.needs_review_count = 0;
  manifest.error_count = 0;
  for (const WatchFileEntry& entry : manifest.entries) {
    switch (entry.status) {
      case EntryStatus::reconciled:
        ++manifest.reconciled_count;
        break;
      case EntryStatus::needs_review:
        ++manifest.needs_review_count;
        break;
      case EntryStatus::error:
        ++manifest.error_count;
        break;
    }
  }
}

void OutputChanges::add_export(const fs::path& requested, atomic_write::StagedFile staged) {
  touched_names_.insert(name_key(requested));
  exports_.push_back(std::move(staged));
}

void OutputChanges::withhold(const fs::path& requested) {
  touched_names_.insert(name_key(requested));
  withheld_.push_back(requested);
}

std::optional<ReconciliationManifest> OutputChanges::interim_manifest(const fs::path& manifest_path,
                                                                      const ReconciliationManifest& run) const {
  std::optional<Result<ReconciliationManifest>> standing = manifest_on_disk(manifest_path);
  if (!standing) return std::nullopt;
  if (!standing->ok()) {
    ReconciliationManifest empty = run;
    empty.entries.clear();
    count_entries(empty);
    return empty;
  }
  ReconciliationManifest interim = std::move(*standing).value();
  const auto touches_this_run = [this](const WatchFileEntry& entry) {
    return std::any_of(entry.exported_files.begin(), entry.exported_files.end(), [this](const std::string& file) {
      return touched_names_.count(name_key(fs::path(file))) != 0;
    });
  };
  const auto kept_end = std::remove_if(interim.entries.begin(), interim.entries.end(), touches_this_run);
  if (kept_end == interim.entries.end()) return std::nullopt;
  interim.entries.erase(kept_end, interim.entries.end());
  count_entries(interim);
  return interim;
}

Status OutputChanges::put_in_place(atomic_write::StagedFile* interim, atomic_write::StagedFile& manifest,
                                   const fs::path& manifest_path, const ChangeHook& before_change) {
  const atomic_write::ReplacementPass pass;  // the process does not end halfway through a step
  const auto place = [&before_change](atomic_write::StagedFile& staged, const std::string& quoted_path) -> Status {
    Status s = ask(before_change, staged.target());
    if (s) s = atomic_write::put_in_place(staged);
    if (!s) return Error{"Failed to write " + quoted_path + ": " + s.error()};
    return ok_status();
  };
  std::string manifest_text = path_text(manifest_path);  // quoted, as the manifest's messages have it
  manifest_text.insert(manifest_text.begin(), '\'');
  manifest_text.push_back('\'');
  if (interim != nullptr) {
    if (Status s = place(*interim, manifest_text); !s) return s;
  }
  for (const fs::path& target : withheld_) {
    if (Status s = ask(before_change, target); !s) {
      return Error{"Failed to remove " + path_text(target) + ": " + s.error()};
    }
    if (Status s = remove_withheld_export(target); !s) return s;
  }
  for (atomic_write::StagedFile& staged : exports_) {
    if (Status s = place(staged, path_text(staged.target())); !s) return s;
  }
  return place(manifest, manifest_text);
}

}  // namespace quorvel::watch_folder
