// Serving the page's stored files: lookup by path, brotli decompression with size and digest checked.
#include "shell/host/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstring>

#include "support/sha256.h"

namespace quorvel::shell {
namespace {

struct ExtensionType {
  std::string_view extension;
  std::string_view content_type;
};

// Matched against the name's last extension, ignoring ASCII case; any other extension is served as
// kOctetStream.
constexpr ExtensionType kContentTypes[] = {
    {".html", "text/html; charset=utf-8"},
    {".htm", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".mjs", "text/javascript; charset=utf-8"},
    {".css", "text/css; charset=utf-8"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".wasm", "application/wasm"},
    {".pdf", "application/pdf"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".ico", "image/x-icon"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain; charset=utf-8"},
};

constexpr std::string_view kOctetStream = "application/octet-stream";

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Error answers carry the page's content security policy too.
ServedFile plain_answer(const EmbeddedPage& page, int status, std::string_view text) {
  ServedFile answer;
  answer.status = status;
  answer.headers = {{"Content-Type", "text/plain; charset=utf-8"},
                    {"Content-Security-Policy", std::string(page.content_security_policy)}};
  answer.body = std::string(text);
  return answer;
}

// The original bytes of a stored file, or nothing when they are damaged.
bool decompress(const EmbeddedFile& file, std::string& out) {
  // Sizes above 1 << 32 are refused before any memory is allocated.
  if (file.size > (uint64_t{1} << 32)) return false;  // no page file comes near; a bigger size is damage
  out.assign(static_cast<size_t>(file.size), '\0');
  // decoded_size goes in as the buffer's capacity and comes back as the bytes written.
  size_t decoded_size = out.size();
  // A stream that would decode to more than the recorded size fails here rather than being cut short.
  const BrotliDecoderResult result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(),
                                                             &decoded_size, reinterpret_cast<uint8_t*>(out.data()));
  // Success alone is not enough: the decoded length must equal the recorded size, and then the
  // SHA-256 must match the stored digest.
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.size) return false;
  const sha256::Digest digest = sha256::digest(out);
  return std::equal(digest.begin(), digest.end(), file.sha256.begin());
}

}  // namespace

std::string_view content_type_for_path(std::string_view path) {
  // Only the last path part counts. For example, "/assets/App.JS" gives ".JS", which is
  // text/javascript; "/.hidden" (dot first) and "/a.b/file" (no dot in "file") give kOctetStream.
  const size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return kOctetStream;
  const std::string_view extension = name.substr(dot);
  for (const ExtensionType& entry : kContentTypes) {
    if (equal_ignoring_ascii_case(entry.extension, extension)) return entry.content_type;
  }
  return kOctetStream;
}

// The prefix's last character is kept as the leading "/", and any query or fragment is dropped, so
// "<prefix>app.js?v=2#top" gives "/app.js". Any other address gives an empty path, which
// serve_page_file answers with 404.
std::string_view page_path_of(std::string_view uri) {
  if (!uri.starts_with(kPagePrefix)) return {};
  std::string_view path = uri.substr(kPagePrefix.size() - 1);  // keeps the leading "/"
  path = path.substr(0, path.find_first_of("?#"));
  return path;
}

// Linear search with an exact, case-sensitive match; the first matching entry wins.
const EmbeddedFile* find_page_file(const EmbeddedPage& page, std::string_view path) {
  for (const EmbeddedFile& file : page.files) {
    if (file.path == path) return &file;
  }
  return nullptr;
}

ServedFile serve_page_file(const EmbeddedPage& page, std::string_view uri) {
  const std::string_view path = page_path_of(uri);
  const EmbeddedFile* file = path.empty() ? nullptr : find_page_file(page, path);
  if (!file) return plain_answer(page, 404, "Not found");
  ServedFile answer;
  // A file that fails decompression or its digest check is answered with 500 in place of whatever
  // was decoded.
  if (!decompress(*file, answer.body)) return plain_answer(page, 500, "This page file is damaged");
  answer.status = 200;
  answer.headers = {{"Content-Type", std::string(file->content_type)},
                    {"Content-Security-Policy", std::string(page.content_security_policy)}};
  return answer;
}

}  // namespace quorvel::shell
