// Splits plain page content in one pass over its bytes, without building an object per token.
#include "plain_content.h"

#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace quorvel::pdf_ocr {
namespace {

constexpr size_t kMaxIntegerDigits = 15;  // always exact as a double, never overflows
constexpr size_t kMaxRealLength = 20;     // always finite at single precision
constexpr int kMaxArrayDepth = 8;

bool is_white(unsigned char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f'; }

bool is_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

// Bytes a plain word or name may hold: printable ASCII that is neither white space nor a delimiter.
bool is_word_byte(unsigned char c) { return c > ' ' && c < 0x7F && !is_delimiter(c); }

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One pass that delivers each operation as soon as its operator is read.
class Splitter {
 public:
  Splitter(std::string_view content, PageVisitor& visitor) : text_(content), visitor_(visitor) {}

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
    while (at_ < text_.size() && is_white(byte())) ++at_;
    return at_ < text_.size();
  }

  std::string_view read_word() {
    const size_t start = at_;
    while (at_ < text_.size() && is_word_byte(byte())) ++at_;
    return text_.substr(start, at_ - start);
  }

  // A word outside arrays: an operand (number, true, false, null) or an operator.
  bool read_word_at_top() {
    const std::string_view word = read_word();
    if (at_ < text_.size() && !is_white(byte()) && !is_delimiter(byte())) return false;
    ContentOperand operand;
    switch (classify(word, &operand)) {
      case WordKind::operand:
        operands_.push_back(std::move(operand));
        return true;
      case WordKind::operator_word:
        visitor_.operation(word, operands_);
        operands_.clear();
        return true;
      case WordKind::not_plain:
        return false;
    }
    return false;
  }

  enum class WordKind : uint8_t { operand, operator_word, not_plain };

  static WordKind classify(std::string_view word, ContentOperand* operand) {
    const unsigned char first = static_cast<unsigned char>(word[0]);
    if (is_digit(first) || first == '-' || first == '.' || first == '+') {
      return read_number(word, operand) ? WordKind::operand : WordKind::not_plain;
    }
    if (word == "true" || word == "false" || word == "null") return WordKind::operand;  // kind other
    // Inline images carry raw bytes between ID and EI that only the full parser knows how to step over.
    if (word == "BI" || word == "ID" || word == "EI") return WordKind::not_plain;
    return WordKind::operator_word;
  }

  static bool read_number(std::string_view word, ContentOperand* operand) {
    size_t i = word[0] == '-' ? 1 : 0;
    size_t digits = 0;
    size_t points = 0;
    for (; i < word.size(); ++i) {
      if (is_digit(static_cast<unsigned char>(word[i]))) {
        ++digits;
      } else if (word[i] == '.') {
        ++points;
      } else {
        return false;
      }
    }
    if (digits == 0 || points > 1) return false;
    if (points == 0) {
      if (digits > kMaxIntegerDigits) return false;
      if (operand != nullptr) {
        int64_t value = 0;
        std::from_chars(word.data(), word.data() + word.size(), value);
        operand->kind = ContentOperand::Kind::number;
        operand->number = static_cast<double>(value);
      }
      return true;
    }
    if (word.size() > kMaxRealLength) return false;
    // The same reading as the full parser's adapter: the written text at single precision, widened.
    float value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || !std::isfinite(value)) return false;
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
      return !name.empty() && name.find('#') == std::string_view::npos;  // kind other
    }
    return read_array(operand, depth);
  }

  bool read_literal(ContentOperand* operand) {
    ++at_;
    std::string* bytes = nullptr;
    if (operand != nullptr) {
      operand->kind = ContentOperand::Kind::string;
      bytes = &operand->bytes;
    }
    int open = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '\r') return false;
      if (c == '(') {
        ++open;
      } else if (c == ')') {
        if (open == 0) return true;
        --open;
      } else if (c == '\\') {
        if (at_ >= text_.size()) return false;
        char escaped = 0;
        switch (text_[at_++]) {
          case 'n': escaped = '\n'; break;
          case 'r': escaped = '\r'; break;
          case 't': escaped = '\t'; break;
          case 'b': escaped = '\b'; break;
          case 'f': escaped = '\f'; break;
          case '(': escaped = '('; break;
          case ')': escaped = ')'; break;
          case '\\': escaped = '\\'; break;
          default: return false;
        }
        if (bytes != nullptr) bytes->push_back(escaped);
        continue;
      }
      if (bytes != nullptr) bytes->push_back(c);
    }
    return false;
  }

  bool read_hex(ContentOperand* operand) {
    ++at_;
    if (at_ < text_.size() && text_[at_] == '<') return false;  // a dictionary
    std::string* bytes = nullptr;
    if (operand != nullptr) {
      operand->kind = ContentOperand::Kind::string;
      bytes = &operand->bytes;
    }
    int high = -1;
    while (at_ < text_.size()) {
      const unsigned char c = byte();
      ++at_;
      if (c == '>') return high < 0;
      if (is_white(c)) continue;
      const int value = hex_value(c);
      if (value < 0) return false;
      if (high < 0) {
        high = value;
      } else {
        if (bytes != nullptr) bytes->push_back(static_cast<char>(high * 16 + value));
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
    if (operand != nullptr && depth == 0) operand->kind = ContentOperand::Kind::array;
    ContentOperand* items_owner = depth == 0 ? operand : nullptr;
    while (skip_white()) {
      const unsigned char c = byte();
      if (c == ']') {
        ++at_;
        return true;
      }
      ContentOperand* item = items_owner != nullptr ? &items_owner->items.emplace_back() : nullptr;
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
  PageVisitor& visitor_;
  std::vector<ContentOperand> operands_;
};

}  // namespace

bool split_plain_content(std::string_view content, PageVisitor& visitor) { return Splitter(content, visitor).run(); }

}  // namespace quorvel::pdf_ocr
