// The page's files as the program carries them (brotli-compressed, with size and SHA-256 of the original), and
// how the window's scheme serves them.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "shell/shell_module.h"

namespace quorvel::shell {

// The scheme and the one origin of the page; the window opens kPageUri.
inline constexpr std::string_view kScheme = "quorvel";
inline constexpr std::string_view kPagePrefix = "quorvel://app/";
inline constexpr std::string_view kPageUri = "quorvel://app/index.html";

struct EmbeddedFile {
  std::string_view path;                // "/index.html", "/samples/chase-business-3p.pdf", ...
  std::string_view content_type;        // by the path's extension (content_type_for_path)
  uint64_t size = 0;                    // of the original bytes
  std::array<uint8_t, 32> sha256{};     // of the original bytes
  std::span<const uint8_t> compressed;  // one brotli stream
};

struct EmbeddedPage {
  std::span<const EmbeddedFile> files;
  std::string_view content_security_policy;  // one line
};

// The page this program was built with.
[[nodiscard]] const EmbeddedPage& program_page();

// The window's icon, the brand mark drawn at kIconSize pixels square: 4 bytes per pixel (red, green, blue,
// alpha, not premultiplied), rows from the top.
inline constexpr int kIconSize = 32;
[[nodiscard]] std::span<const uint8_t> program_icon_rgba();

// By the last extension of the path, in any letter case: ".html" text/html, ".js" and ".mjs" text/javascript,
// ".css" text/css, ".wasm" application/wasm, ".pdf" application/pdf and so on; anything else
// "application/octet-stream".
[[nodiscard]] std::string_view content_type_for_path(std::string_view path);

// The path of an address on the page's origin ("quorvel://app/a/b.js?x#y" gives "/a/b.js"); empty when the
// address is not on that origin.
[[nodiscard]] std::string_view page_path_of(std::string_view uri);

// The file at the address's path, looked up exactly (query and fragment ignored), decompressed: 200 with its
// content type; 404 for any other address; 500 when the stored bytes do not decompress to exactly the recorded
// size and digest. Every answer carries the content security policy.
[[nodiscard]] ServedFile serve_page_file(const EmbeddedPage& page, std::string_view uri);

// The stored file at `path`, or null.
[[nodiscard]] const EmbeddedFile* find_page_file(const EmbeddedPage& page, std::string_view path);

}  // namespace quorvel::shell
