// Leptonica adapter: the only file that sees the image library's types and return codes.
#include "bridge/page_skew.h"

#include <leptonica/allheaders.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "spans/pgm_header.h"

namespace quorvel::page_skew {
namespace {

struct PixDeleter {
  void operator()(PIX* pix) const { pixDestroy(&pix); }
};
using PixHandle = std::unique_ptr<PIX, PixDeleter>;

// Dark enough to be ink on a white page: Leptonica's own threshold for skew search.
constexpr l_int32 kInkThreshold = 130;
// The sweep runs on a page reduced four times and the binary search on one reduced twice, as Leptonica's own
// deskew does: the text lines stay lines, at a sixteenth of the work.
constexpr l_int32 kSweepReduction = 4;
constexpr l_int32 kSearchReduction = 2;
constexpr l_float32 kSweepStepDegrees = 1;
constexpr l_float32 kSearchPrecisionDegrees = 0.01f;
// Leptonica's measure of how clearly one angle stands out from the others; below it the page has too little
// text in lines (a blank page, a photograph) to tell its tilt.
constexpr l_float32 kMinConfidence = 3;

// Leptonica reports its failures on standard error; ours come back as values, and the program's standard error
// is kept for its own fatal lines.
void silence_library_messages() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

bool too_large(uint64_t width, uint64_t height) { return width * height > kMaxStraightenedPixels; }

// The page as ink (1) and paper (0), the very bits Leptonica's own threshold gives, read straight from the rows
// of bytes: an upright page, the most common, then needs no grey copy at all.
PixHandle ink_of(const uint8_t* pixels, uint32_t width, uint32_t height) {
  PixHandle ink(pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 1));
  if (!ink) return ink;
  l_uint32* data = pixGetData(ink.get());
  const size_t words_per_row = static_cast<size_t>(pixGetWpl(ink.get()));
  for (size_t row = 0; row < height; ++row) {
    const uint8_t* source = pixels + row * width;
    l_uint32* line = data + row * words_per_row;
    // A row's first pixel is its first word's highest bit; the bits past the row's end stay 0.
    for (uint32_t column = 0; column < width; ++column) {
      if (source[column] < kInkThreshold) line[column / 32] |= 0x80000000u >> (column % 32);
    }
  }
  return ink;
}

// The angle to turn the page by, or 0 when it should stay as it is.
double correction_of(const uint8_t* pixels, uint32_t width, uint32_t height) {
  const PixHandle ink = ink_of(pixels, width, height);
  if (!ink) return 0;
  l_float32 degrees = 0;
  l_float32 confidence = 0;
  if (pixFindSkewSweepAndSearch(ink.get(), &degrees, &confidence, kSweepReduction, kSearchReduction,
                                static_cast<l_float32>(kMaxCorrectionDegrees), kSweepStepDegrees,
                                kSearchPrecisionDegrees) != 0) {
    return 0;
  }
  if (!std::isfinite(degrees) || confidence < kMinConfidence) return 0;
  const double magnitude = std::abs(static_cast<double>(degrees));
  if (magnitude < kMinCorrectionDegrees || magnitude > kMaxCorrectionDegrees) return 0;
  return degrees;
}

// The page turned by `degrees`, the same size, white brought in at the corners.
Result<PixHandle> turned(PIX* gray, double degrees) {
  constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;
  PixHandle result(pixRotate(gray, static_cast<l_float32>(degrees * kRadiansPerDegree), L_ROTATE_AREA_MAP,
                             L_BRING_IN_WHITE, 0, 0));
  if (!result) return make_error("the page image could not be turned");
  return result;
}

}  // namespace

Result<Straightening> straighten_gray(uint8_t* pixels, uint32_t width, uint32_t height) {
  silence_library_messages();
  if (width == 0 || height == 0 || too_large(width, height)) return Straightening{};
  const double degrees = correction_of(pixels, width, height);
  if (degrees == 0) return Straightening{};
  const PixHandle gray(pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 8));
  if (!gray) return make_error("no memory for a copy of the page image");
  // Leptonica keeps a row's bytes in 32-bit words in the machine's order: rows are copied whole and the bytes
  // of every word put in place at once, a tenth of the work of setting each pixel.
  l_uint32* data = pixGetData(gray.get());
  const size_t words_per_row = static_cast<size_t>(pixGetWpl(gray.get()));
  for (size_t row = 0; row < height; ++row) std::memcpy(data + row * words_per_row, pixels + row * width, width);
  if (pixEndianByteSwap(gray.get()) != 0) return make_error("the page image could not be copied");
  Result<PixHandle> straight = turned(gray.get(), degrees);
  if (!straight) return Error{straight.error()};
  if (pixGetWpl(straight->get()) != pixGetWpl(gray.get()) || pixEndianByteSwap(straight->get()) != 0) {
    return make_error("the turned page image could not be copied");
  }
  data = pixGetData(straight->get());
  for (size_t row = 0; row < height; ++row) std::memcpy(pixels + row * width, data + row * words_per_row, width);
  return Straightening{degrees};
}

Result<Straightening> straighten_image_file(const std::string& path) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  if (!file) return make_error("the page image cannot be read");
  std::string head(pdf_ocr::kPgmHeadBytes, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  const std::optional<pdf_ocr::PgmHeader> header = pdf_ocr::read_pgm_header(head);
  if (!header) return make_error("the page image is not a grey PGM");
  if (too_large(header->width, header->height)) return Straightening{};
  std::vector<uint8_t> pixels(static_cast<size_t>(header->width) * header->height);
  file.clear();
  file.seekg(static_cast<std::streamoff>(header->pixels_offset));
  file.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  if (!file || static_cast<size_t>(file.gcount()) != pixels.size()) return make_error("the page image is cut short");
  Result<Straightening> done = straighten_gray(pixels.data(), header->width, header->height);
  if (!done || done->degrees == 0) return done;
  // Only the pixels change, in place: the header and the size stay as pdftoppm wrote them.
  file.seekp(static_cast<std::streamoff>(header->pixels_offset));
  file.write(reinterpret_cast<const char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  file.flush();
  if (!file) return make_error("the straightened page cannot be written");
  return done;
}

}  // namespace quorvel::page_skew
