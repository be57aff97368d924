// Text operators of each page interpreted into spans: no fonts, no graphics state, no text advance.
#include "pdf/content_stream_reader.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "pdf/plain_content.h"
#include "pdf/qpdf_document.h"
#include "pdf/stored_content.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

constexpr double kDefaultPageHeight = 792;
constexpr double kWidthPerCharacterEm = 0.52;
// A kerning offset this far left (in thousandths of an em) separates words in a TJ array.
constexpr double kWordGapOffset = -180;
// Sizes of 0.1 or less are ignored. Reals are read at single precision, where 0.1 lies a little above the
// double 0.1, so the bound is the single-precision value: a written "0.1" is ignored as well.
constexpr double kSmallestFontSize = static_cast<double>(0.1f);
constexpr size_t kContentBytesPerSpan = 64;

using Operands = OperandRun;

std::optional<double> number_of(const ContentOperand& operand) {
  if (operand.kind != ContentOperand::Kind::number) return std::nullopt;
  return operand.number;
}

double page_height(const MediaBox& media_box) {
  if (!media_box || media_box->size() <= 3) return kDefaultPageHeight;
  const double y0 = (*media_box)[1].value_or(0);
  const double y1 = (*media_box)[3].value_or(kDefaultPageHeight);
  const double height = std::fabs(y1 - y0);
  return height > 10 ? height : kDefaultPageHeight;
}

bool is_high_surrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void append_pdf_text(std::string& out, std::string_view bytes) {
  const auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  if (bytes.size() >= 4 && byte(0) == 0xFE && byte(1) == 0xFF) {
    const size_t units = (bytes.size() - 2) / 2;  // an odd last byte is ignored
    const auto unit = [&](size_t k) { return (byte(2 + 2 * k) << 8) | byte(3 + 2 * k); };
    for (size_t k = 0; k < units; ++k) {
      const uint32_t first = unit(k);
      if (is_high_surrogate(first) && k + 1 < units && is_low_surrogate(unit(k + 1))) {
        const uint32_t second = unit(++k);
        text::append_utf8(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
      } else if (is_high_surrogate(first) || is_low_surrogate(first)) {
        text::append_utf8(out, 0xFFFD);
      } else {
        text::append_utf8(out, first);
      }
    }
    return;
  }
  const auto is_ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
  if (std::all_of(bytes.begin(), bytes.end(), is_ascii)) {
    out.append(bytes);
    return;
  }
  for (const char c : bytes) {
    const auto value = static_cast<unsigned char>(c);
    if (value < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (value >> 6)));
      out.push_back(static_cast<char>(0x80 | (value & 0x3F)));
    }
  }
}

struct TextState {
  double x = 0;
  double y = 0;  // PDF user space, upward
  double font_size = 9;
  double leading = 12;
  bool in_text_object = false;
};

// The spans of one page.
class PageSpanCollector : public OperationVisitor {
 public:
  PageSpanCollector(uint32_t page_number, double height, size_t content_size)
      : page_(page_number), height_(height) {
    // Statement content shows a span for every few dozen bytes; the guess saves growing the list step by step.
    spans.reserve(content_size / kContentBytesPerSpan);
  }

  std::vector<types::PageSpan> spans;

  void restart() override {
    state_ = TextState{};
    spans.clear();
  }

  void operation(std::string_view name, Operands operands) override {
    // The quote operators move to the next line and show text; skipping them would lose whole lines.
    if (name.size() == 1) {
      if (name[0] == '\'') show_next_line(operands, 0);
      if (name[0] == '"') show_next_line(operands, 2);
      return;
    }
    if (name.size() != 2) return;
    if (name == "BT") {
      state_.x = 0;
      state_.y = 0;
      state_.in_text_object = true;
    } else if (name == "ET") {
      state_.in_text_object = false;
    } else if (name == "Tf") {
      set_font_size(operands);
    } else if (name == "TL") {
      if (operands.empty()) return;
      if (const auto leading = number_of(operands[0])) state_.leading = *leading;
    } else if (name == "Tm") {
      set_matrix(operands);
    } else if (name == "Td" || name == "TD") {
      move_line(operands, name == "TD");
    } else if (name == "T*") {
      state_.y -= state_.leading;
    } else if (name == "Tj") {
      if (!state_.in_text_object || operands.empty() || operands[0].kind != ContentOperand::Kind::string) return;
      show_string(operands[0].bytes);
    } else if (name == "TJ") {
      if (!state_.in_text_object || operands.empty() || operands[0].kind != ContentOperand::Kind::array) return;
      show_array(operands[0].items);
    }
  }

