// The operations of page content as text interpretation sees them, apart from any PDF library: operands,
// the visitor that receives operations, and a content stream as stored. Built as C++17 too (see OperandRun).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "pdf/text_font.h"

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
  enum class Kind : uint8_t { number, string, array, name, other };
  Kind kind = Kind::other;
  // Integers exactly as 64-bit floats; reals at single precision, widened. A real too large for single
  // precision is `other`, so that every number is finite.
  double number = 0;
  std::string_view bytes;  // a string's bytes (hex strings decoded); a name's characters after the "/"
  OperandRun items;       // an array's elements; an array inside it is `other`
};

inline const ContentOperand* OperandRun::end() const { return first_ + count_; }
inline const ContentOperand& OperandRun::operator[](size_t index) const { return first_[index]; }

// A transformation as PDF writes it, [a b c d e f]: a point (x, y) goes to (a x + c y + e, b x + d y + f).
struct ContentMatrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
};

// Receives the operations of one page's content in order. Implementations may throw nothing but
// std::bad_alloc, which ends the reading of the document.
class OperationVisitor {
 public:
  virtual ~OperationVisitor() = default;
  virtual void operation(std::string_view name, OperandRun operands) = 0;
  // Whatever was delivered so far is void: the content is delivered again from its start.
  virtual void restart() = 0;
  // A form drawn by the Do operation just delivered: its content's operations follow, then end_form().
  // `matrix` is the form's own (its /Matrix), to be applied on top of the current transformation; `fonts` are
  // those of the form's own resources, searched before the fonts of whatever draws the form.
  virtual void begin_form(const ContentMatrix& matrix, const FontTable& fonts) {
    (void)matrix;
    (void)fonts;
  }
  virtual void end_form() {}
};

// One content stream of a page as stored, for decoding away from the document.
struct StoredContent {
  bool deflated = false;  // plain zlib data (a lone FlateDecode filter without parameters); else the bytes as is
  std::string bytes;
};

}  // namespace quorvel::pdf_ocr
