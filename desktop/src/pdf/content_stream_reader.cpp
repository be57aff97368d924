// The text layer read page by page: the document opened once, its pages handed to workers or read by the
// document itself, each within the reading's memory budget and the thread's stop request.
#include "pdf/content_stream_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "pdf/joined_pages.h"
#include "pdf/page_outcome.h"
#include "pdf/page_text.h"
#include "pdf/page_workers.h"
#include "pdf/qpdf_document.h"
#include "pdf/text_font.h"
#include "support/freed_memory.h"
#include "support/memory_account.h"
#include "support/process.h"
#include "support/stop_request.h"
#include "support/text.h"
#include "support/thread_jobs.h"

namespace quorvel::pdf_ocr {
namespace {

// From this many pages on, what a released document held is handed back: a thousand pages leave about 8 MiB
// free, which the statement's rows soon take again (handed back, it would only be faulted in again); five
// thousand leave about 37 MiB.
constexpr uint32_t kGiveBackPages = 2000;

// The whole file in memory: qpdf then resolves objects from the buffer instead of seeking and reading the
// file for each one, which on a long statement costs more than all the rest of the reading.
Result<std::string> read_whole_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    return make_error("open " + text::sanitize_utf8(path) + ": " + process::os_error_text(error));
  }
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return make_error("read " + text::sanitize_utf8(path) + ": " + process::os_error_text(error));
    }
    if (got == 0) break;
    try {
      bytes.append(buffer, static_cast<size_t>(got));
    } catch (const std::bad_alloc&) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  return bytes;
}

// The document of the PDF at `pdf_path`: its file read now, or `bytes` when they were read from it before (the
// caller's bytes outlive the reading, so the document reads them where they are).
Result<std::unique_ptr<PdfDocument>> open_document(const std::string& pdf_path, const std::string* bytes,
                                                   ReadingBudget& budget) {
  std::string file;
  if (!bytes) {
    Result<std::string> read = read_whole_file(pdf_path);
    if (!read) return make_error(load_error(pdf_path, read.error()));
    file = std::move(read).value();
  }
  Result<std::unique_ptr<PdfDocument>> document = bytes ? PdfDocument::open_borrowed(*bytes, pdf_path, budget)
                                                        : PdfDocument::open(std::move(file), pdf_path, budget);
  if (!document) return make_error(load_error(pdf_path, document.error()));
  return document;
}

// Reads every page, keeping what `keep` asks of it, and hands the pages to `join` (outcomes, page count, path,
// budget) for the result.
template <typename Join>
auto read_on_workers(const std::string& pdf_path, const std::string* bytes, ReadingBudget& budget, Keep keep,
                     Join join) -> decltype(join(std::declval<std::vector<PageOutcome>&>(), uint32_t{}, pdf_path,
                                                 std::as_const(budget))) {
  Result<std::unique_ptr<PdfDocument>> opened = open_document(pdf_path, bytes, budget);
  if (!opened) return make_error(opened.error());
  PdfDocument& document = **opened;
  const uint32_t page_count = document.page_count();
  std::vector<PageOutcome> outcomes(page_count);
  PageText text;  // for the pages this thread reads
  Keeping keeping(keep);
  {
    PageWorkers workers(worker_count(page_count), outcomes, budget, keeping);
    // The document is read on this thread only, page after page, as the serial reading does; a stop request
    // (stop_request.h) ends it between pages.
    for (uint32_t index = 0; index < page_count && !budget.exhausted() && !stop_request::requested(); ++index) {
      const PageFrame frame = page_frame(document.media_box(index));
      StoredPageContent stored = document.stored_content(index);
      switch (stored.route) {
        case StoredPageContent::Route::stored:
          workers.submit(PageJob{index, frame, std::move(stored.streams), document.page_fonts(index)});
          break;
        case StoredPageContent::Route::unreadable:
          outcomes[index] = failed_page(PageFailure::unreadable);
          break;
        case StoredPageContent::Route::document:
          outcomes[index] = document_page_outcome(document, index, frame, budget, keeping, text);
          break;
      }
    }
    workers.join();
  }
  if (stop_request::requested()) return make_error(load_error(pdf_path, stop_request::kStopped));
  for (uint32_t index = 0; index < page_count && !budget.exhausted(); ++index) {
    PageOutcome& outcome = outcomes[index];
    if (outcome.state == PageOutcome::State::document_route) {
      outcome = document_page_outcome(document, index, outcome.frame, budget, keeping, text);
    }
  }
  // Releasing a long document costs about as much as joining its pages: both at once. Without a thread the
  // document goes before the pages are joined, not after; should joining throw, the helper is joined on the way
  // out, before the document's holder goes.
  std::unique_ptr<PdfDocument> held = std::move(*opened);
  threads::Helpers release(page_count >= kPagesPerWorker && threads::spare_cores(1) > 0 ? 1 : 0,
                           [&held] { held.reset(); });
  if (release.count() == 0) held.reset();
  auto joined = join(outcomes, page_count, pdf_path, std::as_const(budget));
  release.join();
  // The document's objects were taken on this thread while it read, among blocks that stay: freed, most of them
  // would stay resident beside what the statement takes next.
  if (page_count >= kGiveBackPages) freed_memory::give_back();
  return joined;
}

Result<PdfSpanExtraction> spans_on_workers(const std::string& pdf_path, const std::string* bytes,
                                           ReadingBudget& budget) {
  return read_on_workers(pdf_path, bytes, budget, Keep::spans, joined_spans);
}

