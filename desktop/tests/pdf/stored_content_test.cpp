// Tests of decoding stored page content away from the document: clean zlib streams only, within the bound.
#include "pdf/stored_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf/qpdf_document.h"
#include "pdf_fixture.h"

namespace quorvel::pdf_ocr {
namespace {

using testing::flate_compress;

// A complete zlib stream whose inflated content is empty, written out byte by byte. Joining it
// must succeed and add nothing.
const std::string kEmptyZlibStream("x\x9c\x03\x00\x00\x00\x00\x01", 8);

// The bool of StoredContent says whether the bytes are zlib data to inflate. Unfiltered bytes are
// joined exactly as they are.
StoredContent deflated(std::string bytes) { return {true, std::move(bytes)}; }
StoredContent unfiltered(std::string bytes) { return {false, std::move(bytes)}; }

TEST(StoredContentTest, CleanStreamsAreJoinedWithLineBreaks) {
  ReadingBudget budget;
  struct Case {
    const char* name;
    std::vector<StoredContent> streams;
    std::string expected;
  };
  const std::string long_text(100000, 'x');  // inflates through several growth steps
  // Streams are joined with one line break between each pair and none after the last. So two empty
  // unfiltered streams give "\n", and no streams at all give "".
  const Case cases[] = {
      {"one deflated stream", {deflated(flate_compress("BT (A) Tj ET"))}, "BT (A) Tj ET"},
      {"deflated then unfiltered", {deflated(flate_compress("BT (A) T")), unfiltered("j ET")}, "BT (A) T\nj ET"},
      {"empty unfiltered streams still count", {unfiltered(""), unfiltered("")}, "\n"},
      {"a deflated empty text", {deflated(kEmptyZlibStream)}, ""},
      {"long text", {deflated(flate_compress(long_text)), deflated(flate_compress("end"))}, long_text + "\nend"},
      {"no streams", {}, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    // One budget is charged across all of these cases.
    EXPECT_TRUE(join_stored_content(c.streams, kMaxPageContentBytes, out, budget)) << c.name;
    EXPECT_EQ(out, c.expected) << c.name;
  }
}

// Anything other than exactly one well-formed zlib stream makes the join return false: trailing
// bytes, truncation, a bad checksum, a broken header, raw text or no bytes at all.
TEST(StoredContentTest, AnythingButOneCleanZlibStreamIsDeclined) {
  ReadingBudget budget;
  const std::string good = flate_compress("BT (A) Tj ET");
  std::string bad_check = good;
  // A zlib stream ends with an Adler-32 checksum of its data. Flipping the low bit of the last
  // byte leaves the compressed body intact but makes that check fail.
  bad_check.back() = static_cast<char>(bad_check.back() ^ 1);
  std::string bad_header = good;
  bad_header[0] = 0x79;
  const std::vector<std::string> cases = {
      good + "\n",                      // bytes after the end of the stream
      good.substr(0, good.size() - 5),  // truncated
      bad_check,                        // checksum does not match
      bad_header,                       // not a zlib header
      "BT (A) Tj ET",                   // not compressed at all
      "",  // no zlib stream at all
  };
  for (const std::string& data : cases) {
    std::string out;
    // The case is labelled by the data's size, since the bytes themselves would not print
    // readably.
    EXPECT_FALSE(join_stored_content({deflated(data)}, kMaxPageContentBytes, out, budget)) << data.size();
  }
}

TEST(StoredContentTest, ContentBeyondTheBoundIsDeclined) {
  ReadingBudget budget;
  struct Case {
    const char* name;
    std::vector<StoredContent> streams;
    size_t bound;
    bool joined;
  };
  const std::string hundred(100, 'a');
  // The bound counts inflated bytes plus line breaks. For example, 100 + 1 + "b" is 102 and fits a
  // bound of 102, while "bc" makes 103. An empty second stream still adds its break, giving 101
  // against a bound of 100.
  const Case cases[] = {
      {"deflated exactly at the bound", {deflated(flate_compress(hundred))}, 100, true},
      {"deflated one byte over", {deflated(flate_compress(hundred))}, 99, false},
      {"unfiltered exactly at the bound", {unfiltered(hundred)}, 100, true},
      {"unfiltered one byte over", {unfiltered(hundred)}, 99, false},
      {"the line break counts", {unfiltered(hundred), unfiltered("")}, 100, false},
      {"two streams at the bound", {unfiltered(hundred), deflated(flate_compress("b"))}, 102, true},
      {"second stream passes the bound", {unfiltered(hundred), deflated(flate_compress("bc"))}, 102, false},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(join_stored_content(c.streams, c.bound, out, budget), c.joined) << c.name;
    // Even when the join is declined, out holds at most one byte past the bound, so a stream is
    // stopped as it crosses the bound.
    EXPECT_LE(out.size(), c.bound + 1) << c.name;
  }
}

// A megabyte of one letter compresses to very little, yet inflating it needs more than a 512 KiB
// budget. The join fails and leaves that budget exhausted, while a 4 MiB budget inflates the same
// stream in full.
TEST(StoredContentTest, InflatingPastTheBudgetIsDeclined) {
  const std::string text(size_t{1} << 20, 'a');
  const std::vector<StoredContent> streams = {deflated(flate_compress(text))};
  ReadingBudget small(size_t{512} << 10);
  std::string out;
  EXPECT_FALSE(join_stored_content(streams, kMaxPageContentBytes, out, small));
  EXPECT_TRUE(small.exhausted());
  ReadingBudget enough(size_t{4} << 20);
  out.clear();
  EXPECT_TRUE(join_stored_content(streams, kMaxPageContentBytes, out, enough));
  EXPECT_EQ(out, text);
}

}  // namespace
}  // namespace quorvel::pdf_ocr