 private:
  void set_font_size(Operands operands) {
    if (operands.size() < 2) return;
    const auto size = number_of(operands[1]);
    if (size && std::fabs(*size) > kSmallestFontSize) state_.font_size = std::fabs(*size);
  }

  void set_matrix(Operands operands) {
    if (operands.size() < 6) return;
    if (const auto a = number_of(operands[0]); a && std::fabs(*a) > 1) state_.font_size = std::fabs(*a);
    if (const auto e = number_of(operands[4])) state_.x = *e;
    if (const auto f = number_of(operands[5])) state_.y = *f;
  }

  void move_line(Operands operands, bool sets_leading) {
    if (operands.size() < 2) return;
    const double dx = number_of(operands[0]).value_or(0);
    const double dy = number_of(operands[1]).value_or(0);
    state_.x += dx;
    state_.y += dy;
    if (sets_leading) state_.leading = -dy;
  }

  void show_next_line(Operands operands, size_t text_operand) {
    if (!state_.in_text_object || operands.size() <= text_operand ||
        operands[text_operand].kind != ContentOperand::Kind::string) {
      return;
    }
    state_.y -= state_.leading;
    show_string(operands[text_operand].bytes);
  }

  void show_string(std::string_view bytes) {
    shown_.clear();
    append_pdf_text(shown_, bytes);
    show();
  }

  void show_array(Operands items) {
    shown_.clear();
    for (const ContentOperand& item : items) {
      if (item.kind == ContentOperand::Kind::number && item.number < kWordGapOffset) {
        shown_.push_back(' ');
      } else if (item.kind == ContentOperand::Kind::string) {
        append_pdf_text(shown_, item.bytes);
      }
    }
    show();
  }

  void show() { emit_content_text(spans, page_, shown_, state_.x, height_ - state_.y, state_.font_size); }

  uint32_t page_;
  double height_;
  TextState state_;
  std::string shown_;  // reused for every text shown on the page
};

// A page read by the document itself; nullopt when its content could not be split.
std::optional<std::vector<types::PageSpan>> document_page_spans(PdfDocument& document, uint32_t index,
                                                                double height) {
  PageSpanCollector collector(index + 1, height, 0);
  if (!document.read_operations(index, collector)) return std::nullopt;
  return std::move(collector.spans);
}

PdfSpanExtraction extraction_of(uint32_t page_count, std::vector<types::PageSpan> spans) {
  PdfSpanExtraction extraction;
  extraction.page_count = page_count;
  extraction.engine = kEngineContentStream;
  extraction.used_ocr = false;
  extraction.vector_span_count = spans.size();
  extraction.spans = std::move(spans);
  return extraction;
}

Result<std::unique_ptr<PdfDocument>> open_document(const std::string& pdf_path) {
  Result<std::unique_ptr<PdfDocument>> document = PdfDocument::open(pdf_path);
  if (!document) return make_error(load_failure_text(pdf_path, document.error()));
  return document;
}

Result<std::unique_ptr<PdfDocument>> open_document(const PdfInMemory& pdf) {
  Result<std::unique_ptr<PdfDocument>> document = PdfDocument::open_in_memory(pdf.path, pdf.bytes);
  if (!document) return make_error(load_failure_text(pdf.path, document.error()));
  return document;
}

