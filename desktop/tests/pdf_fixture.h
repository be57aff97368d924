// Hand-assembled PDF files for the reader tests: numbered objects, a cross-reference table, a trailer.
#pragma once

#include <qpdf/Pl_Flate.hh>
#include <qpdf/Pl_String.hh>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "statement/types.h"

namespace quorvel::types {
// Readable span values in test failures.
inline void PrintTo(const PageSpan& span, std::ostream* out) {
  *out << "{page " << span.page << ", x " << span.x << ", y " << span.y << ", w " << span.width << ", h "
       << span.height << ", \"" << span.text << "\"}";
}
}  // namespace quorvel::types

namespace quorvel::testing {

class PdfFixture {
 public:
  // Adds an object and returns its number.
  int add(std::string body) {
    objects_.push_back(std::move(body));
    return static_cast<int>(objects_.size());
  }
  // Reserves a number for an object written later with set().
  int reserve() { return add(""); }
  void set(int number, std::string body) { objects_[static_cast<size_t>(number - 1)] = std::move(body); }

  int add_stream(const std::string& data, const std::string& extra_entries = "") {
    return add("<< /Length " + std::to_string(data.size()) + " " + extra_entries + " >>\nstream\n" + data +
               "\nendstream");
  }

  // The whole file, with `root` as the catalog.
  std::string bytes(int root) const {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects_.size(); ++i) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects_[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
      char line[32];
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + std::to_string(root) +
           " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> objects_;
};

// One page: its content stream objects (already added) and the rest of its dictionary.
struct FixturePage {
  std::string contents_entry;  // e.g. "/Contents 4 0 R" or "/Contents [4 0 R 5 0 R]"
  std::string extra_entries = "/MediaBox [0 0 612 792]";
};

// A catalog and a page tree holding `pages` in order; returns the catalog's number.
inline int add_page_tree(PdfFixture& pdf, const std::vector<FixturePage>& pages,
                         const std::string& tree_entries = "") {
  const int tree = pdf.reserve();
  std::string kids;
  for (const FixturePage& page : pages) {
    const int number =
        pdf.add("<< /Type /Page /Parent " + std::to_string(tree) + " 0 R " + page.extra_entries + " " +
                page.contents_entry + " >>");
    kids += std::to_string(number) + " 0 R ";
  }
  pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                    tree_entries + " >>");
  return pdf.add("<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
}

// A file with one page per content text, each page with its own MediaBox [0 0 612 792].
inline std::string single_stream_pages(const std::vector<std::string>& contents) {
  PdfFixture pdf;
  std::vector<FixturePage> pages;
  for (const std::string& content : contents) {
    pages.push_back({"/Contents " + std::to_string(pdf.add_stream(content)) + " 0 R"});
  }
  return pdf.bytes(add_page_tree(pdf, pages));
}

inline std::string flate_compress(const std::string& data) {
  std::string out;
  Pl_String sink("fixture", nullptr, out);
  Pl_Flate deflate("fixture deflate", &sink, Pl_Flate::a_deflate);
  deflate.write(reinterpret_cast<const unsigned char*>(data.data()), data.size());
  deflate.finish();
  return out;
}

// LZW with literal codes only: a clear code every 250 bytes keeps every code 9 bits wide.
inline std::string lzw_compress(const std::string& data) {
  std::string out;
  unsigned long long bits = 0;
  int bit_count = 0;
  const auto put = [&](unsigned code) {
    bits = (bits << 9) | code;
    bit_count += 9;
    while (bit_count >= 8) {
      out.push_back(static_cast<char>((bits >> (bit_count - 8)) & 0xFF));
      bit_count -= 8;
    }
  };
  for (size_t i = 0; i < data.size(); ++i) {
    if (i % 250 == 0) put(256);
    put(static_cast<unsigned char>(data[i]));
  }
  put(257);
  if (bit_count > 0) out.push_back(static_cast<char>((bits << (8 - bit_count)) & 0xFF));
  return out;
}

// A file under a fresh directory that the test removes.
inline std::filesystem::path write_file(const std::filesystem::path& directory, const std::string& name,
                                        const std::string& bytes) {
  std::filesystem::create_directories(directory);
  const std::filesystem::path path = directory / name;
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace quorvel::testing
