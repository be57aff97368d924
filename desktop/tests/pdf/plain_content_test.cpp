// Tests of the fast content splitter: it hands over exactly what the full parser gives, or declines.
#include "pdf/plain_content.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "pdf/content_stream_reader.h"
#include "pdf_fixture.h"
#include "support/process.h"

namespace quorvel::pdf_ocr {
namespace {

// One operand as text, so that a case reads as the content it came from: 7, (ab), /F1, [1 (x) other], other.
std::string describe(const ContentOperand& operand) {
  switch (operand.kind) {
    case ContentOperand::Kind::number: {
      std::string text = std::to_string(operand.number);
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
      return text;
    }
    case ContentOperand::Kind::string:
      return "(" + std::string(operand.bytes) + ")";
    case ContentOperand::Kind::array: {
      std::string text = "[";
      for (const ContentOperand& item : operand.items) text += (text.size() > 1 ? " " : "") + describe(item);
      return text + "]";
    }
    case ContentOperand::Kind::name:
      return "/" + std::string(operand.bytes);
    case ContentOperand::Kind::other:
      return "other";
  }
  return "";
}

// Operations as "name: operand operand", described while their operands are alive.
class RecordingVisitor : public OperationVisitor {
 public:
  std::vector<std::string> operations;
  void operation(std::string_view name, OperandRun operands) override {
    std::string line = std::string(name) + ":";
    for (const ContentOperand& operand : operands) line += " " + describe(operand);
    operations.push_back(line);
  }
  void restart() override { operations.clear(); }
};

std::vector<std::string> split(const std::string& content, bool& plain) {
  RecordingVisitor visitor;
  plain = split_plain_content(content, visitor);
  return visitor.operations;
}

TEST(PlainContentTest, PlainFormsBecomeOperations) {
  struct Case {
    const char* content;
    std::vector<std::string> operations;
  };
  const Case cases[] = {
      {"BT /F1 12 Tf 72 700.5 Td (Hi) Tj ET", {"BT:", "Tf: /F1 12", "Td: 72 700.5", "Tj: (Hi)", "ET:"}},
      {"-3 .5 -.25 5. 007 -0 m", {"m: -3 0.5 -0.25 5 7 0"}},
      {"(a\\(b\\)c\\\\) Tj (x\\ny\\tz) Tj (nest (ed) ok) Tj", {"Tj: (a(b)c\\)", "Tj: (x\ny\tz)", "Tj: (nest (ed) ok)"}},
      {"<48 65\n6C6c> Tj <> Tj", {"Tj: (Hell)", "Tj: ()"}},
      {"[(A) -200 (B) /n true [(C) 1] 3.5] TJ", {"TJ: [(A) -200 (B) /n other other 3.5]"}},
      {"true false null /Name Do", {"Do: other other other /Name"}},
      {"(A) ' 1 2 (B) \" T* Tz", {"': (A)", "\": 1 2 (B)", "T*:", "Tz:"}},
      {"1 2 3", {}},
      {"q\n\f\t1 0 0 1 0 0 cm Q", {"q:", "cm: 1 0 0 1 0 0", "Q:"}},
      // Decoded strings longer than a short-string buffer, several in one operation, each still intact.
      {"<4142434445464748494A4B4C4D4E4F505152> (escaped \\(one\\) longer than sixteen) "
       "[<6162636465666768696A6B6C6D6E6F707172> (and \\\\ another escaped long one)] X",
       {"X: (ABCDEFGHIJKLMNOPQR) (escaped (one) longer than sixteen) "
        "[(abcdefghijklmnopqr) (and \\ another escaped long one)]"}},
  };
  for (const Case& c : cases) {
    bool plain = false;
    EXPECT_EQ(split(c.content, plain), c.operations) << c.content;
    EXPECT_TRUE(plain) << c.content;
  }
}

TEST(PlainContentTest, OtherFormsAreLeftToTheFullParser) {
  const std::vector<std::string> cases = {
      "BT (A) Tj % a comment\nET",
      "/Span << /MCID 0 >> BDC (A) Tj EMC",
      "BI /W 1 /H 1 ID x EI (A) Tj",
      "(A) Tj ) (B) Tj",
      "(A) Tj ] (B) Tj",
      "(A) Tj { (B) Tj",
      "(unterminated Tj",
      "[(A) (B) TJ",
      "[(A) Tj] TJ",
      "(\\101) Tj",
      "(line\\\ncontinued) Tj",
      "(carriage\rreturn) Tj",
      "<414> Tj",
      "<4G> Tj",
      "99999999999999999999999 0 Td",
      "1234567890123456789012.5 0 Td",
      "+5 0 Td",
      "1.2.3 0 Td",
      "- 0 Td",
      "/Na#6De Do",
      "/ Do",
      "(A) Tj\x01 (B) Tj",
      "(A) T\xC3\xA9 (B) Tj",
      std::string("(A) Tj\0(B) Tj", 13),
  };
  for (const std::string& content : cases) {
    bool plain = true;
    (void)split(content, plain);
    EXPECT_FALSE(plain) << content;
  }
}

// Reals are read at single precision; the splitter's quick reading must round exactly as a full decimal
// conversion does, including mantissas at the edge of single precision and many fraction digits.
TEST(PlainContentTest, RealsRoundAsAFullDecimalConversion) {
  std::vector<std::string> reals = {"0.1", "-0.1", "16777216.5", "1677721.7", "16777.217", "0.16777217",
                                    "1.6777215", "-.0", "5.", ".5", "007.50", "3.4028235", "0.0000000001",
                                    "123456789.0", "9999999.99", "0.3", "2.675", "1.0000001"};
  uint64_t state = 42;
  const auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state >> 33;
  };
  for (int i = 0; i < 20000; ++i) {
    std::string digits = std::to_string(next() % 40000000);
    const size_t point = next() % (digits.size() + 1);
    std::string real = (next() % 2 ? "-" : "") + digits.substr(0, point) + "." + digits.substr(point);
    if (real.size() <= 20) reals.push_back(real);
  }
  std::string content;
  for (const std::string& real : reals) content += real + " 0 Td\n";
  class FirstOperands : public OperationVisitor {
   public:
    std::vector<double> numbers;
    void operation(std::string_view, OperandRun operands) override {
      numbers.push_back(operands[0].kind == ContentOperand::Kind::number ? operands[0].number : -1e300);
    }
    void restart() override {}
  } visitor;
  ASSERT_TRUE(split_plain_content(content, visitor));
  ASSERT_EQ(visitor.numbers.size(), reals.size());
  for (size_t i = 0; i < reals.size(); ++i) {
    float expected = 0;
    std::from_chars(reals[i].data(), reals[i].data() + reals[i].size(), expected);
    // Bit for bit, so that -0 and 0 differ.
    EXPECT_EQ(std::bit_cast<uint64_t>(visitor.numbers[i]), std::bit_cast<uint64_t>(static_cast<double>(expected)))
        << reals[i];
  }
}

// The same content through both splitters must give the same spans. A trailing comment sends it to the full
// parser, which ignores the comment, after the fast splitter has delivered every operation before it: the
// page starts over, so nothing is read twice.
TEST(PlainContentTest, SpansMatchTheFullParser) {
  auto directory = process::create_work_directory(std::filesystem::temp_directory_path(), "quorvel-test-");
  ASSERT_TRUE(directory.ok()) << directory.error();
  const auto spans_of = [&](const std::string& content) {
    const std::string path = testing::write_file(directory->path(), "page.pdf",
                                                 testing::single_stream_pages({content})).string();
    Result<PdfSpanExtraction> result = extract_content_stream_spans(path);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result->spans : std::vector<types::PageSpan>{};
  };
  const char* const cases[] = {
      "BT /F1 10.5 Tf 72.25 700.125 Td (Opening balance) Tj 300 0 Td ($1,250.00) Tj ET",
      "BT 12 0 0 12 50.035 -0.5 Tm [(Card) -250 (purchase) -100.5 (x)] TJ 14 TL T* (next) ' ET",
      "BT 0 -15 TD (a\\(b\\)\\\\c) Tj <FEFF00410042> Tj <48E9> Tj 2 3 (q) \" ET",
      "BT .5 -.75 Td (A) Tj 5. 007 Td (B) Tj [(n) [(skip)] true null /N -181 (m)] TJ ET",
      "q 1 0 0 1 10 10 cm BT (nest (ed) text) Tj ET Q",
  };
  for (const char* content : cases) {
    bool plain = false;
    (void)split(content, plain);
    EXPECT_TRUE(plain) << content;
    EXPECT_EQ(spans_of(content), spans_of(std::string(content) + "\n% through the full parser")) << content;
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