// Stored content a worker decodes beyond this goes back to the document's route, which holds one page at a
// time: several workers each inflating a page up to the full page bound could hold hundreds of megabytes at once.
constexpr size_t kMaxWorkerContentBytes = size_t{8} << 20;
// Interpreting a page costs several times what reading it from the document costs: a few workers keep up
// with the one thread that reads the document.
constexpr unsigned kMaxWorkers = 6;
// Below this a document is read faster than threads start.
constexpr uint32_t kPagesPerWorker = 8;

struct PageJob {
  uint32_t index = 0;
  double height = kDefaultPageHeight;
  std::vector<StoredContent> streams;
};

struct PageOutcome {
  enum class State : uint8_t { spans, unreadable, document_route };
  State state = State::document_route;
  double height = kDefaultPageHeight;
  std::vector<types::PageSpan> spans;
};

// Decodes and interprets one page away from the document; a page the plain forms cannot cover is handed back.
PageOutcome stored_page_outcome(const PageJob& job, std::string& content) {
  PageOutcome outcome;
  outcome.height = job.height;
  content.clear();
  if (!join_stored_content(job.streams, std::min(kMaxPageContentBytes, kMaxWorkerContentBytes), content)) {
    return outcome;
  }
  outcome.state = PageOutcome::State::spans;
  if (content.empty()) return outcome;
  PageSpanCollector collector(job.index + 1, job.height, content.size());
  if (!split_plain_content(content, collector)) {
    outcome.state = PageOutcome::State::document_route;
    return outcome;
  }
  outcome.spans = std::move(collector.spans);
  return outcome;
}

// Pages handed from the reading thread to the workers, in page order.
class PageQueue {
 public:
  void push(PageJob job) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

  void close() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Nullopt once the queue is closed and empty.
  std::optional<PageJob> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !jobs_.empty(); });
    if (jobs_.empty()) return std::nullopt;
    PageJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<PageJob> jobs_;
  bool closed_ = false;
};

// Each outcome is written by exactly one thread; the caller reads them after join().
class PageWorkers {
 public:
  PageWorkers(unsigned count, std::vector<PageOutcome>& outcomes) : outcomes_(outcomes) {
    for (unsigned i = 0; i < count; ++i) {
      try {
        threads_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer threads, or none: the calling thread then does the work itself
      }
    }
  }
  ~PageWorkers() { join(); }
  PageWorkers(const PageWorkers&) = delete;
  PageWorkers& operator=(const PageWorkers&) = delete;

  void submit(PageJob job) {
    if (threads_.empty()) {
      outcomes_[job.index] = stored_page_outcome(job, content_);
      return;
    }
    queue_.push(std::move(job));
  }

