// The page's stored files: every one served byte for byte as its source, exact headers, exact lookup, and a
// damaged entry answered 500 without partial bytes.
#include "shell/host/page_files.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "support/sha256.h"
#include "watch_fixture.h"

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;
using watch_test::read_bytes;

// Every response must carry exactly this policy text, and it must also match the shared text file.
constexpr std::string_view kPolicy =
    "default-src 'self' blob: data:; script-src 'self' 'wasm-unsafe-eval' blob:; worker-src 'self' blob:; "
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
    "connect-src 'self' blob: data:; object-src 'none'; base-uri 'self'; frame-ancestors 'none'";

// This build carries the stand-in page (which has "/standin.js"), not the built page.
bool built_with_standin() { return find_page_file(program_page(), "/standin.js") != nullptr; }

// Every file the build embedded, by path key: the built page, or the stand-in and the sample statements.
std::map<std::string, fs::path> expected_sources() {
  // Paths are rooted at QUORVEL_SOURCE_DIR, which the build supplies.
  const fs::path web = fs::path(QUORVEL_SOURCE_DIR) / "apps/web";
  std::vector<std::pair<std::string, fs::path>> trees;
  if (!built_with_standin()) {
    trees = {{"/", web / "dist"}};
  } else {
    // In this layout the embedded files come from two trees, and the second is keyed under
    // "/samples/".
    trees = {{"/", fs::path(QUORVEL_SOURCE_DIR) / "desktop/src/shell/standin"}, {"/samples/", web / "public/samples"}};
  }
  std::map<std::string, fs::path> sources;
  for (const auto& [prefix, root] : trees) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      // Each key is the prefix plus the path relative to its root, written with forward slashes.
      // For example, root/assets/a.js under "/" becomes "/assets/a.js". Folders are skipped.
      if (entry.is_regular_file()) sources[prefix + fs::relative(entry.path(), root).generic_string()] = entry.path();
    }
  }
  return sources;
}

// Returns the first header whose name matches exactly, case included. A missing header returns
// "<absent>", so the comparison fails with a readable value.
std::string header(const ServedFile& served, std::string_view name) {
  for (const auto& [key, value] : served.headers) {
    if (key == name) return value;
  }
  return "<absent>";
}

TEST(PageFiles, EveryStoredFileIsServedByteForByteWithExactHeaders) {
  const EmbeddedPage& page = program_page();
  const std::map<std::string, fs::path> sources = expected_sources();
  std::set<std::string> stored;
  for (const EmbeddedFile& file : page.files) stored.insert(std::string(file.path));
  std::set<std::string> wanted;
  for (const auto& [key, path] : sources) wanted.insert(key);
  // The embedded set must equal the files on disk, with none missing and none extra.
  EXPECT_EQ(stored, wanted);
  EXPECT_TRUE(stored.count("/index.html"));
  // The eight sample statements, whichever page was built in.
  for (const char* sample :
       {"chase-business-3p.pdf", "tampered-discrepancy.pdf", "scanned-chase-image.pdf", "bofa-crossyear-dec-jan.pdf",
        "wells-fargo-dualcol.pdf", "mercury-startup-checking.pdf", "month-01.pdf", "month-02.pdf"}) {
    EXPECT_TRUE(stored.count(std::string("/samples/") + sample)) << sample;
  }

  for (const auto& [key, path] : sources) {
    SCOPED_TRACE(key);
    const std::string bytes = read_bytes(path);
    // The last character of kPagePrefix is dropped before appending the key, because the key
    // itself begins with a slash.
    const ServedFile served = serve_page_file(page, std::string(kPagePrefix.substr(0, kPagePrefix.size() - 1)) + key);
    ASSERT_EQ(served.status, 200);
    // The bodies are compared with EXPECT_TRUE, so a failure does not print whole files.
    EXPECT_TRUE(served.body == bytes);
    const std::vector<std::pair<std::string, std::string>> headers = {
        {"Content-Type", std::string(content_type_for_path(key))}, {"Content-Security-Policy", std::string(kPolicy)}};
    // Exactly these two headers must be present, in this order.
    EXPECT_EQ(served.headers, headers);
    const EmbeddedFile* file = find_page_file(page, key);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, bytes.size());
    EXPECT_EQ(sha256::to_hex(sha256::digest(bytes)), sha256::to_hex(file->sha256.data(), file->sha256.size()));
    // Each file's stored form may be at most 15 bytes larger than the file itself.
    EXPECT_LT(file->compressed.size(), bytes.size() + 16);
  }
}

