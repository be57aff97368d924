// PDFs that test a reader's bounds, made at test time: forms that fan out where a depth limit hides them, a
// statement whose page content is cut short, and one whose own text is no use to the reader.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <string>
#include <vector>

#include "pdf_fixture.h"

namespace quorvel::testing {

// A page drawing a chain of `chain` forms, each showing `link_text` (nothing when empty) and drawing the next once;
// the last draws the top of `levels` levels of forms that each draw the level below `fan` times, down to a leaf
// showing "leaf". With chain 16, fan 10 and levels 10 every draw is past this reader's depth limit, ten billion.
inline std::string forms_fanning_out_below(int chain, int fan, int levels, const std::string& link_text = "link") {
  PdfFixture pdf;
  const auto form_entries = [](int drawn) {
    std::string entries = "/Type /XObject /Subtype /Form /BBox [0 0 612 792]";
    if (drawn > 0) entries += " /Resources << /XObject << /X " + std::to_string(drawn) + " 0 R >> >>";
    return entries;
  };
  int form = pdf.add_stream("BT 72 700 Td (leaf) Tj ET", form_entries(0));
  std::string fanning;
  for (int i = 0; i < fan; ++i) fanning += "/X Do ";
  for (int level = 0; level < levels; ++level) form = pdf.add_stream(fanning, form_entries(form));
  for (int link = 0; link < chain; ++link) {
    const std::string shown = link_text.empty() ? "" : "BT 72 700 Td (" + link_text + ") Tj ET ";
    form = pdf.add_stream(shown + "/X Do", form_entries(form));
  }
  const int content = pdf.add_stream("/X Do");
  return pdf.bytes(add_page_tree(pdf, {{"/Contents " + std::to_string(content) + " 0 R",
                                        "/MediaBox [0 0 612 792] /Resources << /XObject << /X " +
                                            std::to_string(form) + " 0 R >> >>"}}));
}

// `source` (a PDF file) with the stored data of page `page`'s first content stream cut to its first half, its
// filters left as they were: for Flate data, a stream that ends before its end (qpdf --check warns).
inline std::string with_page_content_cut_in_half(const std::string& source, int page) {
  QPDF pdf;
  pdf.processFile(source.c_str());
  QPDFObjectHandle page_object = pdf.getAllPages().at(static_cast<size_t>(page - 1));
  QPDFObjectHandle contents = page_object.getKey("/Contents");
  if (contents.isArray()) contents = contents.getArrayItem(0);
  const std::shared_ptr<Buffer> raw = contents.getRawStreamData();
  const std::string stored(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  contents.replaceStreamData(stored.substr(0, stored.size() / 2), contents.getDict().getKey("/Filter"),
                             contents.getDict().getKey("/DecodeParms"));
  QPDFWriter writer(pdf);
  writer.setOutputMemory();
  // The cut data is written as it is, not decoded and compressed again.
  writer.setStreamDataMode(qpdf_s_preserve);
  writer.write();
  const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
  return std::string(reinterpret_cast<const char*>(written->getBuffer()), written->getSize());
}

// `pages` pages of statement lines in a font whose ToUnicode map gives every code U+E000: the content-stream
// reader's text fails the printable test, so the document goes on to the PDF service.
inline std::string private_use_statement(int pages) {
  PdfFixture pdf;
  const int map = pdf.add_stream(
      "begincmap 1 begincodespacerange <00> <FF> endcodespacerange "
      "1 beginbfrange <20> <7E> [" + [] {
        std::string each;
        for (int code = 0x20; code <= 0x7E; ++code) each += "<E000> ";
        return each;
      }() + "] endbfrange endcmap");
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
                           "/ToUnicode " + std::to_string(map) + " 0 R >>");
  const int content = pdf.add_stream(
      "BT /F1 10 Tf 72 700 Td (01/15 Deposit 1,234.56) Tj 0 -14 Td (01/16 Check 300.00) Tj ET");
  // Every page draws the same content: a long statement stays a small file.
  std::vector<FixturePage> kids(static_cast<size_t>(pages),
                                FixturePage{"/Contents " + std::to_string(content) + " 0 R",
                                            "/MediaBox [0 0 612 792] /Resources << /Font << /F1 " +
                                                std::to_string(font) + " 0 R >> >>"});
  return pdf.bytes(add_page_tree(pdf, kids));
}

}  // namespace quorvel::testing
