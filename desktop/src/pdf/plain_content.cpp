// Splits plain page content in one pass over its bytes, without building an object per token.
#include "pdf/plain_content.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <string>
#include <vector>

namespace quorvel::pdf_ocr {
namespace {

constexpr size_t kMaxIntegerDigits = 15;  // always exact as a double, never overflows
constexpr size_t kMaxRealLength = 20;     // always finite at single precision
constexpr int kMaxArrayDepth = 8;
constexpr int64_t kMaxExactFloatMantissa = int64_t{1} << 24;
constexpr std::array<float, 11> kExactPowersOfTen = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f,
                                                     1e6f, 1e7f, 1e8f, 1e9f, 1e10f};

enum ByteClass : uint8_t { kOther = 0, kWhite = 1, kDelimiter = 2, kWord = 4 };

constexpr std::array<uint8_t, 256> kByteClasses = [] {
  std::array<uint8_t, 256> classes{};
  for (const char c : {' ', '\n', '\r', '\t', '\f'}) classes[static_cast<unsigned char>(c)] = kWhite;
  // Bytes a plain word or name may hold: printable ASCII that is neither white space nor a delimiter.
  for (int c = '!'; c < 0x7F; ++c) classes[static_cast<size_t>(c)] = kWord;
  for (const char c : {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'}) {
    classes[static_cast<unsigned char>(c)] = kDelimiter;
  }
  return classes;
}();

bool is_white(unsigned char c) { return kByteClasses[c] == kWhite; }
bool is_delimiter(unsigned char c) { return kByteClasses[c] == kDelimiter; }
bool is_word_byte(unsigned char c) { return kByteClasses[c] == kWord; }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The byte an escape stands for, 0 for escapes outside the plain forms.
char unescaped(char c) {
  switch (c) {
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'b': return '\b';
    case 'f': return '\f';
    case '(': return '(';
    case ')': return ')';
    case '\\': return '\\';
    default: return 0;
  }
}

// One pass that delivers each operation as soon as its operator is read. Operands point into the content
// where its bytes are the operand's bytes, else into `decoded_`; array items live in `items_`.
class Splitter {
 public:
  Splitter(std::string_view content, OperationVisitor& visitor) : text_(content), visitor_(visitor) {}

  bool run() {
    while (skip_white()) {
      const unsigned char c = byte();
      if (c == '[' || c == '(' || c == '<' || c == '/') {
        if (!read_operand(&operands_.emplace_back(), 0)) return false;
      } else if (is_word_byte(c)) {
        if (!read_word_at_top()) return false;
      } else {
        return false;
      }
    }
    return true;
  }

 private:
  unsigned char byte() const { return static_cast<unsigned char>(text_[at_]); }

  // False at the end of the content.
  bool skip_white() {
    const char* const data = text_.data();
    const size_t size = text_.size();
    size_t at = at_;
    while (at < size && is_white(static_cast<unsigned char>(data[at]))) ++at;
    at_ = at;
    return at < size;
  }

  std::string_view read_word() {
    const char* const data = text_.data();
    const size_t size = text_.size();
    const size_t start = at_;
    size_t at = start;
    while (at < size && is_word_byte(static_cast<unsigned char>(data[at]))) ++at;
    at_ = at;
    return std::string_view(data + start, at - start);
  }

  // A word outside arrays: an operand (number, true, false, null) or an operator.
  bool read_word_at_top() {
    const std::string_view word = read_word();
    if (at_ < text_.size() && !is_white(byte()) && !is_delimiter(byte())) return false;
    ContentOperand operand;
    switch (classify(word, &operand)) {
      case WordKind::operand:
        operands_.push_back(operand);
        return true;
      case WordKind::operator_word:
        deliver(word);
        return true;
      case WordKind::not_plain:
        return false;
    }
    return false;
  }

  void deliver(std::string_view name) {
    // Items were laid out array after array; their storage may have moved while later operands were read.
    size_t offset = 0;
    for (ContentOperand& operand : operands_) {
      if (operand.kind != ContentOperand::Kind::array) continue;
      operand.items = OperandRun(items_.data() + offset, operand.items.size());
      offset += operand.items.size();
    }
    visitor_.operation(name, operands_);
    operands_.clear();
    items_.clear();
    decoded_.clear();
  }

  enum class WordKind : uint8_t { operand, operator_word, not_plain };

  static WordKind classify(std::string_view word, ContentOperand* operand) {
    const unsigned char first = static_cast<unsigned char>(word[0]);
    if (is_digit(first) || first == '-' || first == '.' || first == '+') {
      return read_number(word, operand) ? WordKind::operand : WordKind::not_plain;
    }
    if (word.size() == 2 && word[1] == 'I') {
      // Inline images carry raw bytes between ID and EI that only the full parser knows how to step over.
      if (word == "BI" || word == "EI") return WordKind::not_plain;
    } else if (word.size() == 2 && word[1] == 'D') {
      if (word == "ID") return WordKind::not_plain;
    } else if (word.size() >= 4 && (word == "true" || word == "false" || word == "null")) {
      return WordKind::operand;  // kind other
    }
    return WordKind::operator_word;
  }

  static bool read_number(std::string_view word, ContentOperand* operand) {
    const bool negative = word[0] == '-';
    size_t digits = 0;
    size_t points = 0;
    size_t fraction_digits = 0;
    int64_t mantissa = 0;
    for (size_t i = negative ? 1 : 0; i < word.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(word[i]);
      if (is_digit(c)) {
        ++digits;
        if (points > 0) ++fraction_digits;
        if (digits <= kMaxIntegerDigits) mantissa = mantissa * 10 + (c - '0');
      } else if (c == '.') {
        ++points;
      } else {
        return false;
      }
    }
    if (digits == 0 || points > 1) return false;
    if (points == 0) {
      if (digits > kMaxIntegerDigits) return false;
      if (operand != nullptr) {
        operand->kind = ContentOperand::Kind::number;
        operand->number = static_cast<double>(negative ? -mantissa : mantissa);
      }
      return true;
    }
    if (word.size() > kMaxRealLength) return false;
    // The same reading as the full parser's adapter: the written text at single precision, widened. When the
    // digits and the power of ten are both exact in single precision, one division rounds exactly as a full
    // decimal conversion does.
    float value = 0;
    const bool exact = digits <= kMaxIntegerDigits && mantissa <= kMaxExactFloatMantissa &&
                       fraction_digits < kExactPowersOfTen.size();
    if (exact) {
      value = static_cast<float>(mantissa) / kExactPowersOfTen[fraction_digits];
      if (negative) value = -value;
    } else {
      const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
      if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return false;
    }
    if (operand != nullptr) {
      operand->kind = ContentOperand::Kind::number;
      operand->number = static_cast<double>(value);
    }
    return true;
  }

  // One operand starting at a bracket, parenthesis, angle bracket or slash. `operand` is null for the items of
  // a nested array, which are checked but not kept.
  bool read_operand(ContentOperand* operand, int depth) {
    const unsigned char c = byte();
    if (c == '(') return read_literal(operand);
    if (c == '<') return read_hex(operand);
    if (c == '/') {
      ++at_;
      const std::string_view name = read_word();
      if (name.empty() || name.find('#') != std::string_view::npos) return false;
      if (operand != nullptr) {
        operand->kind = ContentOperand::Kind::name;
        operand->bytes = name;
      }
      return true;
    }
    return read_array(operand, depth);
  }

  // Room for decoded bytes that never moves while an operation is read: decoding never makes the bytes of
  // the rest of the content longer.
  bool make_room(size_t length) {
    if (!room_reserved_) {  // nothing was decoded yet, so no view can point into the buffer
      decoded_.reserve(text_.size());
      room_reserved_ = true;
    }
    return decoded_.size() + length <= decoded_.capacity();
  }

  bool read_literal(ContentOperand* operand) {
    ++at_;
    const size_t start = at_;
    bool escapes = false;
    int open = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '\r') return false;
      if (c == '(') {
        ++open;
      } else if (c == ')') {
        if (open == 0) {
          return operand == nullptr || keep_literal(operand, text_.substr(start, at_ - 1 - start), escapes);
        }
        --open;
      } else if (c == '\\') {
        if (at_ >= text_.size() || unescaped(text_[at_++]) == 0) return false;
        escapes = true;
      }
    }
    return false;
  }

