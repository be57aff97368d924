// Straightening page images: a tilt of a degree or so is found and undone; upright, blank and far-turned pages
// are left exactly as they are.
#include "bridge/page_skew.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/process.h"

namespace quorvel::page_skew {
namespace {

namespace fs = std::filesystem;

// 8.5 by 11 inches at 150 dots per inch: 1275 by 1650 pixels.
constexpr uint32_t kWidth = 1275;  // a Letter page at 150 dots per inch
constexpr uint32_t kHeight = 1650;

// Thirty lines of word-like bars, turned by `degrees` about the page's middle (positive: falling to the right).
std::vector<uint8_t> page_of_lines(double degrees, uint8_t ink = 0) {
  // Starts as white paper, 255 in every pixel.
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight, 255);
  // Rise in rows per column: degrees are turned into radians for tan, so 1 degree gives about
  // 0.01746.
  const double slope = std::tan(degrees * 3.14159265358979323846 / 180.0);
  for (int line = 0; line < 30; ++line) {
    const double base = 150 + 45.0 * line;
    for (uint32_t x = 100; x < kWidth - 100; ++x) {
      // With x % 70, each 70-column period holds a 55-column word and a 15-column gap.
      if ((x % 70) >= 55) continue;  // the gap between two words
      // Offsets are taken from the middle column, 637.5, so each line keeps its base there; at 1
      // degree, column 1175 lies about 9.4 rows lower, which rounds to 9.
      const auto top = static_cast<int64_t>(std::lround(base + slope * (static_cast<double>(x) - kWidth / 2.0)));
      for (int64_t y = top; y < top + 12; ++y) {
        // Rows that a steep tilt would push off the page are skipped rather than written out of
        // bounds.
        if (y >= 0 && y < static_cast<int64_t>(kHeight)) pixels[static_cast<size_t>(y) * kWidth + x] = ink;
      }
    }
  }
  return pixels;
}

// straighten_gray rewrites the buffer in place, so a second call on the same pixels must find 0;
// only the size of the angle is checked, within 0.1 degree, not its sign.
TEST(StraightenGray, ATiltOfUpToAFewDegreesIsUndone) {
  for (const double degrees : {0.5, -0.7, 1.0, 1.5, -3.0}) {
    SCOPED_TRACE(degrees);
    std::vector<uint8_t> pixels = page_of_lines(degrees);
    const Result<Straightening> turned = straighten_gray(pixels.data(), kWidth, kHeight);
    ASSERT_TRUE(turned.ok()) << turned.error();
    EXPECT_NEAR(std::abs(turned->degrees), std::abs(degrees), 0.1);
    // Straight now: a second look finds nothing to turn.
    const Result<Straightening> again = straighten_gray(pixels.data(), kWidth, kHeight);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(again->degrees, 0);
  }
}

TEST(StraightenGray, InkIsWhatIsDarkerThanLeptonicasThreshold) {
  // Lines of grey 129 are ink and found; lines of grey 130 are paper, and the page is blank.
  std::vector<uint8_t> dark = page_of_lines(1.0, 129);
  const Result<Straightening> found = straighten_gray(dark.data(), kWidth, kHeight);
  ASSERT_TRUE(found.ok()) << found.error();
  EXPECT_NEAR(std::abs(found->degrees), 1, 0.1);
  std::vector<uint8_t> light = page_of_lines(1.0, 130);
  // A copy taken to show that a page found blank is not touched.
  const std::vector<uint8_t> before = light;
  const Result<Straightening> none = straighten_gray(light.data(), kWidth, kHeight);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_EQ(none->degrees, 0);
  EXPECT_TRUE(light == before);
}

// A page at 0.05 degrees counts as upright, and one at 8 degrees lies beyond the angle searched;
// both answer 0 and leave every pixel as it was.
TEST(StraightenGray, UprightBlankAndFarTurnedPagesAreLeftExactlyAsTheyAre) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pixels;
  };
  const std::vector<Case> cases = {
      {"upright", page_of_lines(0)},
      {"within a twentieth of a degree", page_of_lines(0.05)},
      {"blank", std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight, 255)},
      {"turned past the bound", page_of_lines(8)},
  };
  for (const Case& test : cases) {
    std::vector<uint8_t> pixels = test.pixels;
    const Result<Straightening> turned = straighten_gray(pixels.data(), kWidth, kHeight);
    ASSERT_TRUE(turned.ok()) << test.name << ": " << turned.error();
    EXPECT_EQ(turned->degrees, 0) << test.name;
    EXPECT_TRUE(pixels == test.pixels) << test.name << ": the pixels changed";
  }
  // A zero-by-zero image is given a one-byte buffer so the pointer is valid; it succeeds with 0
  // degrees.
  uint8_t none = 0;
  const Result<Straightening> empty = straighten_gray(&none, 0, 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->degrees, 0);
}

