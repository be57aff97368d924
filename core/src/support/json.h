// Our own JSON reader (a pull reader over the text, typed reads, generic record reading) and writer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.h"

namespace quorvel::json {

// Arrays and objects nested deeper than this are rejected instead of recursing further.
inline constexpr uint32_t kMaxDepth = 128;

enum class Kind : uint8_t { null, boolean, number, string, array, object };

// Error texts end with " at line L column C": lines and columns count from 1, columns in bytes. A wrong value
// points at its last byte, a wrong token at its first byte, an early end just past the last byte.
//
// Reading stops at the first error; the reader is not meant to be used after one.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text), end_(text.size()) {}
  // Reads only text[begin, end) while positions in errors still count from the start of `text`.
  Reader(std::string_view text, size_t begin, size_t end)
      : text_(text), offset_(begin < text.size() ? begin : text.size()), end_(end < text.size() ? end : text.size()) {}

  // The kind of the next value, after skipping white space; an error when no value starts there.
  [[nodiscard]] Result<Kind> peek_kind();
  // The byte offset of the next token, after white space.
  [[nodiscard]] size_t next_offset();
  // The byte offset just after the last byte read.
  size_t offset() const { return offset_; }

  // Typed values. Integer targets take JSON integers only (no fraction, no exponent) within their range.
  [[nodiscard]] Status read_string(std::string& out);
  [[nodiscard]] Status read_bool(bool& out);
  [[nodiscard]] Status read_u32(uint32_t& out);
  [[nodiscard]] Status read_u64(uint64_t& out);
  [[nodiscard]] Status read_i64(int64_t& out);
  [[nodiscard]] Status read_f64(double& out);
  // Optional values: null gives nothing.
  [[nodiscard]] Status read_optional_string(std::optional<std::string>& out);
  [[nodiscard]] Status read_optional_i64(std::optional<int64_t>& out);
  [[nodiscard]] Status read_optional_bool(std::optional<bool>& out);
  // True when the next value is null, which is then consumed.
  [[nodiscard]] Result<bool> read_null();
  // Skips one value of any kind (nesting bounded as everywhere).
  [[nodiscard]] Status skip_value();
  // After the top-level value: only white space may remain.
  [[nodiscard]] Status finish();

  // Containers. begin_* consumes the opening bracket; next_* steps over separators and returns false once
  // the closing bracket has been consumed. next_key also consumes the colon after the key.
  struct Container {
    bool first = true;
    size_t open_offset = 0;
    size_t last_key_end = 0;  // the closing quote of the last key read
    size_t close_offset = 0;  // the closing bracket, once reached
  };
  [[nodiscard]] Status begin_array(Container& array, std::string_view expected);
  [[nodiscard]] Result<bool> next_element(Container& array);
  [[nodiscard]] Status begin_object(Container& object, std::string_view expected);
  [[nodiscard]] Result<bool> next_key(Container& object, std::string& key);

  // Reads a string that must equal one of `ids` (exact case); also accepts an object with that id as its
  // one key and null as its value. Returns the index in `ids`.
  [[nodiscard]] Result<size_t> read_variant(const std::string_view* ids, size_t count, std::string_view enum_name,
                                            std::string_view expected_ids);

  // Error texts with this reader's position appended.
  [[nodiscard]] Error error_at(size_t offset, std::string_view message) const;
  [[nodiscard]] Error invalid_type_here(std::string_view expected);  // describes the next value
  [[nodiscard]] Error invalid_length(size_t offset, uint64_t length, std::string_view expected) const;

 private:
  void skip_white_space();
  [[nodiscard]] Status expect_byte(char byte, std::string_view message);
  [[nodiscard]] Status read_literal(std::string_view literal);
  [[nodiscard]] Status read_string_body(std::string& out);
  struct Number;
  [[nodiscard]] Result<Number> read_number();
  [[nodiscard]] Status enter(size_t offset);
  [[nodiscard]] Status begin_container(Container& container, Kind kind, std::string_view expected);
  [[nodiscard]] Result<std::string> describe_next(size_t& last_byte);
  [[nodiscard]] Status read_integer(uint64_t max_positive, uint64_t max_negative_magnitude, std::string_view expected,
                                    bool& negative, uint64_t& magnitude);

  std::string_view text_;
  size_t offset_ = 0;
  size_t end_ = 0;
  uint32_t depth_ = 0;
};

// "Line L column C" of a byte offset (both from 1, the column in bytes).
struct Position {
  uint64_t line = 1;
  uint64_t column = 1;
};
[[nodiscard]] Position position_of(std::string_view text, size_t offset);

// Writer: compact ("{\"a\":1}") or indented by two blanks per level, one member or element per line, empty
// containers as "{}" and "[]". Texts are escaped minimally and written as UTF-8; an invalid byte sequence is
// written as U+FFFD so that the output is always valid JSON.
class Writer {
 public:
  enum class Style : uint8_t { compact, indented };
  explicit Writer(Style style = Style::compact) : style_(style) {}

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  void string(std::string_view value);
  void integer(int64_t value);
  void unsigned_integer(uint64_t value);
  void number(double value);  // format_double: shortest round-trip text; non-finite values as null
  void boolean(bool value);
  void null();
  void optional_string(const std::optional<std::string>& value);
  void optional_integer(const std::optional<int64_t>& value);