Result<PdfPageLayouts> layouts_on_workers(const std::string& pdf_path, const std::string* bytes,
                                          ReadingBudget& budget) {
  return read_on_workers(pdf_path, bytes, budget, Keep::layout, joined_layouts);
}

Result<PdfSpanExtraction> read_serially(const std::string& pdf_path, const std::string* bytes,
                                        ReadingBudget& budget) {
  Result<std::unique_ptr<PdfDocument>> opened = open_document(pdf_path, bytes, budget);
  if (!opened) return make_error(opened.error());
  PdfDocument& document = **opened;
  std::vector<PageOutcome> outcomes(document.page_count());
  PageText text;
  Keeping spans(Keep::spans);
  for (uint32_t index = 0; index < document.page_count() && !stop_request::requested(); ++index) {
    outcomes[index] =
        document_page_outcome(document, index, page_frame(document.media_box(index)), budget, spans, text);
    if (outcomes[index].state == PageOutcome::State::failed) break;
  }
  if (stop_request::requested()) return make_error(load_error(pdf_path, stop_request::kStopped));
  return joined_spans(outcomes, document.page_count(), pdf_path, budget);
}

// Running out of memory anywhere in the reading ends it with an error: never an abort, never a lost page.
template <typename Reading>
auto within_memory(const std::string& pdf_path, const std::string* bytes, uint64_t budget_bytes, Reading reading)
    -> decltype(reading(pdf_path, bytes, std::declval<ReadingBudget&>())) {
  ReadingBudget budget(budget_bytes);
  try {
    const memory_account::Carrying carrying(&budget.memory());
    return reading(pdf_path, bytes, budget);
  } catch (const std::bad_alloc&) {
    return make_error(load_error(
        pdf_path, budget.exhausted() ? over_budget_text(budget) : "out of memory while reading the document"));
  }
}

// Only the form draws of every page counted: the first page past the limit fails with the reader's error. What
// cannot be opened or decoded passes, for the route given the document to answer as it does. A stop request
// ends it as stopped.
Status form_draws_checked(const std::string& pdf_path, const std::string* bytes, ReadingBudget& budget) {
  Result<std::unique_ptr<PdfDocument>> opened = open_document(pdf_path, bytes, budget);
  if (!opened) return ok_status();
  PdfDocument& document = **opened;
  for (uint32_t index = 0; index < document.page_count(); ++index) {
    // Counting is a reading of its own, as long as the document: a stop request ends it between pages.
    if (stop_request::requested()) return make_error(load_error(pdf_path, stop_request::kStopped));
    if (document.count_form_draws(index) == ContentRead::too_many_forms) {
      return make_error(load_error(pdf_path, failure_text(PageFailure::too_many_forms, index + 1, budget)));
    }
  }
  return ok_status();
}

}  // namespace

Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path) {
  return extract_content_stream_spans(pdf_path, kDefaultReadingBudgetBytes);
}

Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path, uint64_t budget_bytes) {
  return within_memory(pdf_path, nullptr, budget_bytes, spans_on_workers);
}

Result<PdfSpanExtraction> extract_content_stream_spans(const PdfInMemory& pdf) {
  return within_memory(pdf.path, &pdf.bytes, kDefaultReadingBudgetBytes, spans_on_workers);
}

Result<PdfPageLayouts> read_content_stream_layouts(const std::string& pdf_path, uint64_t budget_bytes) {
  return within_memory(pdf_path, nullptr, budget_bytes, layouts_on_workers);
}

Result<PdfPageLayouts> read_content_stream_layouts(const PdfInMemory& pdf) {
  return within_memory(pdf.path, &pdf.bytes, kDefaultReadingBudgetBytes, layouts_on_workers);
}

Result<PdfSpanExtraction> extract_content_stream_spans_serially(const std::string& pdf_path, uint64_t budget_bytes) {
  return within_memory(pdf_path, nullptr, budget_bytes, read_serially);
}

Status refuse_form_draws_past_limit(const std::string& pdf_path) {
  return within_memory(pdf_path, nullptr, kDefaultReadingBudgetBytes, form_draws_checked);
}

Status refuse_form_draws_past_limit(const PdfInMemory& pdf) {
  return within_memory(pdf.path, &pdf.bytes, kDefaultReadingBudgetBytes, form_draws_checked);
}

bool is_size_limit_error(std::string_view error) {
  const auto contains = [&](std::string_view part) { return error.find(part) != std::string_view::npos; };
  return contains("': out of memory while reading") || contains(" of memory allowed for reading one document") ||
         contains(" of content once decoded") || contains(" draws forms more than ");
}

void emit_measured_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view shown, double x,
                        double y, double width, double font_size) {
  const std::string_view trimmed = text::trim(shown);
  if (trimmed.empty()) return;
  const std::optional<Placement> placed = placement_of(x, y, width, font_size);
  if (!placed) return;
  spans.push_back(types::PageSpan{page, placed->x, placed->y, placed->width, placed->height, std::string(trimmed)});
}

void emit_content_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view shown, double x, double y,
                       double font_size) {
  const std::string_view trimmed = text::trim(shown);
  emit_measured_text(spans, page, trimmed, x, y,
                     static_cast<double>(character_count(trimmed)) * font_size * kEstimatedAdvancePerCharacter,
                     font_size);
}

std::string decode_pdf_latin_bytes(std::string_view bytes) {
  std::string decoded;
  decoded.reserve(bytes.size());
  std::vector<ShownGlyph> glyphs;
  decode_shown(nullptr, bytes, decoded, glyphs);
  return decoded;
}

}  // namespace quorvel::pdf_ocr