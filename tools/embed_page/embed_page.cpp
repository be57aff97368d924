// Build tool: compresses the page's files with brotli and writes the program's table of them (path, content type,
// size, SHA-256, bytes linked in with .incbin), together with the page's content security policy and the window
// icon's pixels.
//
//   quorvel_embed_page --out DIR --policy FILE --icon PNG --tree PREFIX=DIR [--tree PREFIX=DIR ...]
//
// Every regular file under each tree becomes the path PREFIX + its path inside the tree. Writes
// DIR/page_files.cpp, DIR/page_files.S and DIR/blobs/*.br.
#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "shell/host/page_files.h"
#include "support/sha256.h"

namespace fs = std::filesystem;
using quorvel::shell::content_type_for_path;

namespace {

// Every error ends here with exit status 1 and a message prefixed with the tool's name, so the
// build step that runs the tool fails.
[[noreturn]] void fail(const std::string& message) {
  std::cerr << "quorvel_embed_page: " << message << "\n";
  std::exit(1);
}

// Reads the whole file in binary mode, so bytes pass through with no line-ending translation. A
// missing or unreadable file stops the tool.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Truncates any earlier output. A failed open also leaves the stream bad, so both open and write
  // failures are caught at the flush.
  if (!out.flush()) fail("cannot write " + path.string());
}

std::string brotli(const std::string& bytes, const std::string& name) {
  // Sizes the buffer to brotli's worst case plus 64 spare bytes. On entry out_size holds the
  // capacity; on return it holds the compressed length, which the resize at the end keeps.
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 64, '\0');
  size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const uint8_t*>(bytes.data()), &out_size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    fail("brotli could not compress " + name);
  }
  out.resize(out_size);
  return out;
}