  const std::string& text() const& { return out_; }
  std::string text() && { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line();

  Style style_;
  std::string out_;
  std::vector<bool> has_members_;  // per open container
  bool after_key_ = false;
};

// Appends `value` as a JSON string.
void append_quoted(std::string& out, std::string_view value);

// Generic record reading: a record is an object (keys matched exactly, unknown keys skipped with their value,
// a repeated known key is "duplicate field", the first required key not seen is "missing field") or an array
// of the field values in declaration order (trailing defaulted fields may be left out; too few or too many
// elements is "invalid length"). Optional fields read null as nothing; defaulted fields keep the record's
// default when their key is absent.
enum class Presence : uint8_t { required, optional, defaulted };

template <class Record>
struct Field {
  std::string_view key;
  Presence presence;
  Status (*read)(Reader&, Record&);
  void (*write)(Writer&, const Record&) = nullptr;  // writes the value (needed by write_record only)
};

// Index of `key` among the fields, or nothing.
template <class Record, size_t N>
std::optional<size_t> find_field(const std::array<Field<Record>, N>& fields, std::string_view key) {
  for (size_t i = 0; i < N; ++i) {
    if (fields[i].key == key) return i;
  }
  return std::nullopt;
}

template <class Record, size_t N>
[[nodiscard]] Status read_record(Reader& reader, Record& record, std::string_view expected,
                                 const std::array<Field<Record>, N>& fields) {
  const Result<Kind> kind = reader.peek_kind();
  if (!kind) return Error{kind.error()};
  Reader::Container container;
  if (*kind == Kind::array) {
    if (Status s = reader.begin_array(container, expected); !s) return s;
    for (size_t i = 0; i < N; ++i) {
      const Result<bool> more = reader.next_element(container);
      if (!more) return Error{more.error()};
      if (!*more) {
        for (size_t rest = i; rest < N; ++rest) {
          if (fields[rest].presence != Presence::defaulted) {
            return reader.invalid_length(container.close_offset, i, expected);
          }
        }
        return ok_status();
      }
      if (Status s = fields[i].read(reader, record); !s) return s;
    }
    uint64_t count = N;
    for (;;) {
      const Result<bool> more = reader.next_element(container);
      if (!more) return Error{more.error()};
      if (!*more) break;
      if (Status s = reader.skip_value(); !s) return s;
      ++count;
    }
    if (count != N) return reader.invalid_length(container.close_offset, count, expected);
    return ok_status();
  }
  if (*kind != Kind::object) return reader.invalid_type_here(expected);
  if (Status s = reader.begin_object(container, expected); !s) return s;
  std::array<bool, N> seen{};
  std::string key;
  for (;;) {
    const Result<bool> more = reader.next_key(container, key);
    if (!more) return Error{more.error()};
    if (!*more) break;
    const std::optional<size_t> index = find_field(fields, key);
    if (!index) {
      if (Status s = reader.skip_value(); !s) return s;
      continue;
    }
    if (seen[*index]) return reader.error_at(container.last_key_end, "duplicate field `" + key + "`");
    seen[*index] = true;
    if (Status s = fields[*index].read(reader, record); !s) return s;
  }
  for (size_t i = 0; i < N; ++i) {
    if (!seen[i] && fields[i].presence == Presence::required) {
      return reader.error_at(container.close_offset, "missing field `" + std::string(fields[i].key) + "`");
    }
  }
  return ok_status();
}

// Writes the record as an object with every field of the table, in table order.
template <class Record, size_t N>
void write_record(Writer& writer, const Record& record, const std::array<Field<Record>, N>& fields) {
  writer.begin_object();
  for (const Field<Record>& field : fields) {
    writer.key(field.key);
    field.write(writer, record);
  }
  writer.end_object();
}

// Reads a JSON array into a list, each element with `read_element`.
template <class T>
[[nodiscard]] Status read_list(Reader& reader, std::vector<T>& out, Status (*read_element)(Reader&, T&)) {
  Reader::Container container;
  if (Status s = reader.begin_array(container, "a sequence"); !s) return s;
  out.clear();
  for (;;) {
    const Result<bool> more = reader.next_element(container);
    if (!more) return Error{more.error()};
    if (!*more) return ok_status();
    T element{};
    if (Status s = read_element(reader, element); !s) return s;
    out.push_back(std::move(element));
  }
}

// Reads a whole text as one value with `read_value`; nothing but white space may follow it.
template <class T>
[[nodiscard]] Result<T> read_document(std::string_view text, Status (*read_value)(Reader&, T&)) {
  Reader reader(text);
  T value{};
  if (Status s = read_value(reader, value); !s) return Error{s.error()};
  if (Status s = reader.finish(); !s) return Error{s.error()};
  return value;
}

// One member of an object read without interpreting its value: the key and where its value lies in the text,
// so that a later typed read (a Reader over [value_begin, value_end)) reports positions in the whole text.
struct RawMember {
  std::string key;
  size_t key_end = 0;
  size_t value_begin = 0;
  size_t value_end = 0;
};
// Reads an object into its members in text order (repeated keys are kept as they stand).
[[nodiscard]] Result<std::vector<RawMember>> read_raw_members(Reader& reader, std::string_view expected);

// Appends the text in quotation marks the way a debug text shows it: quotation mark, reverse solidus and
// control characters escaped by a reverse solidus, everything else as it stands.
void append_debug_quoted(std::string& out, std::string_view text);

}  // namespace quorvel::json
