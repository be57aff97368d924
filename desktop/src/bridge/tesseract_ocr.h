// The system text recogniser (the Tesseract library) behind the bridge: word boxes of one page image.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/result.h"

namespace quorvel::tesseract_ocr {

// A rectangle in image pixels: left and top inclusive, right and bottom exclusive.
struct PixelBox {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const PixelBox&) const = default;
};

struct RecognisedWord {
  std::string text;            // UTF-8, as recognised
  std::optional<PixelBox> box;  // nothing when the recogniser gives no box for it
};

// One text line and its words, left to right.
struct RecognisedLine {
  std::string text;  // the whole line as recognised, without its closing line break
  std::optional<PixelBox> box;
  std::vector<RecognisedWord> words;
};

struct Recogniser;
struct RecogniserDeleter {
  void operator()(Recogniser* recogniser) const;
};
using RecogniserHandle = std::unique_ptr<Recogniser, RecogniserDeleter>;

// Loads the English model from the system's language data, with the word lists off so that recognised text is
// never changed towards dictionary words. One recogniser reads one page at a time.
[[nodiscard]] Result<RecogniserHandle> start_recogniser();

// Recognises a grey page image (one byte per pixel, rows without padding) scanned at `dots_per_inch`. The
// lines come in the recogniser's reading order. Failures come back as errors; nothing throws.
[[nodiscard]] Result<std::vector<RecognisedLine>> recognise_lines(Recogniser& recogniser, const uint8_t* pixels,
                                                                  uint32_t width, uint32_t height,
                                                                  int32_t dots_per_inch);

}  // namespace quorvel::tesseract_ocr
