// Record field text: behaves as the std::string it replaced on both sides of its inline limit.
#include "statement/types_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace quorvel::types {
namespace {

// Cycles letters from `first`, so bytes_of(28) is "abc...zab". Pieces built from 'A', 'B' and so
// on stay distinguishable from the lowercase start.
std::string bytes_of(size_t size, char first = 'a') {
  std::string text;
  for (size_t i = 0; i < size; ++i) text.push_back(static_cast<char>(first + static_cast<char>(i % 26)));
  return text;
}

// Texts around the inline limit, with a NUL inside and multi-byte UTF-8 cut nowhere.
std::vector<std::string> sample_texts() {
  std::vector<std::string> texts;
  // The sizes cluster at 21 to 25 bytes, around the 24-byte object size asserted below, plus
  // empty, short and long texts.
  for (const size_t size : {0u, 1u, 15u, 16u, 21u, 22u, 23u, 24u, 25u, 47u, 100u}) texts.push_back(bytes_of(size));
  // The explicit length keeps the NUL and what follows it; a literal alone would stop at the NUL.
  texts.push_back(std::string("nul\0inside", 10));
  texts.push_back(std::string(23, '\0'));
  texts.push_back("Caf\u00e9 \u20ac 12,50 \U0001F600 Stra\u00dfe");  // 27 bytes
  // Eleven two-byte é plus one x make 23 bytes.
  texts.push_back("\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9x");  // 23 bytes
  return texts;
}

TEST(TextTest, HoldsEveryTextAroundTheInlineLimit) {
  // The type's footprint is fixed at compile time at 24 bytes, the size of the std::string it
  // stands in for on common 64-bit libraries.
  static_assert(sizeof(Text) == 24);
  for (const std::string& text : sample_texts()) {
    const Text from_string(text);
    const Text from_view(std::string_view(text.data(), text.size()));
    EXPECT_EQ(from_string.size(), text.size()) << text;
    EXPECT_EQ(from_string.view(), text);
    EXPECT_EQ(from_view, from_string);
    EXPECT_EQ(from_string.str(), text);
    EXPECT_EQ(from_string.empty(), text.empty());
    // Starting from a longer 36-byte text, assigning each sample then shrinks it down across every
    // size.
    Text assigned = "something else entirely, on the heap";
    assigned = text;
    EXPECT_EQ(assigned, text);
  }
}

TEST(TextTest, AppendsAcrossTheInlineLimit) {
  struct Case {
    size_t start;
    std::vector<size_t> pieces;
  };
  // The cases cross the limit either in one append or a byte at a time, and include empty pieces.
  const Case cases[] = {
      {0, {23}}, {0, {24}},       {22, {1}},      {22, {2}},  {23, {1}},
      {20, {1, 1, 1, 1, 1}}, {10, {10, 10, 10}}, {30, {0, 5}}, {0, {0}},
  };
  for (const Case& c : cases) {
    std::string expected = bytes_of(c.start);
    Text text(expected);
    char first = 'A';
    for (const size_t piece : c.pieces) {
      const std::string more = bytes_of(piece, first++);
      expected += more;
      text.append(more);
      ASSERT_EQ(text, expected) << c.start << " + " << piece;
    }
    // An appended NUL must count in the size and the comparison like any other byte.
    text.push_back('\0');
    expected.push_back('\0');
    EXPECT_EQ(text, expected);
    text.clear();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text, "");
  }
}

// Assigning or appending a Text to itself, or a slice of itself, reads the old bytes before they go.
TEST(TextTest, SelfAssignAndSelfAppendKeepTheBytes) {
  for (const std::string& original : sample_texts()) {
    Text text(original);
    // `same` aliases `text`, so assigning it is a true self-assignment.
    const Text& same = text;
    text = same;
    EXPECT_EQ(text, original);
    text.assign(text.view());
    EXPECT_EQ(text, original);
    if (original.size() > 2) {
      // The source view points into the text's own buffer and overlaps the destination.
      text.assign(text.view().substr(1, original.size() - 2));
      EXPECT_EQ(text, original.substr(1, original.size() - 2));
      text = original;
    }
    // Appending its own view may need more room, so the old bytes must be read before any
    // reallocation.
    text.append(text.view());
    EXPECT_EQ(text, original + original);
  }
}

TEST(TextTest, CopiesAndMovesLeaveEachOwnerItsBytes) {
  for (const std::string& original : sample_texts()) {
    Text source(original);
    Text copy(source);
    // Growing the copy must leave the source untouched.
    copy.push_back('!');
    EXPECT_EQ(source, original) << "a copy owns its own bytes";

    Text moved(std::move(source));
    EXPECT_EQ(moved, original);
    EXPECT_TRUE(source.empty());  // a moved-from Text is empty and usable
    source = "reused";
    EXPECT_EQ(source, "reused");

    Text target = bytes_of(40);
    target = std::move(moved);
    EXPECT_EQ(target, original);
    Text& alias = target;
    // `alias` hides the self-move from the compiler's self-move warning; the text must survive it
    // unchanged.
    target = std::move(alias);
    EXPECT_EQ(target, original) << "moving into itself keeps the text";

    std::vector<Text> many;
    // Forty insertions make the vector reallocate several times, moving each Text held so far.
    for (int i = 0; i < 40; ++i) many.emplace_back(original + std::to_string(i));  // grows by moving
    for (int i = 0; i < 40; ++i) EXPECT_EQ(many[static_cast<size_t>(i)], original + std::to_string(i));
  }
}

TEST(TextTest, ComparesAsItsBytes) {
  const Text a("Deposits and Additions"), b("Deposits and Additions!"), empty;
  EXPECT_EQ(a, std::string("Deposits and Additions"));
  EXPECT_EQ(std::string_view("Deposits and Additions"), a);
  EXPECT_NE(a, b);
  // Ordering is byte-wise, so a proper prefix sorts before the longer text and the empty text
  // before all.
  EXPECT_LT(a, b);
  EXPECT_LT(empty, a);
  // The NUL is compared like any other byte, so the texts differ in their third byte.
  EXPECT_EQ(Text(std::string("a\0b", 3)) == Text(std::string("a\0c", 3)), false);
  // The test framework prints the bytes as plain text, with no quotes or escapes.
  EXPECT_EQ(testing::PrintToString(a), "Deposits and Additions");
}

}  // namespace
}  // namespace quorvel::types
