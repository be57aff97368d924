// What a batch run changes in its output folder, and the order it changes it in, so that the manifest on disk
// is true at every instant: after a failure, and after a crash at any point, too.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/atomic_write.h"
#include "support/result.h"
#include "watch/watch_folder.h"

namespace quorvel::watch_folder {

// Called before each change a run makes to its output folder once every file of it is written, with the file
// concerned; an error fails that change as the system's own error would.
using ChangeHook = std::function<Status(const std::filesystem::path& target)>;

// A run's changes, kept apart until every file of the run is written: exports staged under temporary names
// beside their targets, and the export names of statements held for review. Dropped without being put in place,
// the staged files are removed and the folder is as the run found it.
class OutputChanges {
 public:
  void add_export(const std::filesystem::path& requested, atomic_write::StagedFile staged);
  void withhold(const std::filesystem::path& requested);

  // The manifest to put in place before any export is touched: the one on disk at `manifest_path` without the
  // entries that list a file this run replaces or removes (compared by file name, ignoring ASCII case), its
  // counts made to match. Nothing when no manifest stands there or the run touches none of its files. One that
  // stands there but cannot be read as a manifest vouches for nothing: it gives way to `run` without entries.
  [[nodiscard]] std::optional<ReconciliationManifest> interim_manifest(const std::filesystem::path& manifest_path,
                                                                       const ReconciliationManifest& run) const;

  // Puts the run in place: the interim manifest (when there is one), then the withheld exports removed, the
  // staged exports renamed over their targets, and the run's manifest last. Each step is one rename or removal,
  // so whenever the run stops (an error, a crash) the manifest on disk is the earlier one, the interim one or
  // the new one, and each lists only exports that stand there with the content it names. A failed step ends the
  // run there; nothing already done is undone, since that could take away a file the manifest on disk lists.
  [[nodiscard]] Status put_in_place(atomic_write::StagedFile* interim, atomic_write::StagedFile& manifest,
                                    const std::filesystem::path& manifest_path, const ChangeHook& before_change);

 private:
  std::vector<atomic_write::StagedFile> exports_;
  std::vector<std::filesystem::path> withheld_;
  std::set<std::string> touched_names_;  // ASCII lower case
};

// Sets a manifest's file count and the three status counts from its entries.
void count_entries(ReconciliationManifest& manifest);

}  // namespace quorvel::watch_folder
