// The JSON pull reader, its error texts and positions, and the writer.
#include "support/json.h"

#include <limits>

#include "support/json_number.h"
#include "support/text.h"

namespace quorvel::json {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Gives the value of one hexadecimal digit in either case, or -1 for any other character, which
// read_hex4 reports as an invalid escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// ASCII that a JSON string carries as it is: no quotation mark, backslash or control character.
bool is_plain_ascii(unsigned char byte) { return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\'; }

// Copies the UTF-8 sequence that starts at `offset` (an invalid one as U+FFFD) and returns its byte length.
size_t append_non_ascii(std::string& out, std::string_view input, size_t offset) {
  const text::Decoded d = text::decode_utf8(input, offset);
  if (d.length == 1) {
    text::append_utf8(out, 0xFFFD);
  } else {
    out.append(input.substr(offset, d.length));
  }
  return d.length;
}

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes `digits` lowercase hex digits, most significant first, padding with zeros: value 0x1F
// with four digits gives "001f".
void append_hex(std::string& out, uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

}  // namespace

// What read_number learned about one number: the byte range [begin, end) of its text, its sign,
// and whether it has a fraction or exponent. `magnitude` holds the integer digits read and is
// exact only while `fits` is true.
struct Reader::Number {
  size_t begin = 0;
  size_t end = 0;
  bool negative = false;
  bool integer = true;
  bool fits = true;  // the magnitude of an integer fits 64 bits
  uint64_t magnitude = 0;
};

// Counts one more line per line feed before `offset`. The column is the byte count from the last
// line feed before it, starting at 1: offset 5 in "ab\ncde" gives column 3 on the line after the
// first.
Position position_of(std::string_view text, size_t offset) {
  Position position;
  size_t line_start = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++position.line;
      line_start = i + 1;
    }
  }
  position.column = offset - line_start + 1;
  return position;
}

// Every reader error goes through here, so all messages end in " at line L column C" for the byte
// at `offset`.
Error Reader::error_at(size_t offset, std::string_view message) const {
  const Position p = position_of(text_, offset);
  return Error{std::string(message) + " at line " + std::to_string(p.line) + " column " + std::to_string(p.column)};
}

