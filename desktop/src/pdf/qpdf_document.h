// The PDF object-model reader (qpdf) behind the content-stream route: pages, their boxes and content operations.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace quorvel::pdf_ocr {

struct ContentOperand;

// Operands, or the items of an array operand, in storage of whoever delivers them. (What std::span does; this
// header is also built as C++17, where qpdf's headers keep some compilers.)
class OperandRun {
 public:
  OperandRun() = default;
  OperandRun(const ContentOperand* first, size_t count) : first_(first), count_(count) {}
  template <typename Container>
  OperandRun(const Container& operands) : first_(operands.data()), count_(operands.size()) {}
  [[nodiscard]] const ContentOperand* begin() const { return first_; }
  [[nodiscard]] const ContentOperand* end() const;
  [[nodiscard]] size_t size() const { return count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  const ContentOperand& operator[](size_t index) const;

 private:
  const ContentOperand* first_ = nullptr;
  size_t count_ = 0;
};

// One operand of a content operation, reduced to what text interpretation can use. The views point into
// storage of whoever delivers the operation and are valid only during that call.
struct ContentOperand {
  enum class Kind : uint8_t { number, string, array, other };
  Kind kind = Kind::other;
  // Integers exactly as 64-bit floats; reals at single precision, widened. A real too large for single
  // precision is `other`, so that every number is finite.
  double number = 0;
  std::string_view bytes;  // a string's bytes (hex strings decoded)
  OperandRun items;       // an array's elements; an array inside it is `other`
};

inline const ContentOperand* OperandRun::end() const { return first_ + count_; }
inline const ContentOperand& OperandRun::operator[](size_t index) const { return first_[index]; }

// Receives the operations of one page's content in order. Implementations must not throw.
class OperationVisitor {
 public:
  virtual ~OperationVisitor() = default;
  virtual void operation(std::string_view name, OperandRun operands) = 0;
  // Whatever was delivered so far is void: the content is delivered again from its start.
  virtual void restart() = 0;
};

// The numbers of a page's own MediaBox entry when it is an array (directly or through a reference), nullopt
// for items that are not numbers; an inherited box is not looked up.
using MediaBox = std::optional<std::vector<std::optional<double>>>;

// One content stream of a page as stored, for decoding away from the document.
struct StoredContent {
  bool deflated = false;  // plain zlib data (a lone FlateDecode filter without parameters); else the bytes as is
  std::string bytes;
};

// A page's content streams in order, read up to their stored data.
struct StoredPageContent {
  enum class Route : uint8_t {
    stored,      // every stream is stored unfiltered or as plain Flate: `streams` holds them
    document,    // the page must take the document's own route (read_operations)
    unreadable,  // the page's content cannot be reached
  };
  Route route = Route::document;
  std::vector<StoredContent> streams;
};

// A page's content larger than this counts as unreadable. Statement pages hold kilobytes; the bound stops a
// small file whose streams inflate to gigabytes (nested Flate filters) from exhausting memory.
inline constexpr size_t kMaxPageContentBytes = size_t{64} << 20;

// An open PDF. Not for concurrent use: one thread at a time.
class PdfDocument {
 public:
  // The error is the reader's message when the file cannot be opened or parsed as a PDF at all; damage inside
  // the document never fails the call.
  [[nodiscard]] static Result<std::unique_ptr<PdfDocument>> open(const std::string& path);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // The pages in the page tree (0 when the catalog or page tree cannot be found).
  [[nodiscard]] uint32_t page_count() const;
  // `index` counts from 0 throughout.
  [[nodiscard]] MediaBox media_box(uint32_t index);
  [[nodiscard]] StoredPageContent stored_content(uint32_t index);
  // The document's own route for a page: its content streams decoded (Flate, LZW and the other lossless
  // filters; raw bytes when a filter cannot be decoded) and joined with a line break between them, so an
  // operator at the end of one stream never merges with the next, then split into operations. False when the
  // content cannot be split or exceeds kMaxPageContentBytes once decoded; operations delivered are then void.
  [[nodiscard]] bool read_operations(uint32_t index, OperationVisitor& visitor);

 private:
  struct State;
  explicit PdfDocument(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace quorvel::pdf_ocr