TEST(PageFiles, PolicyIsTheOneLineOfTheSharedFile) {
  EXPECT_EQ(program_page().content_security_policy, kPolicy);
  std::string text = read_bytes(fs::path(QUORVEL_SOURCE_DIR) / "apps/web/content-security-policy.txt");
  while (!text.empty() && text.back() == '\n') text.pop_back();
  EXPECT_EQ(text, kPolicy);
}

TEST(PageFiles, LookupIsExactByPathOnThePageOrigin) {
  const EmbeddedPage& page = program_page();
  const std::string index = serve_page_file(page, "quorvel://app/index.html").body;
  ASSERT_FALSE(index.empty());
  struct Case {
    std::string_view uri;
    int status;
  };
  // Query strings and fragments are ignored. The path must match exactly, case included. Doubled
  // slashes, "./" and trailing slashes are not normalised, and any other host or scheme gets 404.
  const Case cases[] = {
      {"quorvel://app/index.html?x=1", 200},
      {"quorvel://app/index.html#top", 200},
      {"quorvel://app/index.html?x=1#top", 200},
      {"quorvel://app/nope", 404},
      {"quorvel://app/", 404},
      {"quorvel://app/INDEX.HTML", 404},
      {"quorvel://app/index.html/", 404},
      {"quorvel://app//index.html", 404},
      {"quorvel://app/./index.html", 404},
      {"quorvel://other/index.html", 404},
      {"quorvel://app", 404},
      {"http://app/index.html", 404},
      {"file:///index.html", 404},
      {"", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const ServedFile served = serve_page_file(page, c.uri);
    EXPECT_EQ(served.status, c.status);
    // Every answer, a 404 included, carries the policy.
    EXPECT_EQ(header(served, "Content-Security-Policy"), kPolicy);
    if (c.status == 200) {
      EXPECT_TRUE(served.body == index);
      EXPECT_EQ(header(served, "Content-Type"), "text/html; charset=utf-8");
    } else {
      EXPECT_EQ(header(served, "Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(served.body, "Not found");
    }
  }
}

TEST(PageFiles, ContentTypeFollowsTheLastExtensionInAnyCase) {
  // The type comes from the extension after the last dot of the final path segment, in any case.
  // "/archive.tar.gz" falls back because its last extension, gz, is not in the table. "/.wasm",
  // "/file." and "/dir.js/file" also fall back.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-D3xD3U8b.js", "text/javascript; charset=utf-8"},
      {"/assets/pdf.worker.min-yatZIOMy.mjs", "text/javascript; charset=utf-8"},
      {"/assets/index-EWed9ZYA.css", "text/css; charset=utf-8"},
      {"/assets/statement_core_bg-avNpfmts.wasm", "application/wasm"},
      {"/samples/chase-business-3p.pdf", "application/pdf"},
      {"/SAMPLES/SCAN.PDF", "application/pdf"},
      {"/a.WASM", "application/wasm"},
      {"/icon.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/README", "application/octet-stream"},
      {"/.wasm", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
      {"/file.", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for_path(path), type) << path;
}

std::string compress(std::string_view bytes) {
  // The buffer is sized by Brotli's upper bound plus some slack. size goes in as the buffer's
  // capacity and comes back as the compressed length, which the string is then cut to.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

TEST(PageFiles, DamagedEntryAnswers500WithoutPartialBytes) {
  std::string original;
  // Short repeated entries make the text compress well. For example, i=2 gives 15838 % 1000 = 838,
  // so "row 838;".
  for (int i = 0; i < 5000; ++i) original += "row " + std::to_string(i * 7919 % 1000) + ";";
  const std::string good = compress(original);
  std::string flipped = good;
  // Flipping bits in the middle byte corrupts the compressed stream.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x5a);
  const std::string cut = good.substr(0, good.size() / 2);
  const sha256::Digest digest = sha256::digest(original);
  sha256::Digest wrong_digest = digest;
  wrong_digest[0] ^= 1;

  struct Case {
    const char* what;
    const std::string* compressed;
    uint64_t size;
    sha256::Digest digest;
    int status;
  };
  // Each case changes one recorded fact. A bad stream, a wrong length, a wrong digest or a
  // 2^40-byte size must all give 500 and no decoded bytes.
  const Case cases[] = {
      {"intact", &good, original.size(), digest, 200},
      {"a flipped byte", &flipped, original.size(), digest, 500},
      {"cut short", &cut, original.size(), digest, 500},
      {"recorded size too small", &good, original.size() - 1, digest, 500},
      {"recorded size too large", &good, original.size() + 1, digest, 500},
      {"another digest", &good, original.size(), wrong_digest, 500},
      {"absurd size", &good, uint64_t{1} << 40, digest, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EmbeddedFile file{"/data.csv",
                            "text/csv",
                            c.size,
                            c.digest,
                            {reinterpret_cast<const uint8_t*>(c.compressed->data()), c.compressed->size()}};
    // A one-file page built around the case, with the same policy.
    const EmbeddedPage page{{&file, 1}, kPolicy};
    const ServedFile served = serve_page_file(page, "quorvel://app/data.csv");
    EXPECT_EQ(served.status, c.status);
    if (c.status == 200) {
      EXPECT_TRUE(served.body == original);
    } else {
      EXPECT_EQ(served.body, "This page file is damaged");
      EXPECT_EQ(header(served, "Content-Security-Policy"), kPolicy);
    }
  }
}

TEST(PageFiles, WindowIconIsTheBrandMarkAt32Pixels) {
  const std::span<const uint8_t> icon = program_icon_rgba();
  // 32 × 32 pixels of 4 bytes each make 4096 bytes.
  ASSERT_EQ(icon.size(), 4096u);
  auto pixel = [&](int x, int y) {
    // Pixels are stored row by row with four bytes each. For example, (26,26) starts at
    // (26·32+26)·4 = 3432.
    const size_t at = (static_cast<size_t>(y) * kIconSize + static_cast<size_t>(x)) * 4;
    return std::array<int, 4>{icon[at], icon[at + 1], icon[at + 2], icon[at + 3]};
  };
  // Outside the rounded square: clear. Inside, away from the strokes: the accent #0f4c3a, opaque.
  EXPECT_EQ(pixel(0, 0)[3], 0);
  // Both corners must be fully transparent.
  EXPECT_EQ(pixel(31, 31)[3], 0);
  EXPECT_EQ(pixel(26, 26), (std::array<int, 4>{0x0f, 0x4c, 0x3a, 255}));
  // On the first line (x 8..17 at y 10.5): the light stroke colour.
  const std::array<int, 4> line = pixel(12, 10);
  // For the stroke pixel, only lower bounds on red and green are checked.
  EXPECT_GT(line[0], 200);
  EXPECT_GT(line[1], 200);
  // On the tick's lowest point (18.1, 23): brass.
  const std::array<int, 4> tick = pixel(18, 22);
  EXPECT_GT(tick[0], 180);
  // For the tick pixel, red must be high and blue low.
  EXPECT_LT(tick[2], 140);
}

}  // namespace
}  // namespace quorvel::shell
