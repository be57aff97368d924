// A tolerant reader of CMap programs: only the code space and the char and range sections are looked at.
#include "pdf/char_map.h"

#include <algorithm>

#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

struct Token {
  enum class Kind : uint8_t { hex, number, word, open_array, close_array, other };
  Kind kind = Kind::other;
  std::string bytes;  // a hex string's bytes, a word's or name's characters
  uint32_t number = 0;
};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_white(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0'; }
bool is_delimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' ||
         c == '/' || c == '%';
}

class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // False at the end of the program.
  bool next(Token& token) {
    token = Token{};
    for (;;) {
      while (at_ < text_.size() && is_white(text_[at_])) ++at_;
      if (at_ >= text_.size()) return false;
      if (text_[at_] != '%') break;
      while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
    }
    const char c = text_[at_];
    if (c == '[' || c == ']') {
      ++at_;
      token.kind = c == '[' ? Token::Kind::open_array : Token::Kind::close_array;
    } else if (c == '<' && at_ + 1 < text_.size() && text_[at_ + 1] == '<') {
      at_ += 2;
    } else if (c == '>') {
      at_ += at_ + 1 < text_.size() && text_[at_ + 1] == '>' ? 2 : 1;
    } else if (c == '<') {
      read_hex(token);
    } else if (c == '(') {
      skip_literal();
    } else if (c == '/' || !is_delimiter(c)) {
      read_word(token);
    } else {
      ++at_;
    }
    return true;
  }

 private:
  void read_hex(Token& token) {
    ++at_;
    int high = -1;
    token.kind = Token::Kind::hex;
    while (at_ < text_.size() && text_[at_] != '>') {
      const int value = hex_value(text_[at_++]);
      if (value < 0) continue;
      if (high < 0) {
        high = value;
      } else {
        token.bytes.push_back(static_cast<char>(high * 16 + value));
        high = -1;
      }
    }
    if (high >= 0) token.bytes.push_back(static_cast<char>(high * 16));  // a missing last digit counts as 0
    if (at_ < text_.size()) ++at_;
  }

  void skip_literal() {
    int depth = 0;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '\\') {
        ++at_;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        return;
      }
    }
  }

  void read_word(Token& token) {
    const size_t start = at_;
    if (text_[at_] == '/') ++at_;
    while (at_ < text_.size() && !is_white(text_[at_]) && !is_delimiter(text_[at_])) ++at_;
    token.bytes.assign(text_.substr(start, at_ - start));
    token.kind = Token::Kind::word;
    if (token.bytes.empty() || token.bytes.size() > 9) return;
    uint32_t value = 0;
    for (const char digit : token.bytes) {
      if (digit < '0' || digit > '9') return;
      value = value * 10 + static_cast<uint32_t>(digit - '0');
    }
    token.kind = Token::Kind::number;
    token.number = value;
  }

  std::string_view text_;
  size_t at_ = 0;
};

// A code of one to four bytes as a number; nullopt for a longer or empty one.
std::optional<uint32_t> code_value(const Token& token) {
  if (token.kind != Token::Kind::hex || token.bytes.empty() || token.bytes.size() > 4) return std::nullopt;
  uint32_t value = 0;
  for (const char byte : token.bytes) value = (value << 8) | static_cast<unsigned char>(byte);
  return value;
}

// A destination's UTF-16BE bytes as code points, into `out`; a lone surrogate becomes U+FFFD.
void utf16_code_points(std::string_view bytes, std::u32string& out) {
  out.clear();
  const auto unit = [&](size_t k) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * k])) << 8) |
           static_cast<unsigned char>(bytes[2 * k + 1]);
  };
  const size_t units = bytes.size() / 2;
  for (size_t k = 0; k < units; ++k) {
    const uint32_t first = unit(k);
    if (first >= 0xD800 && first <= 0xDBFF && k + 1 < units && unit(k + 1) >= 0xDC00 && unit(k + 1) <= 0xDFFF) {
      const uint32_t second = unit(++k);
      out.push_back(static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
    } else if (first >= 0xD800 && first <= 0xDFFF) {
      out.push_back(0xFFFD);
    } else {
      out.push_back(static_cast<char32_t>(first));
    }
  }
  // A destination of one byte (written by some producers for Latin text) is that character.
  if (bytes.size() == 1) out.push_back(static_cast<unsigned char>(bytes[0]));
}

