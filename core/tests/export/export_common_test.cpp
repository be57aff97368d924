// File-name stems, the three text escapers and the exact cents forms shared by the writers.
#include "export/export_common.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quorvel::exporter {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(SafeStem, StripsOnlyExactPdfSuffixAndHyphenatesTheRest) {
  const TextCase cases[] = {
      {"Chase Statement.pdf", "Chase-Statement"},
      {"report.PDF", "report"},
      {"report.Pdf", "report-Pdf"},
      {".pdf", "statement"},
      {".PDF", "statement"},
      {"", "statement"},
      {"März_2024.pdf", "M-rz_2024"},  // one "-" per character, not per byte
      {"a b.c", "a-b-c"},
      {"   ", "---"},                   // blanks are not "nothing left"
      {"x.pdf.pdf", "x-pdf"},           // only one suffix comes off
      {"../../etc/passwd", "------etc-passwd"},
      {"日本.pdf", "--"},
      {"bad\xFF" "byte", "bad-byte"},
      {"ok_Name-09", "ok_Name-09"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(safe_stem(c.input), c.expected) << c.input;
}

TEST(XmlEscape, ReplacesMarkupAndDropsWhatXmlCannotCarry) {
  const TextCase cases[] = {
      {"Tom & Jerry's <b>", "Tom &amp; Jerry&apos;s &lt;b&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"&amp;", "&amp;amp;"},                                 // no double-escape detection
      {"tab\there\nline\rcr", "tab\there\nline\rcr"},          // the three allowed controls stay
      {std::string("nul\0byte", 8), "nulbyte"},
      {"bell\x07 vt\x0B ff\x0C esc\x1B us\x1F", "bell vt ff esc us"},
      {"del\x7F c1\xC2\x85", "del\x7F c1\xC2\x85"},            // allowed by XML 1.0
      {"non\xEF\xBF\xBE" "char\xEF\xBF\xBF", "nonchar"},       // U+FFFE, U+FFFF
      {"Café ∑ 😀", "Café ∑ 😀"},
      {"broken\xC3", "broken\xEF\xBF\xBD"},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(xml_escape(c.input), c.expected) << c.input;
}

TEST(XmlEscapeContent, KeepsQuotesLiteralAndDropsTheSameCharacters) {
  const TextCase cases[] = {
      {"Tom & Jerry's <b> \"x\"", "Tom &amp; Jerry's &lt;b&gt; \"x\""},
      {"McDonald's", "McDonald's"},
      {"a\x01\tb\x1F\xEF\xBF\xBF", "a\tb"},
      {"broken\xC3", "broken\xEF\xBF\xBD"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(xml_escape_content(c.input), c.expected) << c.input;
}

TEST(CsvEscape, QuotesOnlyForCommaQuoteOrLineBreak) {
  const TextCase cases[] = {
      {"plain text", "plain text"},
      {"", ""},
      {"a;b\tc  ", "a;b\tc  "},
      {"Smith, John", "\"Smith, John\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"\n", "\"\n\""},
      {"line\r\nbreak", "\"line\r\nbreak\""},
      {"Müller", "Müller"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(csv_escape(c.input), c.expected) << c.input;
}

// Text a spreadsheet would run as a formula gets a leading apostrophe, then the usual quoting.
TEST(CsvEscapeText, GuardsFormulaStartsThenQuotes) {
  const TextCase cases[] = {
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+1 555 0100", "'+1 555 0100"},
      {"-15.00 REVERSAL", "'-15.00 REVERSAL"},
      {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
      {"\tTAB", "'\tTAB"},
      {"\rCR", "\"'\rCR\""},
      {"=1+2,3", "\"'=1+2,3\""},
      {"\n=1", "\"\n=1\""},        // a leading line feed is quoted, not guarded
      {" =1", " =1"},                // only the very first character counts
      {"a=b-c", "a=b-c"},
      {"'quoted", "'quoted"},
      {"Smith, John", "\"Smith, John\""},
      {"", ""},
  };
  for (const TextCase& c : cases) EXPECT_EQ(csv_escape_text(c.input), c.expected) << c.input;
}

TEST(IifClean, BlanksFieldBreakersAndTrimsUnicodeWhiteSpace) {
  const TextCase cases[] = {
      {"\tAcme\r\nInc  ", "Acme  Inc"},
      {"a\tb", "a b"},
      {"  inner   runs  ", "inner   runs"},
      {"\xC2\xA0" "Acme\xE3\x80\x80", "Acme"},  // no-break and ideographic space at the ends
      {"\t\r\n", ""},
      {"", ""},
      {"x\x0By", "x\x0By"},                      // only tab, CR and LF are blanked inside
  };
  for (const TextCase& c : cases) EXPECT_EQ(iif_clean(c.input), c.expected) << c.input;
}

TEST(ExportCents, NegationAndMagnitudeAreExactOverTheWholeRange) {
  struct Case {
    int64_t cents;
    std::string negated;
    std::string magnitude;
  };
  const Case cases[] = {
      {0, "0.00", "0.00"},
      {5, "-0.05", "0.05"},
      {-5, "0.05", "0.05"},
      {-123456, "1234.56", "1234.56"},
      {2500, "-25.00", "25.00"},
      {std::numeric_limits<int64_t>::max(), "-92233720368547758.07", "92233720368547758.07"},
      {std::numeric_limits<int64_t>::min(), "92233720368547758.08", "92233720368547758.08"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_cents_negated(c.cents), c.negated) << c.cents;
    EXPECT_EQ(format_cents_magnitude(c.cents), c.magnitude) << c.cents;
  }
}

}  // namespace
}  // namespace quorvel::exporter