Error Reader::invalid_length(size_t offset, uint64_t length, std::string_view expected) const {
  return error_at(offset, "invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

// Only the four JSON white space characters are skipped; any other byte, including a form feed or
// a byte of 0x80 or above, ends the run.
void Reader::skip_white_space() {
  while (offset_ < end_) {
    const char c = text_[offset_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++offset_;
  }
}

// The offset where the next value starts, after white space; read_raw_members records it as the
// start of a member's value.
size_t Reader::next_offset() {
  skip_white_space();
  return offset_;
}

// Decides the kind from the first byte alone and consumes nothing beyond white space. Whether
// "nul" or "-x" is well formed is left to the reader for that kind.
Result<Kind> Reader::peek_kind() {
  skip_white_space();
  if (offset_ >= end_) return error_at(end_, "EOF while parsing a value");
  const char c = text_[offset_];
  switch (c) {
    case 'n': return Kind::null;
    case 't':
    case 'f': return Kind::boolean;
    case '"': return Kind::string;
    case '[': return Kind::array;
    case '{': return Kind::object;
    default: break;
  }
  if (c == '-' || is_digit(c)) return Kind::number;
  return error_at(offset_, "expected value");
}

// Matches the literal byte by byte. A wrong byte is reported where it stands and a short input at
// the end, so "nul" at the end of input gives the EOF error.
Status Reader::read_literal(std::string_view literal) {
  for (char expected : literal) {
    if (offset_ >= end_) return error_at(end_, "EOF while parsing a value");
    if (text_[offset_] != expected) return error_at(offset_, "expected ident");
    ++offset_;
  }
  return ok_status();
}

// Each successful enter must be matched by the closing bracket that next_element or next_key
// consumes, which lowers depth_ again. This bounds the recursion of skip_value on deeply nested
// input.
Status Reader::enter(size_t offset) {
  if (depth_ >= kMaxDepth) return error_at(offset, "recursion limit exceeded");
  ++depth_;
  return ok_status();
}

// Needs offset_ on a '-' or digit, as peek_kind guarantees for Kind::number, because the first
// byte is read without a bounds check. The grammar is JSON's: "01", "1." and "1e+" are rejected,
// and "-0" is accepted.
Result<Reader::Number> Reader::read_number() {
  Number n;
  n.begin = offset_;
  const auto digit_here = [&] { return offset_ < end_ && is_digit(text_[offset_]); };
  const auto fail = [&]() -> Error {
    return offset_ < end_ ? error_at(offset_, "invalid number") : error_at(end_, "EOF while parsing a value");
  };
  if (text_[offset_] == '-') {
    n.negative = true;
    ++offset_;
  }
  if (!digit_here()) return fail();
  if (text_[offset_] == '0') {
    ++offset_;
    if (digit_here()) return error_at(offset_, "invalid number");
  } else {
    while (digit_here()) {
      const auto digit = static_cast<uint64_t>(text_[offset_] - '0');
      // Stops accumulating as soon as magnitude * 10 + digit would pass 2^64 - 1, but keeps
      // scanning the digits so `end` still covers the whole number. "18446744073709551615" fits;
      // "18446744073709551616" sets `fits` to false.
      if (n.magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) n.fits = false;
      if (n.fits) n.magnitude = n.magnitude * 10 + digit;
      ++offset_;
    }
  }
  if (offset_ < end_ && text_[offset_] == '.') {
    n.integer = false;
    ++offset_;
    if (!digit_here()) return fail();
    while (digit_here()) ++offset_;
  }
  if (offset_ < end_ && (text_[offset_] == 'e' || text_[offset_] == 'E')) {
    n.integer = false;
    ++offset_;
    if (offset_ < end_ && (text_[offset_] == '+' || text_[offset_] == '-')) ++offset_;
    if (!digit_here()) return fail();
    while (digit_here()) ++offset_;
  }
  n.end = offset_;
  return n;
}

// Needs offset_ on the opening quotation mark and leaves it just past the closing one. `out` is
// cleared first, so one string can be reused across calls. Non-ASCII bytes are decoded only up to
// end_, so a sequence cut by end_ becomes U+FFFD.
Status Reader::read_string_body(std::string& out) {
  const std::string_view input = text_.substr(0, end_);
  out.clear();
  ++offset_;  // opening quotation mark
  for (;;) {
    if (offset_ >= end_) return error_at(end_, "EOF while parsing a string");
    const auto byte = static_cast<unsigned char>(text_[offset_]);
    if (byte == '"') {
      ++offset_;
      return ok_status();
    }
    if (byte < 0x20) return error_at(offset_, "control character (\\u0000-\\u001F) found while parsing a string");
    if (byte >= 0x80) {
      offset_ += append_non_ascii(out, input, offset_);
      continue;
    }
    if (byte != '\\') {
      // A run of plain ASCII is copied at once: per-byte appends dominate reading a long span list.
      size_t run_end = offset_ + 1;
      while (run_end < end_ && is_plain_ascii(static_cast<unsigned char>(text_[run_end]))) ++run_end;
      out.append(text_.data() + offset_, run_end - offset_);
      offset_ = run_end;
      continue;
    }
    ++offset_;
    if (offset_ >= end_) return error_at(end_, "EOF while parsing a string");
    const char escape = text_[offset_++];
    switch (escape) {
      case '"': out.push_back('"'); continue;
      case '\\': out.push_back('\\'); continue;
      case '/': out.push_back('/'); continue;
      case 'b': out.push_back('\b'); continue;
      case 'f': out.push_back('\f'); continue;
      case 'n': out.push_back('\n'); continue;
      case 'r': out.push_back('\r'); continue;
      case 't': out.push_back('\t'); continue;
      case 'u': break;
      default: return error_at(offset_ - 1, "invalid escape");
    }
    // Reads exactly four hex digits at `at` into `unit`, without moving offset_, so the caller can
    // look ahead at a possible low surrogate and only commit once it is valid.
    const auto read_hex4 = [&](size_t at, uint32_t& unit) -> Status {
      unit = 0;
      for (size_t i = 0; i < 4; ++i) {
        if (at + i >= end_) return error_at(end_, "EOF while parsing a string");
        const int v = hex_value(text_[at + i]);
        if (v < 0) return error_at(at + i, "invalid escape");
        unit = unit * 16 + static_cast<uint32_t>(v);
      }
      return ok_status();
    };
    uint32_t unit = 0;
    if (Status s = read_hex4(offset_, unit); !s) return s;
    offset_ += 4;
    if (unit >= 0xD800 && unit <= 0xDBFF && offset_ + 1 < end_ && text_[offset_] == '\\' &&
        text_[offset_ + 1] == 'u') {
      uint32_t low = 0;
      if (Status s = read_hex4(offset_ + 2, low); !s) return s;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        offset_ += 6;
        text::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        continue;
      }
    }
    // A surrogate without its partner cannot be written as UTF-8.
    text::append_utf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? 0xFFFD : unit);
  }
}

// Consumes the next value and describes it for an error message. It sets `last_byte` to the
// value's final byte so the error points there. Arrays and objects are only named, not consumed,
// and `last_byte` stays on their opening bracket.
Result<std::string> Reader::describe_next(size_t& last_byte) {
  const Result<Kind> kind = peek_kind();
  if (!kind) return Error{kind.error()};
  last_byte = offset_;
  switch (*kind) {
    case Kind::null:
      if (Status s = read_literal("null"); !s) return Error{s.error()};
      last_byte = offset_ - 1;
      return std::string("null");
    case Kind::boolean: {
      const bool value = text_[offset_] == 't';
      if (Status s = read_literal(value ? "true" : "false"); !s) return Error{s.error()};
      last_byte = offset_ - 1;
      return std::string(value ? "boolean `true`" : "boolean `false`");
    }
    case Kind::number: {
      const Result<Number> n = read_number();
      if (!n) return Error{n.error()};
      last_byte = n->end - 1;
      const std::string_view written = text_.substr(n->begin, n->end - n->begin);
      // Integers are quoted as written, so an integer too large for 64 bits is still described by
      // its digits. Other numbers are parsed and shown in format_double's form instead.
      if (n->integer) return "integer `" + std::string(written) + "`";
      const std::optional<double> value = parse_double(written);
      if (!value) return error_at(last_byte, "number out of range");
      return "floating point `" + format_double(*value) + "`";
    }
    case Kind::string: {
      std::string value;
      if (Status s = read_string_body(value); !s) return Error{s.error()};
      last_byte = offset_ - 1;
      std::string out = "string ";
      append_debug_quoted(out, value);
      return out;
    }
    case Kind::array: return std::string("sequence");
    case Kind::object: return std::string("map");
  }
  return std::string("value");
}

// Builds "invalid type: <what was found>, expected <expected>", located at the end of the
// offending value. If that value is itself malformed, its syntax error is returned instead.
Error Reader::invalid_type_here(std::string_view expected) {
  size_t last_byte = offset_;
  const Result<std::string> found = describe_next(last_byte);
  if (!found) return Error{found.error()};
  return error_at(last_byte, "invalid type: " + *found + ", expected " + std::string(expected));
}

Status Reader::read_string(std::string& out) {
  const Result<Kind> kind = peek_kind();
  if (!kind) return Error{kind.error()};
  if (*kind != Kind::string) return invalid_type_here("a string");
  return read_string_body(out);
}

Status Reader::read_bool(bool& out) {
  const Result<Kind> kind = peek_kind();
  if (!kind) return Error{kind.error()};
  if (*kind != Kind::boolean) return invalid_type_here("a boolean");
  out = text_[offset_] == 't';
  return read_literal(out ? "true" : "false");
}

// Returns false without consuming anything when the next value is not null, so the caller can go
// on to read it as its real type.
Result<bool> Reader::read_null() {
  const Result<Kind> kind = peek_kind();
  if (!kind) return Error{kind.error()};
  if (*kind != Kind::null) return false;
  if (Status s = read_literal("null"); !s) return Error{s.error()};
  return true;
}

// Returns the sign and magnitude separately so each caller can check its own range before
// converting. A fraction or exponent counts as a wrong type, not an out-of-range value: "1.0" read
// as u32 is "invalid type: floating point ...".
Status Reader::read_integer(uint64_t max_positive, uint64_t max_negative_magnitude, std::string_view expected,
                            bool& negative, uint64_t& magnitude) {
  const Result<Kind> kind = peek_kind();
  if (!kind) return Error{kind.error()};
  if (*kind != Kind::number) return invalid_type_here(expected);
  const size_t start = offset_;
  const Result<Number> n = read_number();
  if (!n) return Error{n.error()};
  if (!n->integer) {
    // Rewinds to the number's start so invalid_type_here can read the same number again and
    // describe it.
    offset_ = start;
    return invalid_type_here(expected);
  }
  const bool in_range = n->fits && (n->negative ? n->magnitude <= max_negative_magnitude : n->magnitude <= max_positive);
  if (!in_range) {
    const std::string written(text_.substr(n->begin, n->end - n->begin));
    return error_at(n->end - 1, "invalid value: integer `" + written + "`, expected " + std::string(expected));
  }
  // "-0" counts as non-negative, so it passes the unsigned readers' zero bound for negatives and
  // reads as 0.
  negative = n->negative && n->magnitude != 0;
  magnitude = n->magnitude;
  return ok_status();
}

Status Reader::read_u32(uint32_t& out) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (Status s = read_integer(std::numeric_limits<uint32_t>::max(), 0, "u32", negative, magnitude); !s) return s;
  out = static_cast<uint32_t>(magnitude);
  return ok_status();
}