void append_utf8(std::string& text, const std::u32string& code_points) {
  for (const char32_t code_point : code_points) {
    const bool character = code_point <= 0x10FFFF && (code_point < 0xD800 || code_point > 0xDFFF);
    text::append_utf8(text, character ? code_point : char32_t{0xFFFD});
  }
}

// Entries in code order, of a code given twice the later one: the order in which a CMap's definitions hold.
template <typename Entry>
void settle(std::vector<Entry>& entries) {
  const auto by_code = [](const Entry& a, const Entry& b) { return a.code < b.code; };
  if (!std::is_sorted(entries.begin(), entries.end(), by_code)) {
    std::stable_sort(entries.begin(), entries.end(), by_code);
  }
  size_t kept = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i + 1 < entries.size() && entries[i + 1].code == entries[i].code) continue;
    entries[kept++] = entries[i];
  }
  entries.resize(kept);
}

class Reader {
 public:
  Reader(std::string_view program, const CharMapReach& reach)
      : tokens_(program), reach_(reach), room_(reach.max_entries) {}

  CharMap read() {
    Token token;
    while (!stopped_ && tokens_.next(token)) {
      if (token.kind != Token::Kind::word) continue;
      if (token.bytes == "begincodespacerange") {
        codespace();
      } else if (token.bytes == "beginbfchar") {
        bfchar();
      } else if (token.bytes == "beginbfrange") {
        bfrange();
      } else if (token.bytes == "begincidchar") {
        cidchar();
      } else if (token.bytes == "begincidrange") {
        cidrange();
      }
    }
    settle(map_.texts);
    settle(map_.cids);
    map_.codespace = CodeSpace(std::move(codespace_));
    return std::move(map_);
  }

 private:
  // The next token, false at the end of the program or of the section (a word such as "endbfchar"), or once
  // the budget refused.
  bool item(Token& token) {
    return !stopped_ && tokens_.next(token) && !(token.kind == Token::Kind::word && is_end(token));
  }
  static bool is_end(const Token& token) { return token.bytes.rfind("end", 0) == 0; }

  bool reachable(uint32_t code) const { return code <= reach_.highest_code; }

  bool take(size_t count) {
    if (stopped_ || count > room_) return false;
    room_ -= count;
    return true;
  }

  bool charge(uint64_t bytes) {
    if (reach_.budget != nullptr && !reach_.budget->charge(bytes)) stopped_ = true;
    return !stopped_;
  }

  // Room for one more entry, charged before the list grows. While a list moves, its old and new blocks are
  // both held: the new one is charged whole.
  template <typename Entry>
  bool room_for(std::vector<Entry>& entries) {
    if (entries.size() < entries.capacity()) return true;
    const size_t wanted = std::max<size_t>(64, entries.capacity() * 2);
    if (!charge(wanted * sizeof(Entry))) return false;
    entries.reserve(wanted);
    return true;
  }

  bool room_for_text(size_t bytes) {
    std::string& pool = map_.text_bytes;
    if (pool.size() + bytes <= pool.capacity()) return true;
    const size_t wanted = std::max({pool.size() + bytes, pool.capacity() * 2, size_t{256}});
    if (!charge(wanted)) return false;
    pool.reserve(wanted);
    return true;
  }

  // Keeps `code_points` as the text of `code`; false once the budget refused.
  bool keep_text(uint32_t code, const std::u32string& code_points) {
    if (!room_for(map_.texts) || !room_for_text(code_points.size() * 4)) return false;
    const size_t offset = map_.text_bytes.size();
    append_utf8(map_.text_bytes, code_points);
    map_.texts.push_back(
        {code, static_cast<uint32_t>(offset), static_cast<uint32_t>(map_.text_bytes.size() - offset)});
    return true;
  }

  bool keep_cid(uint32_t code, uint32_t cid) {
    if (!room_for(map_.cids)) return false;
    map_.cids.push_back({code, cid});
    return true;
  }

  // A hex destination short enough to be a code's text, read into points_.
  bool destination_text(const Token& destination) {
    if (destination.kind != Token::Kind::hex || destination.bytes.size() > kMaxCharMapTextBytes) return false;
    utf16_code_points(destination.bytes, points_);
    return true;
  }