// Reads the whole file in binary mode, so the pixel bytes come back unchanged.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A binary grey PGM: "P5", the width and height, the maximum value 255, then the raw rows. It
// builds both the files written and the bytes expected back.
std::string pgm_of(const std::vector<uint8_t>& pixels) {
  return "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n" +
         std::string(reinterpret_cast<const char*>(pixels.data()), pixels.size());
}

TEST(StraightenImageFile, ATiltedPgmIsStraightenedInPlaceAndAnUprightOneIsNotWritten) {
  Result<process::WorkDirectory> scratch = process::create_work_directory(fs::temp_directory_path(), "quorvel-test-");
  ASSERT_TRUE(scratch.ok()) << scratch.error();
  // Each page is written and closed within this statement, before its path is returned.
  const auto write_page = [&](const std::string& name, const std::string& bytes) {
    const fs::path path = scratch->path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  };

  // The file holds what straightening the same pixels in memory gives, behind the header as it was.
  const fs::path tilted = write_page("tilted.pgm", pgm_of(page_of_lines(1)));
  // The file is straightened in place; its bytes must equal the same pixels straightened in
  // memory, behind an unchanged header.
  const Result<Straightening> turned = straighten_image_file(tilted.string());
  ASSERT_TRUE(turned.ok()) << turned.error();
  EXPECT_NEAR(std::abs(turned->degrees), 1, 0.1);
  std::vector<uint8_t> in_memory = page_of_lines(1);
  ASSERT_TRUE(straighten_gray(in_memory.data(), kWidth, kHeight).ok());
  EXPECT_TRUE(read_all(tilted) == pgm_of(in_memory)) << "the file differs from the page straightened in memory";
  // Straightening the rewritten file again finds nothing to turn.
  const Result<Straightening> again = straighten_image_file(tilted.string());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->degrees, 0);

  const fs::path upright = write_page("upright.pgm", pgm_of(page_of_lines(0)));
  // The write time is kept to show that an upright file is not written again, not merely written
  // back with the same bytes.
  const fs::file_time_type written = fs::last_write_time(upright);
  const std::string before = read_all(upright);
  const Result<Straightening> left = straighten_image_file(upright.string());
  ASSERT_TRUE(left.ok()) << left.error();
  EXPECT_EQ(left->degrees, 0);
  EXPECT_TRUE(read_all(upright) == before) << "an upright page changed";
  EXPECT_EQ(fs::last_write_time(upright), written) << "an upright page was written again";

  // Files that are no grey page are refused and left as they are.
  struct Refused {
    const char* name;
    std::string bytes;
    std::string error;
  };
  const std::string tilted_pgm = pgm_of(page_of_lines(1));
  // Colour (P6), a PNG signature, and a grey page one byte short are refused. The PNG bytes are
  // given with an explicit length because the literal holds zero bytes.
  const Refused refused[] = {
      {"not an image", "not an image", "the page image is not a grey PGM"},
      {"colour", "P6\n2 1\n255\n\x01\x02\x03\x04\x05\x06", "the page image is not a grey PGM"},
      {"a PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), "the page image is not a grey PGM"},
      {"fewer pixels than the header says", tilted_pgm.substr(0, tilted_pgm.size() - 1),
       "the page image is cut short"},
  };
  for (const Refused& c : refused) {
    // Every case reuses the same file name, overwriting the previous case.
    const fs::path path = write_page("refused.pgm", c.bytes);
    const Result<Straightening> answer = straighten_image_file(path.string());
    ASSERT_FALSE(answer.ok()) << c.name;
    EXPECT_EQ(answer.error(), c.error) << c.name;
    EXPECT_TRUE(read_all(path) == c.bytes) << c.name << ": the file changed";
  }
  // A path with no file gives its own read error.
  const Result<Straightening> missing = straighten_image_file((scratch->path() / "missing.pgm").string());
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "the page image cannot be read");
}

}  // namespace
}  // namespace quorvel::page_skew