Status Reader::read_u64(uint64_t& out) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (Status s = read_integer(std::numeric_limits<uint64_t>::max(), 0, "u64", negative, magnitude); !s) return s;
  out = magnitude;
  return ok_status();
}

Status Reader::read_i64(int64_t& out) {
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  bool negative = false;
  uint64_t magnitude = 0;
  // The negative limit is one more than the positive one: "-9223372036854775808" is accepted, and
  // "9223372036854775808" is out of range.
  if (Status s = read_integer(kMaxPositive, kMaxPositive + 1, "i64", negative, magnitude); !s) return s;
  // Two's complement negation of the magnitude, defined for the most negative value too.
  out = negative ? static_cast<int64_t>(~magnitude + 1) : static_cast<int64_t>(magnitude);
  return ok_status();
}

Status Reader::read_f64(double& out) {
  const Result<Kind> kind = peek_kind();
  if (!kind) return Error{kind.error()};
  if (*kind != Kind::number) return invalid_type_here("f64");
  const Result<Number> n = read_number();
  if (!n) return Error{n.error()};
  // An integer that fits 64 bits is converted directly. Any other number goes through parse_double
  // on its written text, and a failure there is reported at the number's last byte.
  if (n->integer && n->fits) {
    const auto magnitude = static_cast<double>(n->magnitude);
    out = n->negative ? -magnitude : magnitude;
    return ok_status();
  }
  const std::optional<double> value = parse_double(text_.substr(n->begin, n->end - n->begin));
  if (!value) return error_at(n->end - 1, "number out of range");
  out = *value;
  return ok_status();
}