  bool keep_literal(ContentOperand* operand, std::string_view body, bool escapes) {
    operand->kind = ContentOperand::Kind::string;
    if (!escapes) {
      operand->bytes = body;
      return true;
    }
    if (!make_room(body.size())) return false;
    const size_t begin = decoded_.size();
    for (size_t i = 0; i < body.size(); ++i) {
      decoded_.push_back(body[i] == '\\' ? unescaped(body[++i]) : body[i]);
    }
    operand->bytes = std::string_view(decoded_).substr(begin);
    return true;
  }

  bool read_hex(ContentOperand* operand) {
    ++at_;
    if (at_ < text_.size() && text_[at_] == '<') return false;  // a dictionary
    const size_t begin = decoded_.size();
    const bool keep = operand != nullptr && make_room((text_.size() - at_) / 2);
    if (operand != nullptr && !keep) return false;
    int high = -1;
    while (at_ < text_.size()) {
      const unsigned char c = byte();
      ++at_;
      if (c == '>') {
        if (high >= 0) return false;
        if (keep) {
          operand->kind = ContentOperand::Kind::string;
          operand->bytes = std::string_view(decoded_).substr(begin);
        }
        return true;
      }
      if (is_white(c)) continue;
      const int value = hex_value(c);
      if (value < 0) return false;
      if (high < 0) {
        high = value;
      } else {
        if (keep) decoded_.push_back(static_cast<char>(high * 16 + value));
        high = -1;
      }
    }
    return false;
  }

