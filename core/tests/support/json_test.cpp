// Tests of the JSON reader, writer and number conversions.
#include "support/json.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "support/json_number.h"

namespace quorvel::json {
namespace {

// A deterministic stream of 64-bit values for the conversion checks.
struct SplitMix {
  uint64_t state;
  // Adds a fixed increment to the state and mixes the result, so each seed gives one fixed
  // sequence of 64-bit values.
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
};

// memcpy moves the 64 bits into a double without breaking aliasing rules, so any pattern,
// subnormals included, can be tested.
double from_bits(uint64_t bits) {
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Comparing bits instead of values tells -0.0 apart from 0.0 and catches any off-by-one-unit
// result.
uint64_t to_bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The C library in the "C" locale of the test process serves as the independent reference.
double reference_parse(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// Integral values keep a ".0". Exponents from -5 through 15 are written plainly and the rest in
// e-notation with no '+' or padding, while NaN and infinity become null. The literal
// 9007199254740993.0 is already rounded to 2^53 when compiled, so it prints as ...992.0.
TEST(JsonNumberTest, FormatsShortestForms) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {12.0, "12.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {0.1, "0.1"},
      {123.45, "123.45"},
      {-612.5, "-612.5"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {5e-324, "5e-324"},
      {DBL_MAX, "1.7976931348623157e308"},
      {DBL_MIN, "2.2250738585072014e-308"},
      {9007199254740993.0, "9007199254740992.0"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  // The expected text is streamed with each failure, so the case that failed can be identified.
  for (const Case& c : cases) EXPECT_EQ(format_double(c.value), c.expected) << c.expected;
}

TEST(JsonNumberTest, FormattedDoublesReadBackExactly) {
  SplitMix random{42};
  for (int i = 0; i < 3000; ++i) {
    double value = from_bits(random.next());
    if (!std::isfinite(value)) continue;
    // Every fourth value is rounded to two decimals, the form page coordinates take.
    if (i % 4 == 0) value = std::round(value * 100) / 100;  // page coordinates are rounded to two decimals
    // value*100 can overflow to infinity for very large values, so the check is repeated after
    // rounding.
    if (!std::isfinite(value)) continue;
    const std::string text = format_double(value);
    const std::optional<double> ours = parse_double(text);
    ASSERT_TRUE(ours.has_value()) << text;
    ASSERT_EQ(to_bits(*ours), to_bits(value)) << text;
    // strtod is a second reader, so the text must be correct in itself and not only agree with
    // parse_double.
    ASSERT_EQ(to_bits(reference_parse(text)), to_bits(value)) << text;
  }
}

// Significant digits of a formatted number, without leading or trailing zeros.
size_t significant_digits(const std::string& text) {
  // Leading zeros are skipped, including the one before a decimal point, and anything after 'e' is
  // ignored. For example, "0.00120" gives "12" and "12.0" gives "12", two digits each.
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits.push_back(c);
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits.size();
}

TEST(JsonNumberTest, FormatUsesTheFewestDigitsThatReadBack) {
  SplitMix random{7};
  for (int i = 0; i < 6000; ++i) {
    // Any bit pattern, amounts and coordinates with two decimals, and plain values of modest size.
    double value = from_bits(random.next() & 0x7FEFFFFFFFFFFFFFULL);
    // Two-decimal amounts from 0 to 999999.99.
    if (i % 3 == 1) value = static_cast<double>(random.next() % 100000000) / 100;
    // A 53-bit integer divided by a power of two up to 2^59, which gives binary fractions that are
    // exact in a double.
    if (i % 3 == 2) value = static_cast<double>(random.next() >> 11) / static_cast<double>(1ULL << (random.next() % 60));
    // Zero is skipped: its text "0.0" has no significant digit, while the search below starts at
    // one digit.
    if (value == 0) continue;
    // Finds the fewest significant digits whose %e rendering strtod reads back to the same value.
    // The loop stops at 17 digits, which is enough for any double.
    size_t shortest = 1;
    for (; shortest < 17; ++shortest) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "%.*e", static_cast<int>(shortest - 1), value);
      if (reference_parse(buffer) == value) break;
    }
    const std::string text = format_double(value);
    ASSERT_EQ(significant_digits(text), shortest) << text;
  }
}

// The fixed texts sit near rounding boundaries, in the subnormal range, around DBL_MAX, and in a
// very long integer part, and each must convert to the same bits as strtod. Underflow such as
// "1e-400" must still give a value.
TEST(JsonNumberTest, ParsesLikeTheReference) {
  const char* texts[] = {
      "0",
      "-0.0",
      "1",
      "123.45",
      "0.1",
      "1e22",
      "1e23",
      "9007199254740993",
      "2.2250738585072011e-308",
      "2.2250738585072012e-308",
      "4.9406564584124654e-324",
      "2.4703282292062327e-324",
      "2.4703282292062328e-324",
      "1.7976931348623157e308",
      "1.7976931348623158e308",
      "179769313486231580793728971405303415079934132710037826936173778980444968292764750946649017977587207096"
      "330286416692887910946555547851940402630657488671505820681908902000708383676273854845817711531764475730"
      "270069855571366959622842914819860834936475292719074168444365510704342711559699508093042880177904174497"
      "791.9",
      "0.30000000000000004",
      "7.038531e-26",
      "1e-400",
      "123456789012345678901234567890e-50",
      "0.000000000000000000000000000000000000000000001e300",
  };
  for (const char* text : texts) {
    const std::optional<double> ours = parse_double(text);
    ASSERT_TRUE(ours.has_value()) << text;
    EXPECT_EQ(to_bits(*ours), to_bits(reference_parse(text))) << text;
  }
  SplitMix random{99};
  for (int i = 0; i < 3000; ++i) {
    // Random digit strings with random exponents, including many digits and values near the edges.
    const uint64_t r = random.next();
    // A tenth of the time the whole 64-bit number is used, otherwise only its last eleven digits.
    // Sometimes a second number is appended to make long mantissas, or a point is put after the
    // first digit.
    std::string text = std::to_string(r % 10 == 0 ? r : r % 100000000000ULL);
    if (r % 3 == 0) text += std::to_string(random.next());
    if (r % 5 == 0) text.insert(1, ".");
    // The exponent runs from -350 to 349, covering both underflow and overflow.
    text += "e" + std::to_string(static_cast<int>(random.next() % 700) - 350);
    const std::optional<double> ours = parse_double(text);
    const double reference = reference_parse(text);
    // parse_double must refuse exactly the texts that strtod rounds to infinity, and must match
    // strtod bit for bit on all the others.
    if (std::isinf(reference)) {
      ASSERT_FALSE(ours.has_value()) << text;
      continue;
    }
    ASSERT_TRUE(ours.has_value()) << text;
    ASSERT_EQ(to_bits(*ours), to_bits(reference)) << text;
  }
}

TEST(JsonNumberTest, RejectsWhatIsNotAFiniteJsonNumber) {
  // "1e309" and "-2e308" follow the grammar but overflow. The other texts break the JSON number
  // grammar through a leading zero, a bare point, missing exponent digits, a plus sign or trailing
  // characters.
  const char* texts[] = {"", "-", "01", "1.", ".5", "1e", "1e+", "+1", "1.5x", "NaN", "Infinity", "-Infinity",
                         "1e309", "-2e308"};
  for (const char* text : texts) EXPECT_FALSE(parse_double(text).has_value()) << text;
}

// Reads the whole text as one value of any kind.
Status skip_document(std::string_view text) {
  // skip_value checks the syntax of one value, and finish then fails if anything other than
  // whitespace follows, as in "{} x".
  Reader reader(text);
  if (Status s = reader.skip_value(); !s) return s;
  return reader.finish();
}

TEST(JsonReaderTest, SyntaxErrorsNameTheirPosition) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Columns count from 1 and name the character where the fault is found. At end of input they
  // name one past the last character, so "" gives column 1 and "   " gives column 4. In
  // "[-Infinity]" the number fails at column 3 because '-' already started a number.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 1"},
      {"   ", "EOF while parsing a value at line 1 column 4"},
      {"[1,2", "EOF while parsing a list at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
      {"\"abc", "EOF while parsing a string at line 1 column 5"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[\n  tru\n]", "expected ident at line 2 column 6"},
      {"nul", "EOF while parsing a value at line 1 column 4"},
      {"[NaN]", "expected value at line 1 column 2"},
      {"[Infinity]", "expected value at line 1 column 2"},
      {"[-Infinity]", "invalid number at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 3"},
      {"[1.e5]", "invalid number at line 1 column 4"},
      {"\"a\\x\"", "invalid escape at line 1 column 4"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"tab\there\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"\n\n  ]", "expected value at line 3 column 3"},
  };
  for (const Case& c : cases) {
    const Status status = skip_document(c.input);
    ASSERT_FALSE(status.ok()) << c.input;
    EXPECT_EQ(status.error(), c.expected) << c.input;
  }
}

// A skipped number is syntax-checked but not converted, so an overflowing value only fails where
// its value is read.
TEST(JsonReaderTest, SkippedNumbersAreNotConverted) {
  // An overflowing number is only an error where its value is read.
  EXPECT_TRUE(skip_document("[1e400, -1e999]").ok());
}

TEST(JsonReaderTest, NestingIsBounded) {
  // kMaxDepth levels are accepted and one more is refused. The column names the first bracket
  // beyond the limit, which puts the limit at 128.
  const std::string ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
  EXPECT_TRUE(skip_document(ok).ok());
  const std::string deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
  const Status status = skip_document(deep);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "recursion limit exceeded at line 1 column 129");
  // Far deeper input fails the same way instead of exhausting the stack.
  const std::string very_deep(1000000, '{');
  EXPECT_FALSE(skip_document(very_deep).ok());
  // Each "{\"a\":[" is six characters and opens two levels, so 64 repetitions reach 128 levels at
  // column 384, and the next '{' at column 385 fails.
  const std::string mixed = [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "{\"a\":[";
    return s;
  }();
  EXPECT_EQ(skip_document(mixed).error(), "recursion limit exceeded at line 1 column 385");
}

Result<std::string> read_string_document(std::string_view text) {
  // Reads one string value through read_document, so the string-decoding cases below run on whole
  // documents.
  return read_document<std::string>(text, [](Reader& r, std::string& out) { return r.read_string(out); });
}

TEST(JsonReaderTest, StringsDecodeEscapesAndRepairUtf8) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Escapes are decoded to UTF-8. Unpaired surrogate escapes and invalid raw bytes become U+FFFD
  // (EF BF BD). A surrogate encoded directly in UTF-8 gives one replacement per byte, and a
  // leading surrogate followed by another leading surrogate gives one replacement before the pair
  // is decoded.
  const Case cases[] = {
      {R"("plain")", "plain"},
      {R"("q\"b\\s\/n\nr\rt\tb\bf\f")", "q\"b\\s/n\nr\rt\tb\bf\f"},
      {R"("\u00e9\u00C9")", "\xC3\xA9\xC3\x89"},
      {R"("\u0000")", std::string(1, '\0')},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},               // surrogate pair
      {R"("\uD83D")", "\xEF\xBF\xBD"},                         // lone leading surrogate
      {R"("\uDE00x")", "\xEF\xBF\xBDx"},                       // lone trailing surrogate
      {R"("\ud83d\u0041")", "\xEF\xBF\xBD" "A"},               // leading surrogate, then no partner
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"\"caf\xC3\xA9 \xC2\xB7\"", "caf\xC3\xA9 \xC2\xB7"},
      {"\"a\xFF" "b\"", "a\xEF\xBF\xBD" "b"},                  // invalid byte
      {"\"\xC3\"", "\xEF\xBF\xBD"},                            // truncated sequence before the quote
      {"\"\xED\xA0\x80\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate encoded in UTF-8
      {"\"\x7F\"", "\x7F"},
  };
  for (const Case& c : cases) {
    const Result<std::string> read = read_string_document(c.input);
    ASSERT_TRUE(read.ok()) << c.input << ": " << read.error();
    EXPECT_EQ(*read, c.expected) << c.input;
  }
}