namespace {

// Shared body of the read_optional_* methods: null resets the optional, and anything else is read
// with the given member function. A value that fails to read leaves `out` unchanged.
template <class T>
Status read_optional(Reader& reader, std::optional<T>& out, Status (Reader::*read)(T&)) {
  const Result<bool> null = reader.read_null();
  if (!null) return Error{null.error()};
  if (*null) {
    out.reset();
    return ok_status();
  }
  T value{};
  if (Status s = (reader.*read)(value); !s) return s;
  out = std::move(value);
  return ok_status();
}

}  // namespace

Status Reader::read_optional_string(std::optional<std::string>& out) {
  return read_optional(*this, out, &Reader::read_string);
}

Status Reader::read_optional_i64(std::optional<int64_t>& out) { return read_optional(*this, out, &Reader::read_i64); }

Status Reader::read_optional_bool(std::optional<bool>& out) { return read_optional(*this, out, &Reader::read_bool); }

// Resets the container, so `first` starts out true, records the bracket's offset and steps past
// it. The depth check comes before the bracket is consumed.
Status Reader::begin_container(Container& container, Kind kind, std::string_view expected) {
  const Result<Kind> found = peek_kind();
  if (!found) return Error{found.error()};
  if (*found != kind) return invalid_type_here(expected);
  if (Status s = enter(offset_); !s) return s;
  container = Container{};
  container.open_offset = offset_++;
  return ok_status();
}

