// Test helpers for the watch folder: scratch directories, whole-file reads and writes, an outside SHA-256.
#pragma once

#include <openssl/evp.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "watch/watch_folder_run.h"

namespace quorvel::watch_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "quorvel-watch-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void write_bytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The names in a directory (not descending), sorted by bytes.
inline std::vector<std::string> names_in(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// SHA-256 by OpenSSL, as lower-case hex.
inline std::string openssl_sha256_hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static const char* const kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

inline fs::path sample_pdf(const std::string& name) {
  return fs::path(QUORVEL_SOURCE_DIR) / "apps" / "web" / "public" / "samples" / name;
}

// One transaction of $12.50 paid to `payee`, from a beginning balance of $1.00; the printed ending balance is
// `discrepancy` cents short of the computed one, and the summary's reconciled flag is `reconciled`.
inline types::StatementResult stand_in_statement(std::string_view file_name, std::string payee, int64_t discrepancy,
                                                 bool reconciled) {
  types::StatementResult statement;
  statement.metadata.file_name = std::string(file_name);
  statement.metadata.bank_name = "Stand-in Bank";
  types::Transaction transaction;
  transaction.id = "tx-0001";
  transaction.date = "2024-03-01";
  transaction.payee = std::move(payee);
  transaction.description = std::string(file_name);
  transaction.amount_cents = 1250;
  transaction.fitid = "QV00";
  statement.transactions.push_back(transaction);
  types::ReconciliationSummary& summary = statement.reconciliation;
  summary.beginning_balance_cents = 100;
  summary.computed_ending_balance_cents = 1350;
  summary.statement_ending_balance_cents = 1350 - discrepancy;
  summary.discrepancy_cents = discrepancy;
  summary.reconciled = reconciled;
  summary.status_message = "stand-in verdict";
  return statement;
}

// Batch steps without PDFs: extraction fails for names holding "unreadable" and counts as OCR for names holding
// "SCAN"; statements reconcile unless the name holds "review" (a discrepancy of 4250) or "flagged" (reconciled
// flag set, yet one cent off). The payee carries the file name so that export contents tell statements apart.
inline watch_folder::BatchSteps stand_in_steps(std::vector<std::string>* extracted = nullptr) {
  watch_folder::BatchSteps steps;
  steps.extract = [extracted](const pdf_ocr::PdfInMemory& pdf, const std::optional<std::string>&) {
    const std::string& path = pdf.path;
    if (extracted != nullptr) extracted->push_back(std::filesystem::path(path).filename().string());
    if (path.find("unreadable") != std::string::npos) {
      return Result<pdf_ocr::StatementText>(Error{"no text on any page"});
    }
    pdf_ocr::PdfSpanExtraction extraction;
    extraction.engine = "stand_in";
    extraction.used_ocr = path.find("SCAN") != std::string::npos;
    extraction.spans.push_back(types::PageSpan{1, 0, 0, 1, 1, path});
    return Result<pdf_ocr::StatementText>(pdf_ocr::text_of_spans(std::move(extraction)));
  };
  steps.parse = [](const pdf_ocr::StatementText&, std::string_view file_name) {
    const bool review = file_name.find("review") != std::string_view::npos;
    const bool flagged = file_name.find("flagged") != std::string_view::npos;
    return stand_in_statement(file_name, std::string(file_name), review ? 4250 : flagged ? 1 : 0, !review);
  };
  return steps;
}

}  // namespace quorvel::watch_test
