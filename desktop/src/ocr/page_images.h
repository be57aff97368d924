// What the pdftoppm route asks of the Poppler/Leptonica module: the pages' sizes before rendering, and a
// straightened page after.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel::pdf_ocr {

// A page's media box in points, the area pdftoppm renders.
struct PageMediaBox {
  double width = 612;
  double height = 792;
  bool operator==(const PageMediaBox&) const = default;
};

// Every page's media box, pages in order; nothing when the PDF service cannot open the PDF (pdftoppm, which
// reads PDFs with the same library, then says why) or the module is not there.
[[nodiscard]] std::optional<std::vector<PageMediaBox>> measure_pages(const std::string& pdf_path);

// Straightens a rendered page image in place before recognition, as the recogniser in memory straightens its
// bitmap; a page whose tilt cannot be told or corrected is left as it was rendered. The angle turned by, in
// degrees (0 when the page was left as it is).
double straighten_page_image(const std::string& image_path);

}  // namespace quorvel::pdf_ocr