Status Reader::begin_array(Container& array, std::string_view expected) {
  return begin_container(array, Kind::array, expected);
}

Status Reader::begin_object(Container& object, std::string_view expected) {
  return begin_container(object, Kind::object, expected);
}

// Call in a loop before each element. The first true needs no comma, and later ones need a comma.
// A false means the closing bracket was consumed and the depth lowered, so the loop must run until
// false for depth_ to stay balanced. "[]" gives false at once, and "[1,]" is a trailing-comma
// error.
Result<bool> Reader::next_element(Container& array) {
  skip_white_space();
  if (offset_ >= end_) return error_at(end_, "EOF while parsing a list");
  const char c = text_[offset_];
  if (c == ']') {
    array.close_offset = offset_++;
    --depth_;
    return false;
  }
  if (array.first) {
    array.first = false;
    return true;
  }
  if (c != ',') return error_at(offset_, "expected `,` or `]`");
  ++offset_;
  skip_white_space();
  if (offset_ < end_ && text_[offset_] == ']') return error_at(offset_, "trailing comma");
  return true;
}

// Like next_element, but also reads the key and the colon, leaving offset_ at the value, which the
// caller must read or skip before the next call. `last_key_end` is the key's closing quotation
// mark, used to place errors about that key.
Result<bool> Reader::next_key(Container& object, std::string& key) {
  skip_white_space();
  if (offset_ >= end_) return error_at(end_, "EOF while parsing an object");
  const char c = text_[offset_];
  if (c == '}') {
    object.close_offset = offset_++;
    --depth_;
    return false;
  }
  if (!object.first) {
    if (c != ',') return error_at(offset_, "expected `,` or `}`");
    ++offset_;
    skip_white_space();
    if (offset_ >= end_) return error_at(end_, "EOF while parsing an object");
    if (text_[offset_] == '}') return error_at(offset_, "trailing comma");
  }
  object.first = false;
  if (text_[offset_] != '"') return error_at(offset_, "key must be a string");
  if (Status s = read_string_body(key); !s) return Error{s.error()};
  object.last_key_end = offset_ - 1;
  skip_white_space();
  if (offset_ >= end_) return error_at(end_, "EOF while parsing an object");
  if (text_[offset_] != ':') return error_at(offset_, "expected `:`");
  ++offset_;
  return true;
}

