// The pages this test program renders (in the recogniser's route, in the programs it starts, in the scans it makes)
// draw a PDF's unembedded fonts with the fonts the tests name, never with whatever the machine puts in their place.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace quorvel {
namespace {

constexpr const char* kFontSet = QUORVEL_SOURCE_DIR "/tools/scans/fonts/liberation.conf";

// Before main, so before anything in this process asks fontconfig for a font; children inherit it.
const bool kFontSetChosen = [] { return ::setenv("FONTCONFIG_FILE", kFontSet, 1) == 0; }();

TEST(RenderingFonts, EveryFontSetNamesFontsThatSetupInstalls) {
  ASSERT_TRUE(kFontSetChosen);
  EXPECT_STREQ(::getenv("FONTCONFIG_FILE"), kFontSet);
  // Each set's folder and the faces it draws Helvetica and Helvetica-Bold with are there (setup.sh installs them).
  const struct {
    const char* set;
    const char* folder;
    const char* regular;
    const char* bold;
  } sets[] = {
      {"liberation", "/usr/share/fonts/truetype/liberation2", "LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"},
      {"dejavu", "/usr/share/fonts/truetype/dejavu", "DejaVuSans.ttf", "DejaVuSans-Bold.ttf"},
  };
  for (const auto& set : sets) {
    std::ifstream file(std::string(QUORVEL_SOURCE_DIR "/tools/scans/fonts/") + set.set + ".conf");
    ASSERT_TRUE(file) << set.set;
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_NE(text.str().find(std::string("<dir>") + set.folder + "</dir>"), std::string::npos) << set.set;
    for (const char* face : {set.regular, set.bold}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(set.folder) / face))
          << set.set << ": " << face << " is missing; scripts/setup.sh installs it";
    }
  }
}

}  // namespace
}  // namespace quorvel