// A C++ string literal of any bytes.
std::string literal(std::string_view text) {
  // Quotes and backslashes get a backslash. Control bytes and bytes from 0x7f up become
  // three-digit octal escapes; for example, a newline becomes \012. An octal escape stops after
  // three digits, so a digit that follows it stays a plain character, which a hex escape would not
  // guarantee.
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

uint32_t big_endian(const std::string& bytes, size_t at) {
  // Reads four bytes from position `at` as an unsigned big-endian number, the order PNG uses. For
  // example, 00 00 00 0d gives 13. The caller must make sure four bytes exist there.
  return (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

int paeth(int a, int b, int c) {
  // Returns whichever of left (a), up (b) and upper-left (c) is nearest to a+b-c, preferring a and
  // then b on ties. For example, a=10, b=20, c=5 gives p=25 and distances 15, 5 and 20, so the
  // result is b.
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// The RGBA pixels of an 8-bit, non-interlaced RGBA PNG of size x size (what rsvg-convert writes).
std::vector<uint8_t> decode_icon(const fs::path& path, uint32_t size) {
  const std::string png = read_file(path);
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) fail(path.string() + " is no PNG");
  std::string compressed;
  bool header_ok = false;
  // Each chunk has a 4-byte length, a 4-byte type, its data and a 4-byte trailer, which makes 12
  // bytes besides the data. The walk stops once fewer than 12 bytes remain.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (at + 12 + length > png.size()) fail(path.string() + " is cut short");
    const std::string data = png.substr(at + 8, length);
    if (type == "IHDR") {
      // Requires width and height both equal to size, bit depth 8, colour type 6 (RGBA) and
      // interlace method 0. If more than one IHDR appears, the last one decides.
      header_ok = length == 13 && big_endian(data, 0) == size && big_endian(data, 4) == size && data[8] == 8 &&
                  data[9] == 6 && data[12] == 0;
    } else if (type == "IDAT") {
      // Image data may be split over several IDAT chunks that together form one zlib stream, so
      // they are joined before inflating.
      compressed += data;
    }
    at += 12 + length;
  }
  if (!header_ok) fail(path.string() + " is not an 8-bit RGBA image of " + std::to_string(size) + " pixels");
  const size_t stride = size_t{size} * 4;
  // Each row is one filter-type byte followed by the row's pixels. For size 32, the stride is 128
  // and the raw data is 32 × 129 = 4128 bytes, which the inflated length must match exactly.
  std::vector<uint8_t> raw(size_t{size} * (stride + 1));
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) != Z_OK ||
      raw_size != raw.size()) {
    fail(path.string() + " has damaged image data");
  }
  std::vector<uint8_t> pixels(size_t{size} * stride);
  for (size_t row = 0; row < size; ++row) {
    const uint8_t filter = raw[row * (stride + 1)];
    const uint8_t* in = &raw[row * (stride + 1) + 1];
    uint8_t* out = &pixels[row * stride];
    // On the first row there is no row above, so b and c read as zero, as the PNG filters define.
    const uint8_t* up = row > 0 ? &pixels[(row - 1) * stride] : nullptr;
    for (size_t i = 0; i < stride; ++i) {
      // The step back is 4 bytes, one RGBA pixel, so each byte is predicted from the same channel
      // of the pixel to its left.
      const int a = i >= 4 ? out[i - 4] : 0;
      const int b = up ? up[i] : 0;
      const int c = (up && i >= 4) ? up[i - 4] : 0;
      int predicted = 0;
      switch (filter) {
        case 0:
          predicted = 0;
          break;
        case 1:
          predicted = a;
          break;
        case 2:
          predicted = b;
          break;
        case 3:
          predicted = (a + b) / 2;
          break;
        case 4:
          predicted = paeth(a, b, c);
          break;
        default:
          fail(path.string() + " uses an unknown row filter");
      }
      // The sum wraps modulo 256 through the cast, which is how the filters undo their
      // subtraction.
      out[i] = static_cast<uint8_t>(in[i] + predicted);
    }
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out_dir, policy_file, icon_file;
  std::vector<std::pair<std::string, fs::path>> trees;
  // Options are read in pairs. An odd last argument without a value is never read.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const std::string value = argv[i + 1];
    if (option == "--out") {
      out_dir = value;
    } else if (option == "--policy") {
      policy_file = value;
    } else if (option == "--icon") {
      icon_file = value;
    } else if (option == "--tree") {
      const size_t equals = value.find('=');
      // The prefix is everything before the first '=', so DIR may itself contain '='. The prefix
      // must begin with '/'.
      if (equals == std::string::npos || value.empty() || value[0] != '/') fail("--tree wants /PREFIX/=DIR");
      trees.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else {
      fail("unknown option " + option);
    }
  }
  if (out_dir.empty() || policy_file.empty() || icon_file.empty() || trees.empty()) {
    fail("usage: --out DIR --policy FILE --icon PNG --tree PREFIX=DIR ...");
  }

  std::string policy = read_file(policy_file);
  while (!policy.empty() && (policy.back() == '\n' || policy.back() == '\r')) policy.pop_back();
  if (policy.empty() || policy.find_first_of("\r\n") != std::string::npos) {
    fail(policy_file.string() + " must hold the policy on one line");
  }

  std::map<std::string, fs::path> files;  // by path key, so the table comes out in one order every time
  for (const auto& [prefix, root] : trees) {
    if (!fs::is_directory(root)) fail(root.string() + " is no directory");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
      if (!entry.is_regular_file()) continue;
      std::string key = prefix;
      // A missing trailing slash is added, so "/assets" and "/assets/" give the same keys.
      // generic_string writes '/' separators on every platform.
      if (key.back() != '/') key += '/';
      key += fs::relative(entry.path(), root).generic_string();
      // The same key reached from two trees is an error rather than a silent overwrite.
      if (!files.emplace(key, entry.path()).second) fail("two files for " + key);
    }
  }
  if (!files.count("/index.html")) fail("the page has no /index.html");

  fs::create_directories(out_dir / "blobs");
  std::ostringstream assembly, table, externs;
  assembly << "// Generated by quorvel_embed_page: the page's files, brotli-compressed.\n"
           << "  .section .rodata.quorvel_page,\"a\"\n";
  table << "  static const EmbeddedFile kFiles[] = {\n";
  size_t index = 0;
  for (const auto& [key, source] : files) {
    const std::string bytes = read_file(source);
    const std::string compressed = brotli(bytes, key);
    // Blobs are numbered in key order. The path is made absolute so .incbin finds the blob
    // wherever the assembler runs.
    const fs::path blob = fs::absolute(out_dir / "blobs" / (std::to_string(index) + ".br"));
    write_file(blob, compressed);
    const std::string symbol = "quorvel_page_blob_" + std::to_string(index);
    // Each blob gets a 16-byte-aligned global but hidden symbol whose size is the number of bytes
    // included.
    assembly << "  .balign 16\n  .globl " << symbol << "\n  .hidden " << symbol << "\n  .type " << symbol
             << ", @object\n"
             << symbol << ":\n  .incbin " << literal(blob.string()) << "\n  .size " << symbol << ", . - " << symbol
             << "\n";
    // C linkage keeps the C++ declaration's name the same as the unmangled assembler symbol.
    externs << "extern \"C\" const uint8_t " << symbol << "[];\n";
    const quorvel::sha256::Digest digest = quorvel::sha256::digest(bytes);
    // Each table row holds the key, its content type, the uncompressed size, the SHA-256 of the
    // uncompressed bytes, and then the blob symbol with the compressed size.
    table << "      {" << literal(key) << ", " << literal(content_type_for_path(key)) << ", " << bytes.size() << "u, {";
    for (size_t i = 0; i < digest.size(); ++i) table << (i ? "," : "") << static_cast<unsigned>(digest[i]);
    table << "}, {" << symbol << ", " << compressed.size() << "u}},\n";
    ++index;
  }
  // This empty note marks the object as not needing an executable stack.
  assembly << "  .section .note.GNU-stack,\"\",@progbits\n";
  table << "  };\n";

  const std::vector<uint8_t> icon = decode_icon(icon_file, quorvel::shell::kIconSize);
  std::ostringstream icon_bytes;
  // Writes 32 byte values per line of the generated array.
  for (size_t i = 0; i < icon.size(); ++i) icon_bytes << (i % 32 == 0 ? "\n    " : "") << unsigned{icon[i]} << ",";

  std::ostringstream source;
  source << "// Generated by quorvel_embed_page: the table of the page's files, its policy and the window icon.\n"
         << "#include \"shell/host/page_files.h\"\n\n"
         << externs.str() << "\nnamespace quorvel::shell {\n\n"
         << "const EmbeddedPage& program_page() {\n"
         << table.str() << "  static const EmbeddedPage kPage{kFiles, " << literal(policy) << "};\n"
         << "  return kPage;\n}\n\n"
         << "std::span<const uint8_t> program_icon_rgba() {\n"
         << "  static const uint8_t kPixels[] = {" << icon_bytes.str() << "\n  };\n"
         << "  return kPixels;\n}\n\n}  // namespace quorvel::shell\n";
  // Both generated sources are written only after every input has been read and checked.
  write_file(out_dir / "page_files.S", assembly.str());
  write_file(out_dir / "page_files.cpp", source.str());
  return 0;
}