// Walks over one value of any kind with the same checks as the typed readers, so malformed skipped
// input is still reported. Nested containers recurse here and are bounded by enter's depth limit.
Status Reader::skip_value() {
  const Result<Kind> kind = peek_kind();
  if (!kind) return Error{kind.error()};
  switch (*kind) {
    case Kind::null: return read_literal("null");
    case Kind::boolean: return read_literal(text_[offset_] == 't' ? "true" : "false");
    case Kind::number: {
      const Result<Number> n = read_number();
      if (!n) return Error{n.error()};
      return ok_status();
    }
    case Kind::string: {
      std::string ignored;
      return read_string_body(ignored);
    }
    case Kind::array: {
      Container array;
      if (Status s = begin_array(array, "a sequence"); !s) return s;
      for (;;) {
        const Result<bool> more = next_element(array);
        if (!more) return Error{more.error()};
        if (!*more) return ok_status();
        if (Status s = skip_value(); !s) return s;
      }
    }
    case Kind::object: {
      Container object;
      if (Status s = begin_object(object, "a map"); !s) return s;
      std::string key;
      for (;;) {
        const Result<bool> more = next_key(object, key);
        if (!more) return Error{more.error()};
        if (!*more) return ok_status();
        if (Status s = skip_value(); !s) return s;
      }
    }
  }
  return ok_status();
}

// Call after the top-level value: only white space may follow it.
Status Reader::finish() {
  skip_white_space();
  if (offset_ < end_) return error_at(offset_, "trailing characters");
  return ok_status();
}

// Accepts a variant either as a string "id" or as a map {"id": null} with exactly one member.
// Returns the index of `id` in `ids`; an unknown id is reported at its closing quotation mark.
Result<size_t> Reader::read_variant(const std::string_view* ids, size_t count, std::string_view enum_name,
                                    std::string_view expected_ids) {
  const Result<Kind> kind = peek_kind();
  if (!kind) return Error{kind.error()};
  const auto lookup = [&](const std::string& id, size_t id_end) -> Result<size_t> {
    for (size_t i = 0; i < count; ++i) {
      if (ids[i] == id) return i;
    }
    return error_at(id_end, "unknown variant `" + id + "`, expected " + std::string(expected_ids));
  };
  std::string id;
  if (*kind == Kind::string) {
    if (Status s = read_string_body(id); !s) return Error{s.error()};
    return lookup(id, offset_ - 1);
  }
  if (*kind != Kind::object) return invalid_type_here(enum_name);
  Container object;
  if (Status s = begin_object(object, enum_name); !s) return Error{s.error()};
  const Result<bool> first = next_key(object, id);
  if (!first) return Error{first.error()};
  if (!*first) return invalid_length(object.close_offset, 0, "map with a single key");
  const Result<size_t> index = lookup(id, object.last_key_end);
  if (!index) return index;
  const Result<Kind> value_kind = peek_kind();
  if (!value_kind) return Error{value_kind.error()};
  if (*value_kind != Kind::null) return invalid_type_here("null");
  if (Status s = read_literal("null"); !s) return Error{s.error()};
  // After the first member the rest are still skipped and counted, so the error can give the real
  // size: {"a": null, "b": 1} fails with "invalid length 2, expected map with a single key" at the
  // closing brace.
  uint64_t members = 1;
  for (;;) {
    const Result<bool> more = next_key(object, id);
    if (!more) return Error{more.error()};
    if (!*more) break;
    if (Status s = skip_value(); !s) return Error{s.error()};
    ++members;
  }
  if (members != 1) return invalid_length(object.close_offset, members, "map with a single key");
  return index;
}