  // Elements of an array nested in an array are checked but not kept: the adapter gives such an array as
  // kind other.
  bool read_array(ContentOperand* operand, int depth) {
    if (depth >= kMaxArrayDepth) return false;
    ++at_;
    const bool keeps_items = operand != nullptr && depth == 0;
    const size_t first_item = items_.size();
    while (skip_white()) {
      const unsigned char c = byte();
      if (c == ']') {
        ++at_;
        if (keeps_items) {
          operand->kind = ContentOperand::Kind::array;
          operand->items = OperandRun(items_.data() + first_item, items_.size() - first_item);
        }
        return true;
      }
      ContentOperand* item = keeps_items ? &items_.emplace_back() : nullptr;
      if (c == '[' || c == '(' || c == '<' || c == '/') {
        if (!read_operand(item, depth + 1)) return false;
        if (item != nullptr && c == '[') *item = ContentOperand{};  // an array inside an array is other
      } else if (is_word_byte(c)) {
        const std::string_view word = read_word();
        if (at_ < text_.size() && !is_white(byte()) && !is_delimiter(byte())) return false;
        if (classify(word, item) != WordKind::operand) return false;  // operators belong outside arrays
      } else {
        return false;
      }
    }
    return false;
  }

  std::string_view text_;
  size_t at_ = 0;
  OperationVisitor& visitor_;
  std::vector<ContentOperand> operands_;
  std::vector<ContentOperand> items_;
  std::string decoded_;
  bool room_reserved_ = false;
};

}  // namespace

bool split_plain_content(std::string_view content, OperationVisitor& visitor) {
  return Splitter(content, visitor).run();
}

}  // namespace quorvel::pdf_ocr