  void join() {
    queue_.close();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void work() {
    std::string content;  // reused from page to page
    while (std::optional<PageJob> job = queue_.pop()) outcomes_[job->index] = stored_page_outcome(*job, content);
  }

  std::vector<PageOutcome>& outcomes_;
  PageQueue queue_;
  std::vector<std::thread> threads_;
  std::string content_;
};

unsigned worker_count(uint32_t page_count) {
  const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
  const unsigned wanted = std::min({kMaxWorkers, hardware - 1, page_count / kPagesPerWorker});
  return wanted;
}

Result<PdfSpanExtraction> spans_of(Result<std::unique_ptr<PdfDocument>> opened) {
  if (!opened) return make_error(opened.error());
  PdfDocument& document = **opened;
  const uint32_t page_count = document.page_count();
  std::vector<PageOutcome> outcomes(page_count);
  {
    PageWorkers workers(worker_count(page_count), outcomes);
    // The document is read on this thread only, page after page, as the serial reading does.
    for (uint32_t index = 0; index < page_count; ++index) {
      const double height = page_height(document.media_box(index));
      StoredPageContent stored = document.stored_content(index);
      switch (stored.route) {
        case StoredPageContent::Route::stored:
          workers.submit(PageJob{index, height, std::move(stored.streams)});
          break;
        case StoredPageContent::Route::unreadable:
          outcomes[index].state = PageOutcome::State::unreadable;
          break;
        case StoredPageContent::Route::document: {
          std::optional<std::vector<types::PageSpan>> spans = document_page_spans(document, index, height);
          outcomes[index].state = spans ? PageOutcome::State::spans : PageOutcome::State::unreadable;
          if (spans) outcomes[index].spans = std::move(*spans);
          break;
        }
      }
    }
    workers.join();
  }
  size_t total = 0;
  for (uint32_t index = 0; index < page_count; ++index) {
    PageOutcome& outcome = outcomes[index];
    if (outcome.state == PageOutcome::State::document_route) {
      std::optional<std::vector<types::PageSpan>> page = document_page_spans(document, index, outcome.height);
      outcome.state = page ? PageOutcome::State::spans : PageOutcome::State::unreadable;
      if (page) outcome.spans = std::move(*page);
    }
    if (outcome.state == PageOutcome::State::spans) total += outcome.spans.size();
  }
  // Releasing a long document costs about as much as joining its spans: both at once. Should the thread not
  // start, the document is released here, when the lambda holding it is destroyed.
  std::thread release;
  if (page_count >= kPagesPerWorker) {
    try {
      release = std::thread([held = std::move(*opened)]() mutable { held.reset(); });
    } catch (const std::system_error&) {
    }
  }
  std::vector<types::PageSpan> spans;
  spans.reserve(total);
  for (PageOutcome& outcome : outcomes) {
    if (outcome.state != PageOutcome::State::spans) continue;
    spans.insert(spans.end(), std::make_move_iterator(outcome.spans.begin()),
                 std::make_move_iterator(outcome.spans.end()));
  }
  if (release.joinable()) release.join();
  return extraction_of(page_count, std::move(spans));
}

}  // namespace

std::string load_failure_text(std::string_view pdf_path, std::string_view reason) {
  return "Failed to load PDF '" + text::sanitize_utf8(pdf_path) + "': " + std::string(reason);
}

Result<PdfSpanExtraction> extract_content_stream_spans(const std::string& pdf_path) {
  return spans_of(open_document(pdf_path));
}

Result<PdfSpanExtraction> extract_content_stream_spans(const PdfInMemory& pdf) { return spans_of(open_document(pdf)); }

Result<PdfSpanExtraction> extract_content_stream_spans_serially(const std::string& pdf_path) {
  Result<std::unique_ptr<PdfDocument>> opened = open_document(pdf_path);
  if (!opened) return make_error(opened.error());
  PdfDocument& document = **opened;
  std::vector<types::PageSpan> spans;
  for (uint32_t index = 0; index < document.page_count(); ++index) {
    const double height = page_height(document.media_box(index));
    std::optional<std::vector<types::PageSpan>> page = document_page_spans(document, index, height);
    if (page) spans.insert(spans.end(), std::make_move_iterator(page->begin()), std::make_move_iterator(page->end()));
  }
  return extraction_of(document.page_count(), std::move(spans));
}

void emit_content_text(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view shown, double x, double y,
                       double font_size) {
  const std::string_view trimmed = text::trim(shown);
  if (trimmed.empty()) return;
  size_t characters = 0;
  for (size_t offset = 0; offset < trimmed.size(); ++characters) {
    offset += static_cast<unsigned char>(trimmed[offset]) < 0x80 ? 1 : text::decode_utf8(trimmed, offset).length;
  }
  types::PageSpan& span = spans.emplace_back();
  span.page = page;
  span.x = round2(x);
  span.y = round2(y);
  span.width = round2(static_cast<double>(characters) * font_size * kWidthPerCharacterEm);
  span.height = round2(font_size);
  span.text = std::string(trimmed);
}

std::string decode_pdf_latin_bytes(std::string_view bytes) {
  std::string decoded;
  decoded.reserve(bytes.size());
  append_pdf_text(decoded, bytes);
  return decoded;
}

}  // namespace quorvel::pdf_ocr