  void codespace() {
    Token low;
    Token high;
    while (item(low) && item(high)) {
      const std::optional<uint32_t> from = code_value(low);
      const std::optional<uint32_t> to = code_value(high);
      if (!from || !to || low.bytes.size() != high.bytes.size() || *from > *to) continue;
      if (!room_for(codespace_)) return;
      codespace_.push_back({static_cast<uint8_t>(low.bytes.size()), *from, *to});
    }
  }

  void bfchar() {
    Token code;
    Token destination;
    while (item(code) && item(destination)) {
      // A glyph name as destination is rare; its text is not looked up here, the code stays unmapped.
      const std::optional<uint32_t> value = code_value(code);
      if (!value || !reachable(*value) || !destination_text(destination) || !take(1)) continue;
      keep_text(*value, points_);
    }
  }

  void bfrange() {
    Token low;
    Token high;
    Token destination;
    while (item(low) && item(high) && item(destination)) {
      const std::optional<uint32_t> from = code_value(low);
      const std::optional<uint32_t> to = code_value(high);
      const bool usable = from && to && *from <= *to;
      if (destination.kind == Token::Kind::open_array) {
        Token entry;
        uint32_t code = usable ? *from : 0;
        while (tokens_.next(entry) && entry.kind != Token::Kind::close_array) {
          if (!usable || code > *to || entry.kind != Token::Kind::hex) continue;
          const uint32_t this_code = code++;
          if (!reachable(this_code) || !destination_text(entry) || !take(1)) continue;
          keep_text(this_code, points_);
        }
        continue;
      }
      if (!usable || !reachable(*from) || !destination_text(destination) || points_.empty()) continue;
      // Each code of the range gets its own entry, so that looking a code up never walks the ranges; only the
      // codes the font can show are written out.
      const uint32_t last_code = std::min(*to, reach_.highest_code);
      const char32_t last = points_.back();
      for (uint32_t code = *from; take(1); ++code) {
        points_.back() = last + (code - *from);
        if (!keep_text(code, points_) || code == last_code) break;
      }
    }
  }

  void cidchar() {
    Token code;
    Token cid;
    while (item(code) && item(cid)) {
      const std::optional<uint32_t> value = code_value(code);
      if (!value || !reachable(*value) || cid.kind != Token::Kind::number || !take(1)) continue;
      keep_cid(*value, cid.number);
    }
  }

  void cidrange() {
    Token low;
    Token high;
    Token cid;
    while (item(low) && item(high) && item(cid)) {
      const std::optional<uint32_t> from = code_value(low);
      const std::optional<uint32_t> to = code_value(high);
      if (!from || !to || *from > *to || !reachable(*from) || cid.kind != Token::Kind::number) continue;
      const uint32_t last_code = std::min(*to, reach_.highest_code);
      for (uint32_t code = *from; take(1); ++code) {
        if (!keep_cid(code, cid.number + (code - *from)) || code == last_code) break;
      }
    }
  }

  Tokens tokens_;
  CharMapReach reach_;
  size_t room_;
  bool stopped_ = false;
  std::u32string points_;  // the destination being read
  std::vector<CodespaceRange> codespace_;  // as read, indexed once the program is read
  CharMap map_;
};

}  // namespace

std::optional<std::string_view> CharMap::text_of(uint32_t code) const {
  const auto found = std::lower_bound(texts.begin(), texts.end(), code,
                                      [](const TextEntry& entry, uint32_t wanted) { return entry.code < wanted; });
  if (found == texts.end() || found->code != code) return std::nullopt;
  return std::string_view(text_bytes).substr(found->offset, found->length);
}

std::optional<uint32_t> CharMap::cid_of(uint32_t code) const {
  const auto found = std::lower_bound(cids.begin(), cids.end(), code,
                                      [](const CidEntry& entry, uint32_t wanted) { return entry.code < wanted; });
  if (found == cids.end() || found->code != code) return std::nullopt;
  return found->cid;
}

uint64_t CharMap::kept_bytes() const {
  return sizeof(CharMap) + codespace.kept_bytes() + texts.capacity() * sizeof(TextEntry) +
         text_bytes.capacity() + cids.capacity() * sizeof(CidEntry);
}

CharMap parse_char_map(std::string_view program, const CharMapReach& reach) { return Reader(program, reach).read(); }

CharMap parse_char_map(std::string_view program, size_t max_entries) {
  CharMapReach reach;
  reach.max_entries = max_entries;
  return parse_char_map(program, reach);
}

}  // namespace quorvel::pdf_ocr