// Splits an object into its members without interpreting their values. Each value is kept as the
// byte range [value_begin, value_end) of the reader's text, white space excluded at the start, so
// it can be read again later.
Result<std::vector<RawMember>> read_raw_members(Reader& reader, std::string_view expected) {
  Reader::Container object;
  if (Status s = reader.begin_object(object, expected); !s) return Error{s.error()};
  std::vector<RawMember> members;
  for (;;) {
    RawMember member;
    const Result<bool> more = reader.next_key(object, member.key);
    if (!more) return Error{more.error()};
    if (!*more) return members;
    member.key_end = object.last_key_end;
    member.value_begin = reader.next_offset();
    if (Status s = reader.skip_value(); !s) return Error{s.error()};
    member.value_end = reader.offset();
    members.push_back(std::move(member));
  }
}

void append_quoted(std::string& out, std::string_view value) {
  out.push_back('"');
  size_t offset = 0;
  while (offset < value.size()) {
    const auto byte = static_cast<unsigned char>(value[offset]);
    if (byte >= 0x80) {
      offset += append_non_ascii(out, value, offset);
      continue;
    }
    if (is_plain_ascii(byte)) {
      size_t run_end = offset + 1;
      while (run_end < value.size() && is_plain_ascii(static_cast<unsigned char>(value[run_end]))) ++run_end;
      out.append(value.data() + offset, run_end - offset);
      offset = run_end;
      continue;
    }
    ++offset;
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (byte < 0x20) {
      out += "\\u";
      append_hex(out, byte, 4);
    } else {
      out.push_back(static_cast<char>(byte));
    }
  }
  out.push_back('"');
}

void append_debug_quoted(std::string& out, std::string_view value) {
  out.push_back('"');
  size_t offset = 0;
  while (offset < value.size()) {
    const text::Decoded d = text::decode_utf8(value, offset);
    const char32_t cp = d.code_point;
    offset += d.length;
    switch (cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) {
      out += "\\u{";
      const int digits = cp < 0x10 ? 1 : 2;
      append_hex(out, static_cast<uint32_t>(cp), digits);
      out.push_back('}');
      continue;
    }
    text::append_utf8(out, cp);
  }
  out.push_back('"');
}

// In the indented style each nesting level adds two spaces, taken from the depth of has_members_;
// the compact style writes no line breaks.
void Writer::new_line() {
  if (style_ != Style::indented) return;
  out_.push_back('\n');
  out_.append(has_members_.size() * 2, ' ');
}

// Called before anything is written in a container. A value right after a key gets neither a comma
// nor a line break. At the top level nothing is added. Otherwise a comma goes before every member
// but the first, followed by a new line.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_members_.empty()) return;
  if (has_members_.back()) out_.push_back(',');
  has_members_.back() = true;
  new_line();
}

void Writer::open(char bracket) {
  before_value();
  out_.push_back(bracket);
  has_members_.push_back(false);
}

// Pops the level before the line break, so the closing bracket lines up with its opening line. An
// empty container gets no line break and stays "{}" or "[]".
void Writer::close(char bracket) {
  const bool had_members = !has_members_.empty() && has_members_.back();
  if (!has_members_.empty()) has_members_.pop_back();
  if (had_members) new_line();
  out_.push_back(bracket);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

// Sets after_key_ so the value written next follows the colon directly; in the indented style the
// colon is followed by one space.
void Writer::key(std::string_view name) {
  before_value();
  append_quoted(out_, name);
  out_ += style_ == Style::indented ? ": " : ":";
  after_key_ = true;
}

void Writer::string(std::string_view value) {
  before_value();
  append_quoted(out_, value);
}

void Writer::integer(int64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void Writer::unsigned_integer(uint64_t value) {
  before_value();
  out_ += std::to_string(value);
}

void Writer::number(double value) {
  before_value();
  out_ += format_double(value);
}

void Writer::boolean(bool value) {
  before_value();
  out_ += value ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::optional_string(const std::optional<std::string>& value) {
  if (value) {
    string(*value);
  } else {
    null();
  }
}

void Writer::optional_integer(const std::optional<int64_t>& value) {
  if (value) {
    integer(*value);
  } else {
    null();
  }
}

}  // namespace quorvel::json
