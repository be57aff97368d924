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

constexpr uint32_t kWidth = 1275;  // a Letter page at 150 dots per inch
constexpr uint32_t kHeight = 1650;

// Thirty lines of word-like bars, turned by `degrees` about the page's middle (positive: falling to the right).
std::vector<uint8_t> page_of_lines(double degrees) {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight, 255);
  const double slope = std::tan(degrees * 3.14159265358979323846 / 180.0);
  for (int line = 0; line < 30; ++line) {
    const double base = 150 + 45.0 * line;
    for (uint32_t x = 100; x < kWidth - 100; ++x) {
      if ((x % 70) >= 55) continue;  // the gap between two words
      const auto top = static_cast<int64_t>(std::lround(base + slope * (static_cast<double>(x) - kWidth / 2.0)));
      for (int64_t y = top; y < top + 12; ++y) {
        if (y >= 0 && y < static_cast<int64_t>(kHeight)) pixels[static_cast<size_t>(y) * kWidth + x] = 0;
      }
    }
  }
  return pixels;
}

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
  uint8_t none = 0;
  const Result<Straightening> empty = straighten_gray(&none, 0, 0);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->degrees, 0);
}

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(StraightenImageFile, ATiltedPageIsWrittenBackStraightAsAPngOfTheSameSize) {
  Result<process::WorkDirectory> scratch = process::create_work_directory(fs::temp_directory_path(), "quorvel-test-");
  ASSERT_TRUE(scratch.ok()) << scratch.error();
  const auto write_page = [&](const std::string& name, const std::vector<uint8_t>& pixels) {
    const fs::path path = scratch->path() / name;
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << kWidth << " " << kHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
    return path;
  };

  const fs::path tilted = write_page("tilted.pgm", page_of_lines(1));
  const Result<Straightening> turned = straighten_image_file(tilted.string());
  ASSERT_TRUE(turned.ok()) << turned.error();
  EXPECT_NEAR(std::abs(turned->degrees), 1, 0.1);
  const std::string png = read_all(tilted);
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  const auto big_endian = [&](size_t offset) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(png[offset + i]);
    return value;
  };
  EXPECT_EQ(big_endian(16), kWidth);
  EXPECT_EQ(big_endian(20), kHeight);
  const Result<Straightening> again = straighten_image_file(tilted.string());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again->degrees, 0);

  const fs::path upright = write_page("upright.pgm", page_of_lines(0));
  const std::string before = read_all(upright);
  const Result<Straightening> left = straighten_image_file(upright.string());
  ASSERT_TRUE(left.ok()) << left.error();
  EXPECT_EQ(left->degrees, 0);
  EXPECT_TRUE(read_all(upright) == before) << "an upright page was written again";

  const fs::path text = scratch->path() / "not-an-image.png";
  std::ofstream(text) << "not an image";
  const Result<Straightening> refused = straighten_image_file(text.string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "the page image cannot be read");
  EXPECT_EQ(read_all(text), "not an image");
  EXPECT_FALSE(straighten_image_file((scratch->path() / "missing.png").string()).ok());
}

}  // namespace
}  // namespace quorvel::page_skew
