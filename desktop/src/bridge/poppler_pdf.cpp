// poppler-cpp adapter: the only file that sees poppler's types, null answers and exceptions.
#include "bridge/poppler_pdf.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <climits>
#include <mutex>

#include "bridge/exception_error.h"
#include "support/text.h"

namespace quorvel::poppler_pdf {

// Wraps the poppler document so the header can hand out an opaque handle. A handle that
// take_document returns always holds a non-null `pdf`, and the functions below dereference it
// without checking.
struct Document {
  std::unique_ptr<poppler::document> pdf;
};

// Defined here, where Document is complete, so the header's unique_ptr can be destroyed without
// seeing poppler's types. Deleting the Document frees the poppler document through its own
// unique_ptr.
void DocumentDeleter::operator()(Document* document) const { delete document; }

namespace {

// Copied field for field, with no change of origin or units.
Box to_box(const poppler::rectf& rect) { return Box{rect.x(), rect.y(), rect.width(), rect.height()}; }

// An exact comparison of all four values. This is the marker char_boxes_of looks for past a word's
// last glyph.
bool is_zero(const poppler::rectf& rect) {
  return rect.x() == 0 && rect.y() == 0 && rect.width() == 0 && rect.height() == 0;
}

// The library's UTF-8 bytes go through text::sanitize_utf8 before any caller sees them.
std::string to_utf8(const poppler::ustring& text) {
  const poppler::byte_array bytes = text.to_utf8();
  return text::sanitize_utf8(std::string_view(bytes.data(), bytes.size()));
}

// Steps through the text by the length of each decoded sequence. For example, "café" is 5 bytes
// but 4 scalar values, so it counts 4.
size_t count_scalar_values(std::string_view text) {
  size_t count = 0;
  for (size_t offset = 0; offset < text.size(); offset += text::decode_utf8(text, offset).length) ++count;
  return count;
}

// The service answers a box of zeros past the last glyph; a word whose glyphs do not pair one to one with its
// characters keeps only its whole box.
std::vector<Box> char_boxes_of(const poppler::text_box& word, size_t characters) {
  // With the counts matching, a word of 4 characters gives 4 non-zero boxes and a zero box at
  // index 4. A ligature "fi" read as one glyph has zeros already at index 1, so the word gets no
  // char boxes.
  std::vector<Box> boxes;
  boxes.reserve(characters);
  for (size_t i = 0; i < characters; ++i) {
    const poppler::rectf rect = word.char_bbox(i);
    if (is_zero(rect)) return {};
    boxes.push_back(to_box(rect));
  }
  // A non-zero box past the end means the word has more glyphs than characters. That is also a
  // mismatch, so the result is empty.
  if (!is_zero(word.char_bbox(characters))) return {};
  return boxes;
}

// The index is checked against page_count first, so create_page never sees one past the end. A
// null page from poppler is passed on as it is, and every caller treats null as a missing page.
std::unique_ptr<poppler::page> page_at(const Document& document, uint32_t index) {
  if (index >= page_count(document)) return nullptr;
  return std::unique_ptr<poppler::page>(document.pdf->create_page(static_cast<int>(index)));
}

// Copies the rendered rows, which may be padded, into a tight grey bitmap.
Result<GrayImage> to_gray(const poppler::image& image) {
  // An invalid or empty image is refused before its format is looked at, so the casts to uint32_t
  // below only see positive sizes.
  if (!image.is_valid() || image.width() <= 0 || image.height() <= 0) {
    return make_error("the page could not be rendered");
  }
  // Only gray8 passes, the format render_page_gray asks the renderer for. Every other enumerator
  // is an error.
  switch (image.format()) {
    case poppler::image::format_gray8:
      break;
    case poppler::image::format_invalid:
    case poppler::image::format_mono:
    case poppler::image::format_rgb24:
    case poppler::image::format_argb32:
    case poppler::image::format_bgr24:
      return make_error("the page was rendered in an unexpected pixel format");
  }
  GrayImage gray;
  gray.width = static_cast<uint32_t>(image.width());
  gray.height = static_cast<uint32_t>(image.height());
  // The product is taken in size_t, so a large width times height does not wrap in 32 bits.
  gray.pixels.resize(static_cast<size_t>(gray.width) * gray.height);
  const auto* data = reinterpret_cast<const uint8_t*>(image.const_data());
  // Rows may be padded, so the stride can exceed the width. Only the first `width` bytes of each
  // row are copied. For example, with width 1001 and stride 1004, bytes 1001 to 1003 of every row
  // are dropped.
  const size_t stride = static_cast<size_t>(image.bytes_per_row());
  for (size_t row = 0; row < gray.height; ++row) {
    std::copy(data + row * stride, data + row * stride + gray.width, gray.pixels.data() + row * gray.width);
  }
  return gray;
}

// Poppler prints its own complaints about damaged files to standard error; the failure already comes back to
// the caller as an error value, and the program's standard error is kept for its own fatal lines.
void silence_library_messages() {
  static std::once_flag once;
  // The handler swallows every message. The once_flag installs it a single time, however many
  // threads open documents at once.
  std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

namespace {

// The service's answer to an open, null when it could not read the file as a PDF.
Result<DocumentHandle> take_document(poppler::document* opened) {
  // The Document is made before the null check, so the opened pointer has an owner at once. A
  // locked document is freed by the handle when the error returns.
  auto document = DocumentHandle(new Document{});
  document->pdf.reset(opened);
  if (!document->pdf) return make_error("the file cannot be read as a PDF");
  if (document->pdf->is_locked()) return make_error("the PDF is encrypted with a password");
  return document;
}

}  // namespace

Result<DocumentHandle> open_document(const std::string& path) {
  silence_library_messages();
  try {
    return take_document(poppler::document::load_from_file(path));
  } catch (...) {
    return desktop::error_from_current_exception("opening the PDF");
  }
}

Result<DocumentHandle> open_document_in_memory(std::string_view bytes) {
  silence_library_messages();
  // load_from_raw_data takes an int length. A size past INT_MAX is refused before the cast could
  // wrap it.
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return make_error("the file is too large to read as a PDF");
  try {
    return take_document(poppler::document::load_from_raw_data(bytes.data(), static_cast<int>(bytes.size())));
  } catch (...) {
    return desktop::error_from_current_exception("opening the PDF");
  }
}

uint32_t page_count(const Document& document) {
  const int pages = document.pdf->pages();
  // A zero or negative count from poppler becomes 0, so page_at rejects every index.
  return pages > 0 ? static_cast<uint32_t>(pages) : 0;
}

Result<std::optional<PageText>> read_page_text(const Document& document, uint32_t index) {
  try {
    const std::unique_ptr<poppler::page> page = page_at(document, index);
    // An index past the end, or a page poppler does not give, is an empty optional, not an error.
    if (!page) return std::optional<PageText>();
    PageText text;
    for (const poppler::text_box& box : page->text_list()) {
      Word word;
      word.text = to_utf8(box.text());
      word.box = to_box(box.bbox());
      // The characters are counted in the sanitised text, so a word whose glyphs differ from that
      // count loses only its char boxes.
      word.char_boxes = char_boxes_of(box, count_scalar_values(word.text));
      word.space_after = box.has_space_after();
      text.words.push_back(std::move(word));
    }
    return std::optional<PageText>(std::move(text));
  } catch (...) {
    return desktop::error_from_current_exception("reading the page text");
  }
}

Result<std::optional<PageSize>> page_size(const Document& document, uint32_t index) {
  try {
    const std::unique_ptr<poppler::page> page = page_at(document, index);
    if (!page) return std::optional<PageSize>();
    const poppler::rectf rect = page->page_rect(poppler::crop_box);
    // A page turned a quarter is shown, rendered and read with its sides exchanged.
    switch (page->orientation()) {
      case poppler::page::landscape:
      case poppler::page::seascape:
        return std::optional<PageSize>(PageSize{rect.height(), rect.width()});
      case poppler::page::portrait:
      case poppler::page::upside_down:
        return std::optional<PageSize>(PageSize{rect.width(), rect.height()});
    }
    // Reached only for an orientation outside the four enumerators; the crop box is kept as it
    // stands.
    return std::optional<PageSize>(PageSize{rect.width(), rect.height()});
  } catch (...) {
    return desktop::error_from_current_exception("measuring the page");
  }
}

Result<std::optional<PageSize>> media_box_size(const Document& document, uint32_t index) {
  try {
    const std::unique_ptr<poppler::page> page = page_at(document, index);
    if (!page) return std::optional<PageSize>();
    // Unlike page_size, the sides are never exchanged for orientation.
    const poppler::rectf rect = page->page_rect(poppler::media_box);
    return std::optional<PageSize>(PageSize{rect.width(), rect.height()});
  } catch (...) {
    return desktop::error_from_current_exception("measuring the page");
  }
}

Result<GrayImage> render_page_gray(const Document& document, uint32_t index, double dots_per_inch) {
  try {
    const std::unique_ptr<poppler::page> page = page_at(document, index);
    // Here a missing page is an error, since there is nothing to render.
    if (!page) return make_error("the page is missing");
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    // Must stay gray8: to_gray rejects every other format.
    renderer.set_image_format(poppler::image::format_gray8);
    return to_gray(renderer.render_page(page.get(), dots_per_inch, dots_per_inch));
  } catch (...) {
    return desktop::error_from_current_exception("rendering the page");
  }
}

}  // namespace quorvel::poppler_pdf
