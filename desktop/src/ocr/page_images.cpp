// The pdftoppm route's calls into the Poppler/Leptonica module, and the reading of their answers.
#include "ocr/page_images.h"

#include <array>
#include <cmath>
#include <memory>

#include "bridge/client/bridge_loader.h"
#include "support/json.h"

namespace quorvel::pdf_ocr {
namespace {

using json::Field;
using json::Presence;
using json::Reader;

// Both fields are required, so a box lacking either one fails the whole answer, not just that
// page.
const std::array<Field<PageMediaBox>, 2> kMediaBoxFields{{
    {"width", Presence::required, [](Reader& r, PageMediaBox& box) { return r.read_f64(box.width); }},
    {"height", Presence::required, [](Reader& r, PageMediaBox& box) { return r.read_f64(box.height); }},
}};

struct MediaBoxAnswer {
  std::vector<PageMediaBox> pages;
};
Status read_media_box(Reader& reader, PageMediaBox& box) {
  return json::read_record(reader, box, "a page's media box", kMediaBoxFields);
}
const std::array<Field<MediaBoxAnswer>, 1> kMediaBoxAnswerFields{{
    {"pages", Presence::required,
     [](Reader& r, MediaBoxAnswer& answer) { return json::read_list(r, answer.pages, read_media_box); }},
}};
Status read_media_box_answer(Reader& reader, MediaBoxAnswer& answer) {
  return json::read_record(reader, answer, "the pages' media boxes", kMediaBoxAnswerFields);
}

// The default of 0 matches what straighten_page_image returns when the answer cannot be read.
struct StraightenAnswer {
  double degrees = 0;
};
const std::array<Field<StraightenAnswer>, 1> kStraightenAnswerFields{{
    {"degrees", Presence::required, [](Reader& r, StraightenAnswer& answer) { return r.read_f64(answer.degrees); }},
}};
Status read_straighten_answer(Reader& reader, StraightenAnswer& answer) {
  return json::read_record(reader, answer, "the straightening", kStraightenAnswerFields);
}

// The module's answer text, released as soon as it is copied.
std::string module_answer(char* answer) {
  // The text goes back through bridge_loader::free_json, and the unique_ptr releases it even if
  // copying it into a std::string throws.
  const auto release = [](char* text) { bridge_loader::free_json(text); };
  const std::unique_ptr<char, decltype(release)> owned(answer, release);
  // A null answer becomes an empty string, which then fails to parse, so callers treat it as
  // nothing.
  return owned ? std::string(owned.get()) : std::string();
}

// NaN and both infinities fail here along with zero and negative values.
bool positive_finite(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

std::optional<std::vector<PageMediaBox>> measure_pages(const std::string& pdf_path) {
  // An error answer ({"error":...}) lacks "pages" and reads as nothing.
  const Result<MediaBoxAnswer> answer = json::read_document(
      module_answer(bridge_loader::page_media_boxes_json(pdf_path.c_str())), read_media_box_answer);
  if (!answer) return std::nullopt;
  // A single page with an unusable width or height discards the measurement of every page, not
  // just that one.
  for (const PageMediaBox& box : answer->pages) {
    if (!positive_finite(box.width) || !positive_finite(box.height)) return std::nullopt;
  }
  return answer->pages;
}

double straighten_page_image(const std::string& image_path) {
  const Result<StraightenAnswer> answer = json::read_document(
      module_answer(bridge_loader::straighten_page_image_json(image_path.c_str())), read_straighten_answer);
  // Any unreadable answer, including an error object, counts as a turn of 0 degrees.
  return answer ? answer->degrees : 0;
}

}  // namespace quorvel::pdf_ocr
