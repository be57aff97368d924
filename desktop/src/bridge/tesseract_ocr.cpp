// Tesseract adapter: the only file that sees the library's types, status codes and exceptions.
#include "bridge/tesseract_ocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <climits>
#include <mutex>

#include "bridge/exception_error.h"
#include "support/text.h"

namespace quorvel::tesseract_ocr {

struct Recogniser {
  tesseract::TessBaseAPI api;
};

void RecogniserDeleter::operator()(Recogniser* recogniser) const {
  if (recogniser) recogniser->api.End();
  delete recogniser;
}

namespace {

// Text the library allocated with new[].
std::string take_text(char* text) {
  const std::unique_ptr<char[]> owned(text);
  return owned ? text::sanitize_utf8(owned.get()) : std::string();
}

std::optional<PixelBox> box_at(const tesseract::ResultIterator& iterator, tesseract::PageIteratorLevel level) {
  PixelBox box;
  if (!iterator.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom)) return std::nullopt;
  return box;
}

std::string without_line_break(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

Result<RecogniserHandle> start_recogniser() {
  try {
    RecogniserHandle recogniser(new Recogniser{});
    // "debug_file" is one setting of the whole process, not of this recogniser: written by two starting threads
    // at once, it would be a data race. So it is written once, before any recogniser starts reading it.
    static std::once_flag quiet;
    std::call_once(quiet, [&recogniser] { recogniser->api.SetVariable("debug_file", "/dev/null"); });
    // Init variables: only settable while the model loads.
    std::vector<std::string> names = {"load_system_dawg", "load_freq_dawg"};
    std::vector<std::string> values = {"0", "0"};
    if (recogniser->api.Init(nullptr, "eng", tesseract::OEM_DEFAULT, nullptr, 0, &names, &values, false) != 0) {
      return make_error("the English recognition model could not be loaded");
    }
    recogniser->api.SetPageSegMode(tesseract::PSM_SINGLE_BLOCK);
    return recogniser;
  } catch (...) {
    return desktop::error_from_current_exception("starting the recogniser");
  }
}

Result<std::vector<RecognisedLine>> recognise_lines(Recogniser& recogniser, const uint8_t* pixels, uint32_t width,
                                                    uint32_t height, int32_t dots_per_inch) {
  try {
    if (width == 0 || height == 0 || width > INT_MAX || height > INT_MAX) {
      return make_error("the page image has no usable size");
    }
    tesseract::TessBaseAPI& api = recogniser.api;
    api.SetImage(pixels, static_cast<int>(width), static_cast<int>(height), 1, static_cast<int>(width));
    api.SetSourceResolution(dots_per_inch);
    if (api.Recognize(nullptr) != 0) {
      api.Clear();
      return make_error("the recogniser could not read the page image");
    }
    std::vector<RecognisedLine> lines;
    const std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
    if (iterator && !iterator->Empty(tesseract::RIL_WORD)) {
      do {
        if (lines.empty() || iterator->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
          RecognisedLine line;
          line.text = without_line_break(take_text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE)));
          line.box = box_at(*iterator, tesseract::RIL_TEXTLINE);
          lines.push_back(std::move(line));
        }
        RecognisedWord word;
        word.text = take_text(iterator->GetUTF8Text(tesseract::RIL_WORD));
        word.box = box_at(*iterator, tesseract::RIL_WORD);
        lines.back().words.push_back(std::move(word));
      } while (iterator->Next(tesseract::RIL_WORD));
    }
    api.Clear();
    return lines;
  } catch (...) {
    Error error = desktop::error_from_current_exception("recognising the page");
    try {
      recogniser.api.Clear();
    } catch (...) {
      // The recogniser is dropped with the document anyway; the first failure is the one worth telling.
    }
    return error;
  }
}

}  // namespace quorvel::tesseract_ocr