template <class T>
std::string typed_error(std::string_view text, Status (Reader::*read)(T&)) {
  Reader reader(text);
  T value{};
  const Status status = (reader.*read)(value);
  return status.ok() ? "ok" : status.error();
}

TEST(JsonReaderTest, TypedReadsCheckKindAndRange) {
  struct Case {
    std::string input;
    std::string u32;
    std::string i64;
    std::string f64;
  };
  // u32 and i64 take only integer texts within their range, while f64 takes any finite number.
  // Texts with a point or an exponent count as floating point even when integral, as "12.0" and
  // "1e3" (shown as 1000.0) do. Scalar errors give the column at the token's end; arrays and maps
  // give their opening bracket.
  const Case cases[] = {
      {"7", "ok", "ok", "ok"},
      {"-0", "ok", "ok", "ok"},
      {"-1", "invalid value: integer `-1`, expected u32 at line 1 column 2", "ok", "ok"},
      {"4294967295", "ok", "ok", "ok"},
      {"4294967296", "invalid value: integer `4294967296`, expected u32 at line 1 column 10", "ok", "ok"},
      {"9223372036854775807", "invalid value: integer `9223372036854775807`, expected u32 at line 1 column 19", "ok",
       "ok"},
      {"9223372036854775808", "invalid value: integer `9223372036854775808`, expected u32 at line 1 column 19",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19", "ok"},
      {"-9223372036854775808", "invalid value: integer `-9223372036854775808`, expected u32 at line 1 column 20",
       "ok", "ok"},
      {"-9223372036854775809", "invalid value: integer `-9223372036854775809`, expected u32 at line 1 column 20",
       "invalid value: integer `-9223372036854775809`, expected i64 at line 1 column 20", "ok"},
      {"18446744073709551616", "invalid value: integer `18446744073709551616`, expected u32 at line 1 column 20",
       "invalid value: integer `18446744073709551616`, expected i64 at line 1 column 20", "ok"},
      {"1.5", "invalid type: floating point `1.5`, expected u32 at line 1 column 3",
       "invalid type: floating point `1.5`, expected i64 at line 1 column 3", "ok"},
      {"12.0", "invalid type: floating point `12.0`, expected u32 at line 1 column 4",
       "invalid type: floating point `12.0`, expected i64 at line 1 column 4", "ok"},
      {"1e3", "invalid type: floating point `1000.0`, expected u32 at line 1 column 3",
       "invalid type: floating point `1000.0`, expected i64 at line 1 column 3", "ok"},
      {"1e999", "number out of range at line 1 column 5", "number out of range at line 1 column 5",
       "number out of range at line 1 column 5"},
      {"\"5\"", "invalid type: string \"5\", expected u32 at line 1 column 3",
       "invalid type: string \"5\", expected i64 at line 1 column 3",
       "invalid type: string \"5\", expected f64 at line 1 column 3"},
      {"null", "invalid type: null, expected u32 at line 1 column 4",
       "invalid type: null, expected i64 at line 1 column 4", "invalid type: null, expected f64 at line 1 column 4"},
      {" true", "invalid type: boolean `true`, expected u32 at line 1 column 5",
       "invalid type: boolean `true`, expected i64 at line 1 column 5",
       "invalid type: boolean `true`, expected f64 at line 1 column 5"},
      {"[1]", "invalid type: sequence, expected u32 at line 1 column 1",
       "invalid type: sequence, expected i64 at line 1 column 1",
       "invalid type: sequence, expected f64 at line 1 column 1"},
      {"\n {}", "invalid type: map, expected u32 at line 2 column 2",
       "invalid type: map, expected i64 at line 2 column 2", "invalid type: map, expected f64 at line 2 column 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(typed_error<uint32_t>(c.input, &Reader::read_u32), c.u32) << c.input;
    EXPECT_EQ(typed_error<int64_t>(c.input, &Reader::read_i64), c.i64) << c.input;
    EXPECT_EQ(typed_error<double>(c.input, &Reader::read_f64), c.f64) << c.input;
  }
}

TEST(JsonReaderTest, IntegersReadExactly) {
  struct Case {
    std::string input;
    int64_t expected;
  };
  const Case cases[] = {
      {"0", 0},
      {"-1", -1},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
  };
  for (const Case& c : cases) {
    Reader reader(c.input);
    // Starts at 1 so that a read that leaves the value untouched cannot pass as 0.
    int64_t value = 1;
    ASSERT_TRUE(reader.read_i64(value).ok()) << c.input;
    EXPECT_EQ(value, c.expected);
  }
  // An integer text is also accepted by read_f64.
  Reader reader("12");
  double value = 0;
  ASSERT_TRUE(reader.read_f64(value).ok());
  EXPECT_EQ(value, 12.0);
}

TEST(JsonReaderTest, OtherTypedReadsDescribeWhatTheyFound) {
  EXPECT_EQ(typed_error<std::string>("12", &Reader::read_string),
            "invalid type: integer `12`, expected a string at line 1 column 2");
  EXPECT_EQ(typed_error<std::string>("\"a\\nb\"", &Reader::read_string), "ok");
  // The message repeats the found string with its escapes, as it appeared in the input.
  EXPECT_EQ(typed_error<bool>("\"yes\\\"\"", &Reader::read_bool),
            "invalid type: string \"yes\\\"\", expected a boolean at line 1 column 7");
  EXPECT_EQ(typed_error<bool>("null", &Reader::read_bool), "invalid type: null, expected a boolean at line 1 column 4");
  EXPECT_EQ(typed_error<uint64_t>("-5", &Reader::read_u64), "invalid value: integer `-5`, expected u64 at line 1 column 2");
  // read_optional_bool accepts null but still refuses a string, even "true".
  EXPECT_EQ(typed_error<std::optional<bool>>("null", &Reader::read_optional_bool), "ok");
  EXPECT_EQ(typed_error<std::optional<bool>>("\"true\"", &Reader::read_optional_bool),
            "invalid type: string \"true\", expected a boolean at line 1 column 6");
}

struct Pair {
  std::string name;
  std::optional<int64_t> amount;
  bool flag = false;
};

// Presence decides what an absent member does. A required field must appear; an optional field
// stays empty when absent or null; a defaulted field keeps its initializer when absent but still
// refuses null. The table order gives the positions in the array form.
constexpr std::array<Field<Pair>, 3> kPairFields{{
    {"name", Presence::required, [](Reader& r, Pair& p) { return r.read_string(p.name); }},
    {"amount", Presence::optional, [](Reader& r, Pair& p) { return r.read_optional_i64(p.amount); }},
    {"flag", Presence::defaulted, [](Reader& r, Pair& p) { return r.read_bool(p.flag); }},
}};

// The description string is what type and length errors name as the expected form.
Status read_pair(Reader& r, Pair& p) { return read_record(r, p, "struct Pair with 3 elements", kPairFields); }

TEST(JsonRecordTest, ObjectAndArrayFormsFollowTheFieldTable) {
  struct Case {
    std::string input;
    std::string expected;  // "name/amount/flag" or the error
  };
  // Object members may come in any order. Unknown keys are skipped with their nested values, keys
  // match case-sensitively, and duplicates are refused; a missing required field is reported at
  // the column after the closing brace. In the array form two or three elements are accepted, but
  // one, zero or five are not.
  const Case cases[] = {
      {R"({"name":"a","amount":5,"flag":true})", "a/5/1"},
      {R"({"flag":true,"name":"a"})", "a/-/1"},
      {R"({"name":"a","amount":null})", "a/-/0"},
      {R"({"name":"a","extra":{"deep":[1,{"x":null}]},"more":"s"})", "a/-/0"},
      {R"({"Name":"a"})", "missing field `name` at line 1 column 12"},
      {R"({"amount":1})", "missing field `name` at line 1 column 12"},
      {R"({"name":"a","name":"a"})", "duplicate field `name` at line 1 column 18"},
      {R"({"name":"a","flag":null})", "invalid type: null, expected a boolean at line 1 column 23"},
      {R"(["a",null,true])", "a/-/1"},
      {R"(["a",7])", "a/7/0"},
      {R"(["a"])", "invalid length 1, expected struct Pair with 3 elements at line 1 column 5"},
      {R"([])", "invalid length 0, expected struct Pair with 3 elements at line 1 column 2"},
      {R"(["a",1,true,2,3])", "invalid length 5, expected struct Pair with 3 elements at line 1 column 16"},
      {R"("a")", "invalid type: string \"a\", expected struct Pair with 3 elements at line 1 column 3"},
      {R"(null)", "invalid type: null, expected struct Pair with 3 elements at line 1 column 4"},
  };
  for (const Case& c : cases) {
    const Result<Pair> read = read_document(c.input, read_pair);
    std::string got;
    if (read.ok()) {
      // Reduces a result to name/amount/flag, with "-" for an absent amount, so it can be compared
      // with the expected text.
      got = read->name + "/" + (read->amount ? std::to_string(*read->amount) : "-") + "/" + (read->flag ? "1" : "0");
    } else {
      got = read.error();
    }
    EXPECT_EQ(got, c.expected) << c.input;
  }
}

TEST(JsonRecordTest, RawMembersKeepPositionsInTheWholeText) {
  const std::string text = "{\"spans\": [1, 2],\n \"fileName\": 7}";
  Reader reader(text);
  // Each member gives its key and the byte range of its value in the whole text, without reading
  // the value.
  const Result<std::vector<RawMember>> members = read_raw_members(reader, "a map");
  ASSERT_TRUE(members.ok()) << members.error();
  ASSERT_EQ(members->size(), 2U);
  EXPECT_EQ((*members)[0].key, "spans");
  EXPECT_EQ(text.substr((*members)[0].value_begin, (*members)[0].value_end - (*members)[0].value_begin), "[1, 2]");
  const RawMember& file_name = (*members)[1];
  Reader value(text, file_name.value_begin, file_name.value_end);
  std::string ignored;
  const Status status = value.read_string(ignored);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error(), "invalid type: integer `7`, expected a string at line 2 column 14");
}

TEST(JsonWriterTest, CompactAndIndentedLayouts) {
  const auto build = [](Writer& w) {
    w.begin_object();
    w.key("a");
    w.integer(1);
    w.key("b");
    w.begin_array();
    w.integer(1);
    w.number(2.5);
    w.begin_object();
    w.end_object();
    w.begin_array();
    w.end_array();
    w.end_array();
    w.key("c");
    w.null();
    w.key("d");
    w.boolean(false);
    w.end_object();
  };
  // The compact style writes no whitespace. The indented style puts each element on its own line,
  // two spaces per level with ": " after keys, and leaves empty containers as "{}" and "[]",
  // including at top level.
  Writer compact;
  build(compact);
  EXPECT_EQ(compact.text(), R"({"a":1,"b":[1,2.5,{},[]],"c":null,"d":false})");
  Writer indented(Writer::Style::indented);
  build(indented);
  EXPECT_EQ(indented.text(),
            "{\n  \"a\": 1,\n  \"b\": [\n    1,\n    2.5,\n    {},\n    []\n  ],\n  \"c\": null,\n  \"d\": false\n}");
  Writer empty(Writer::Style::indented);
  empty.begin_array();
  empty.end_array();
  EXPECT_EQ(empty.text(), "[]");
}

TEST(JsonWriterTest, StringsAreEscapedMinimallyAndAlwaysValid) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\", R"("q\"b\\")"},
      {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
      {std::string("\0\x01\x1F", 3), R"("\u0000\u0001\u001f")"},
      {"/ \x7F", "\"/ \x7F\""},
      {"\xC2\xB7 \xE2\x88\x92 \xF0\x9F\x98\x80", "\"\xC2\xB7 \xE2\x88\x92 \xF0\x9F\x98\x80\""},
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
  };
  for (const Case& c : cases) {
    Writer w;
    w.string(c.input);
    EXPECT_EQ(w.text(), c.expected) << c.input;
    // The case with the invalid byte is not read back, because the replacement makes its text
    // differ from the input.
    if (c.input.find('\xFF') == std::string::npos) {
      const Result<std::string> back = read_string_document(w.text());
      ASSERT_TRUE(back.ok()) << back.error();
      EXPECT_EQ(*back, c.input);
    }
  }
}

TEST(JsonWriterTest, DoublesRoundTripThroughReader) {
  // Includes -0.0, a negative subnormal and a value one unit above 72, each of which must read
  // back to the same bits.
  const double values[] = {0.0, -0.0, 12.0, 612.37, 0.1, 1e-7, 1e300, -5e-324, 72.00000000000001};
  for (double value : values) {
    Writer w;
    w.number(value);
    Reader reader(w.text());
    double back = 1;
    ASSERT_TRUE(reader.read_f64(back).ok()) << w.text();
    EXPECT_EQ(to_bits(back), to_bits(value)) << w.text();
  }
}

TEST(JsonDebugTextTest, QuotesLikeADebugText) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"RECONCILED \xC2\xB7 $1.00", "\"RECONCILED \xC2\xB7 $1.00\""},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")"},
      {std::string("\0\x1B\x7F", 3), R"("\0\u{1b}\u{7f}")"},
  };
  for (const Case& c : cases) {
    std::string out;
    append_debug_quoted(out, c.input);
    EXPECT_EQ(out, c.expected);
  }
}

}  // namespace
}  // namespace quorvel::json
