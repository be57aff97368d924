// The headless self-test: the whole native pipeline over three sample statements, reported as JSON.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "routes/pdf_ocr.h"
#include "support/result.h"

namespace quorvel::selftest {

inline constexpr std::string_view kChaseSample = "chase-business-3p.pdf";
inline constexpr std::string_view kTamperedSample = "tampered-discrepancy.pdf";
inline constexpr std::string_view kScannedSample = "scanned-chase-image.pdf";

inline constexpr std::string_view kNativeCoreCheck = "native_core_reconciliation";
inline constexpr std::string_view kScannedOcrCheck = "offline_scanned_pdf_ocr_reconciliation";
inline constexpr std::string_view kWatchFolderCheck = "watch_folder_batch_pipeline";

inline constexpr std::string_view kMissingSamplesLine =
    "[headless-selftest] ERROR: Could not locate samples directory containing chase-business-3p.pdf. "
    "Pass --samples-dir <path>.";

struct CheckResult {
  std::string name;
  bool passed = false;
  std::string detail;  // one line: what was verified, or why the check failed
  bool operator==(const CheckResult&) const = default;
};

struct SelftestReport {
  std::string app;
  std::string version;
  std::string os;
  std::string arch;
  std::string ocr_engine;
  std::string samples_dir;  // path text, invalid UTF-8 as U+FFFD
  bool all_passed = false;
  std::vector<CheckResult> checks;  // in the order they ran
  bool operator==(const SelftestReport&) const = default;
};

// Where the default search for the samples starts; each place is absent when it cannot be read.
struct SearchPlaces {
  std::optional<std::filesystem::path> current_dir;
  std::optional<std::filesystem::path> executable;  // the program file itself
};
// This process's current directory and executable.
[[nodiscard]] SearchPlaces process_search_places();

// The default candidates in search order: the current directory joined with "apps/web/public/samples",
// "../apps/web/public/samples" and "../../apps/web/public/samples"; then the executable's directory and up
// to seven of its ancestors, each joined with "apps/web/public/samples" and then with "samples". Nothing is
// normalised.
[[nodiscard]] std::vector<std::filesystem::path> sample_dir_candidates(const SearchPlaces& places);

// A given path that is an existing directory is used as it stands, samples or not; otherwise the first
// candidate holding an entry named "chase-business-3p.pdf". The error is the missing-samples line.
[[nodiscard]] Result<std::filesystem::path> locate_samples_dir(const std::optional<std::string>& given,
                                                               const SearchPlaces& places);

// The three checks in order; a failing check does not stop the later ones. `clock` stamps the batch run.
// The text-layer and OCR routes are `routes`, for the checks' own extractions and for the batch run.
[[nodiscard]] std::vector<CheckResult> run_checks(const std::filesystem::path& samples_dir, uint64_t clock,
                                                  const pdf_ocr::SpanRoutes& routes);

// The report of a run over `samples_dir`: this program and machine, the checks, and whether all passed.
[[nodiscard]] SelftestReport make_report(const std::filesystem::path& samples_dir, std::vector<CheckResult> checks);
// The report as JSON indented by two blanks per level, without a final line break.
[[nodiscard]] std::string report_json(const SelftestReport& report);

// Finds the samples, runs the checks and writes the report and a line break to standard output (or, without
// samples, the missing-samples line to standard error). The exit status: 0 when every check passed, else 1.
[[nodiscard]] int run_headless_selftest(const std::optional<std::string>& samples_dir);
[[nodiscard]] int run_headless_selftest(const std::optional<std::string>& samples_dir,
                                        const pdf_ocr::SpanRoutes& routes);

}  // namespace quorvel::selftest
