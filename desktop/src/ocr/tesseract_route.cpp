// Tesseract adapter: page images from pdftoppm, word boxes from tesseract's TSV, both run without a shell.
#include "ocr/tesseract_route.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ocr/page_images.h"
#include "ocr/recogniser_threads.h"
#include "spans/pgm_header.h"
#include "spans/recognised_text.h"
#include "spans/render_bound.h"
#include "support/process.h"
#include "support/regular_file.h"
#include "support/stop_request.h"
#include "support/text.h"

namespace quorvel::pdf_ocr {
namespace {

namespace fs = std::filesystem;

constexpr double kPageWidthPoints = 612;
constexpr double kPageHeightPoints = 792;
constexpr int kWordLevel = 5;
constexpr size_t kTsvFields = 12;
constexpr const char* kInstallHint = ". Install Tesseract OCR locally or specify its path in Desktop settings.";

// The name the bytes of a PDF in memory get in the work directory; pdftoppm's images never end in ".pdf".
constexpr const char* kSourceCopyName = "statement.pdf";

std::string program_to_run(const std::optional<std::string>& tesseract_path) {
  if (tesseract_path) {
    const std::string_view trimmed = text::trim(*tesseract_path);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return "tesseract";
}

std::string trimmed_output_text(const std::string& bytes) {
  return std::string(text::trim(text::sanitize_utf8(bytes)));
}

// Number syntax allows one leading sign; from_chars takes only "-", so "+" is dropped here.
bool drop_plus_sign(std::string_view& field) {
  if (field.empty() || field.front() != '+') return true;
  field.remove_prefix(1);
  return field.empty() || (field.front() != '+' && field.front() != '-');
}

std::optional<int32_t> read_int32(std::string_view field) {
  if (!drop_plus_sign(field)) return std::nullopt;
  int32_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// A finite decimal number. Infinity and NaN spellings are not read, so that no coordinate can stop being a
// number.
std::optional<double> read_decimal(std::string_view field) {
  if (!drop_plus_sign(field)) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string read_file_head(const fs::path& path, size_t length) {
  std::string head(length, '\0');
  std::ifstream file(path, std::ios::binary);
  file.read(head.data(), static_cast<std::streamsize>(length));
  head.resize(file ? length : static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return head;
}

// Lines split at line feeds; a carriage return before a line feed goes with it; a final line feed ends the
// last line instead of starting an empty one.
std::vector<std::string_view> output_lines(std::string_view output) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < output.size()) {
    const size_t end = output.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(output.substr(start));
      break;
    }
    std::string_view line = output.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (true) {
    const size_t end = line.find('\t', start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return fields;
    start = end + 1;
  }
}

bool is_word_row(const std::vector<std::string_view>& fields) {
  if (fields.size() < kTsvFields) return false;
  if (read_int32(text::trim(fields[0])) != kWordLevel) return false;
  const std::optional<double> confidence = read_decimal(text::trim(fields[10]));
  return confidence && *confidence >= 0 && !text::trim(fields[11]).empty();
}

constexpr int kLineLevel = 4;

// Where a TSV row lies: its block, paragraph and line numbers; nothing when one does not read.
using LineNumber = std::optional<std::array<int32_t, 3>>;
LineNumber line_number(const std::vector<std::string_view>& fields) {
  std::array<int32_t, 3> number{};
  for (size_t i = 0; i < number.size(); ++i) {
    const std::optional<int32_t> value = read_int32(text::trim(fields[2 + i]));
    if (!value) return std::nullopt;
    number[i] = *value;
  }
  return number;
}

struct RecognisedLine {
  LineNumber number;
  double top = 0;  // pixels
};

// A line row with its numbers and top, or nothing for any other row.
std::optional<RecognisedLine> line_row(const std::vector<std::string_view>& fields) {
  if (fields.size() < kTsvFields || read_int32(text::trim(fields[0])) != kLineLevel) return std::nullopt;
  const LineNumber number = line_number(fields);
  const std::optional<double> top = read_decimal(text::trim(fields[7]));
  if (!number || !top) return std::nullopt;
  return RecognisedLine{number, *top};
}

// Page images in byte order of their names: pdftoppm pads page numbers to one width, so that order is the
// page order.
Result<std::vector<fs::path>> rendered_page_images(const fs::path& directory) {
  std::error_code error;
  fs::directory_iterator entries(directory, error);
  if (error) return make_error("Failed to list rendered OCR pages: " + error.message());
  std::vector<fs::path> images;
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    const fs::path& path = entries->path();
    if (path.extension() == ".pgm") images.push_back(path);
  }
  std::stable_sort(images.begin(), images.end(),
                   [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
  return images;
}

}  // namespace

std::optional<PageImageSize> pgm_header_size(std::string_view head) {
  const std::optional<PgmHeader> header = read_pgm_header(head);
  if (!header) return std::nullopt;
  return PageImageSize{header->width, header->height};
}

PageImageSize pgm_image_size(std::string_view head) { return pgm_header_size(head).value_or(PageImageSize{}); }

void append_tsv_word_spans(std::vector<types::PageSpan>& spans, uint32_t page, std::string_view tsv,
                           PageImageSize image) {
  const size_t first = spans.size();
  const std::string decoded = text::sanitize_utf8(tsv);
  const double sx = kPageWidthPoints / image.width;
  const double sy = kPageHeightPoints / image.height;
  const std::vector<std::string_view> lines = output_lines(decoded);
  // The line row (level 4) that opens each recognised line comes before its words; its top is theirs.
  std::optional<RecognisedLine> line;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i == 0 && lines[i].substr(0, 6) == "level\t") continue;
    const std::vector<std::string_view> fields = tab_fields(lines[i]);
    if (std::optional<RecognisedLine> opened = line_row(fields)) {
      line = opened;
      continue;
    }
    if (!is_word_row(fields)) continue;
    const auto field_number = [&](size_t index, double fallback) {
      return read_decimal(text::trim(fields[index])).value_or(fallback);
    };
    types::PageSpan span;
    span.page = page;
    span.x = round2(field_number(6, 0) * sx);
    // A dash or a comma whose own box sits points below the words around it stays on their line.
    const bool on_line = line && line->number == line_number(fields);
    span.y = round2((on_line ? line->top : field_number(7, 0)) * sy);
    span.width = round2(std::max(field_number(8, 0) * sx, 1.0));
    span.height = round2(std::max(field_number(9, 10) * sy, 6.0));
    // A box too large to scale would leave the span without a position.
    if (!std::isfinite(span.x) || !std::isfinite(span.y) || !std::isfinite(span.width) ||
        !std::isfinite(span.height)) {
      continue;
    }
    span.text = recognised_word_text(text::trim(fields[11]));
    spans.push_back(std::move(span));
  }
  join_split_month_names(spans, first);
}

namespace {

process::ChildOptions child_options(std::chrono::milliseconds time_limit) {
  process::ChildOptions options;
  options.time_limit = time_limit;
  if (std::optional<std::string> setting = recogniser_threads::thread_limit_setting()) {
    options.environment.push_back(std::move(*setting));
  }
  return options;
}

// Decimal text of a resolution for pdftoppm's "-r", whatever the locale.
std::string resolution_text(double dots_per_inch) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), dots_per_inch);
  return error == std::errc() ? std::string(buffer.data(), end) : std::string("300");
}

// One pdftoppm run: the options before the PDF and the output prefix, and the pages it renders (`count` from
// `first`, counting from 1; none counted when the pages were not measured and the run renders them all).
struct RenderRun {
  std::vector<std::string> options;
  size_t first = 1;
  size_t count = 0;
};

// A page image holds a byte a pixel (8.4 MB for a Letter page at 300 dpi, up to the render bound's 100 MB): a
// long statement is rendered, read and removed this many pages at a time, so that its pages never all lie in the
// temporary directory at once. A run costs pdftoppm little more than opening the PDF once again.
constexpr size_t kPagesPerRun = 8;

// The resolution of each measured page: 300 dpi, less for a page whose bitmap would pass the bound.
std::vector<double> page_resolutions(const std::vector<PageMediaBox>& pages, const TesseractLimits& limits) {
  std::vector<double> resolutions;
  for (const PageMediaBox& page : pages) {
    resolutions.push_back(bounded_resolution(page.width, page.height, limits.max_render_pixels));
  }
  return resolutions;
}

// Every page at 300 dpi in one run, as long as every page fits and there are few; else runs of up to
// kPagesPerRun pages at 300 dpi, and each page that needs a lower resolution in a run of its own. Pages are grey
// PGM: the straightening and Tesseract want grey, and writing and reading PGM is a fraction of the work of PNG's
// compression (a PNG page costs pdftoppm over twice the work of rendering it).
std::vector<RenderRun> render_runs(const std::vector<double>& resolutions) {
  const auto preferred = [](double dots_per_inch) { return dots_per_inch == kPreferredResolution; };
  if (resolutions.size() <= kPagesPerRun && std::all_of(resolutions.begin(), resolutions.end(), preferred)) {
    return {{{"-gray", "-r", "300"}, 1, resolutions.size()}};
  }
  std::vector<RenderRun> runs;
  for (size_t first = 0; first < resolutions.size();) {
    size_t end = first + 1;
    if (preferred(resolutions[first])) {
      while (end < resolutions.size() && end - first < kPagesPerRun && preferred(resolutions[end])) ++end;
    }
    runs.push_back({{"-gray", "-r", resolution_text(resolutions[first]), "-f", std::to_string(first + 1), "-l",
                     std::to_string(end)},
                    first + 1,
                    end - first});
    first = end;
  }
  return runs;
}

// Runs pdftoppm once, within what is `left` of the time the whole document may take to render (less the time
// this run took, after it); what it printed on standard error (empty on success), for a page it then wrote no
// image of.
Result<std::string> render_pages(const fs::path& directory, const std::string& pdf_path, const RenderRun& run,
                                 const TesseractLimits& limits, std::chrono::milliseconds& left) {
  std::vector<std::string> arguments = run.options;
  arguments.push_back(process::path_argument(pdf_path));
  arguments.push_back(process::path_argument((directory / "page").string()));
  const auto started = std::chrono::steady_clock::now();
  Result<process::ProcessOutput> render =
      process::run_process("pdftoppm", arguments, child_options(std::max(left, std::chrono::milliseconds(1))));
  left -= std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (!render) {
    return make_error("Local Tesseract OCR requires 'pdftoppm' (Poppler) in PATH to rasterize PDF pages: " +
                      render.error());
  }
  if (render->timed_out) {
    return make_error("pdftoppm did not finish rasterizing the PDF within " + process::duration_text(limits.render) +
                      " and was stopped");
  }
  if (!process::succeeded(*render)) {
    return make_error("pdftoppm failed to rasterize PDF: " + trimmed_output_text(render->stderr_bytes));
  }
  return trimmed_output_text(render->stderr_bytes);
}

// The page number pdftoppm gives an image ("page-07.pgm" is page 7), or 0.
uint64_t image_page_number(const fs::path& image) {
  const std::string stem = image.stem().string();
  const size_t dash = stem.rfind('-');
  if (dash == std::string::npos) return 0;
  uint64_t number = 0;
  const char* first = stem.data() + dash + 1;
  const char* last = stem.data() + stem.size();
  const auto [end, error] = std::from_chars(first, last, number);
  return error == std::errc() && end == last && first != last ? number : 0;
}

// pdftoppm leaves a page it could not allocate as an image of a pixel or so and still succeeds; an image with
// less than half the pixels its page needs is no image of that page.
bool holds_page(const fs::path& image, const PageMediaBox& page, double dots_per_inch) {
  const std::optional<PageImageSize> size = pgm_header_size(read_file_head(image, kPgmHeadBytes));
  if (!size) return false;
  const double needed = pixels_at(page.width, dots_per_inch) * pixels_at(page.height, dots_per_inch);
  return 2.0 * size->width * size->height >= needed;
}

// The image of every measured page of `run` in page order; the first page without one is an error naming it.
Result<std::vector<fs::path>> measured_page_images(const std::vector<fs::path>& images,
                                                   const std::vector<PageMediaBox>& pages,
                                                   const std::vector<double>& resolutions, const RenderRun& run,
                                                   const std::string& complaints) {
  std::vector<fs::path> ordered(run.count);
  for (const fs::path& image : images) {
    const uint64_t number = image_page_number(image);
    if (number < run.first || number - run.first >= ordered.size()) continue;
    if (ordered[number - run.first].empty()) ordered[number - run.first] = image;
  }
  for (size_t i = 0; i < ordered.size(); ++i) {
    const size_t page = run.first + i;
    if (!ordered[i].empty() && holds_page(ordered[i], pages[page - 1], resolutions[page - 1])) continue;
    return make_error("pdftoppm produced no image of page " + std::to_string(page) + " for OCR" +
                      (complaints.empty() ? std::string() : ": " + complaints));
  }
  return ordered;
}

// Straightens one page image, reads it with tesseract and adds its words to the extraction as page `page`.
Status recognise_page(const fs::path& image, uint32_t page, const std::string& program, const TesseractLimits& limits,
                      PdfSpanExtraction& extraction) {
  if (limits.straighten_pages) (void)straighten_page_image(image.string());
  const PageImageSize size = pgm_image_size(read_file_head(image, kPgmHeadBytes));
  Result<process::ProcessOutput> recognised = process::run_process(
      program, {process::path_argument(image.string()), "stdout", "--psm", "6", "-l", "eng", "tsv"},
      child_options(limits.page));
  if (!recognised) {
    return make_error("Failed to invoke local Tesseract at '" + program + "': " + recognised.error() + kInstallHint);
  }
  if (recognised->timed_out) {
    return make_error("Tesseract OCR at '" + program + "' did not finish page " + std::to_string(page) + " within " +
                      process::duration_text(limits.page) + " and was stopped");
  }
  if (!process::succeeded(*recognised)) {
    return make_error("Tesseract OCR failed on page " + std::to_string(page) + ": " +
                      trimmed_output_text(recognised->stderr_bytes));
  }
  append_tsv_word_spans(extraction.spans, page, recognised->stdout_bytes, size);
  return ok_status();
}

// Steps 3 to 6 of the route over a work directory that exists; `pdf_path` is the file pdftoppm renders.
Result<PdfSpanExtraction> recognise_in(const fs::path& directory, const std::string& pdf_path,
                                       const std::string& program, const TesseractLimits& limits) {
  // Measured with the library pdftoppm renders with; a PDF it cannot open goes to pdftoppm, which then says why.
  const std::optional<std::vector<PageMediaBox>> pages = measure_pages(pdf_path);
  const std::vector<double> resolutions = pages ? page_resolutions(*pages, limits) : std::vector<double>();

  PdfSpanExtraction extraction;
  extraction.engine = kEngineTesseract;
  extraction.used_ocr = true;
  extraction.vector_span_count = 0;
  std::chrono::milliseconds render_left = limits.render;
  const auto stopped = [&extraction] {
    return make_error("Tesseract OCR stopped before page " + std::to_string(extraction.page_count + 1) + ": " +
                      stop_request::kStopped);
  };
  for (const RenderRun& run : render_runs(resolutions)) {
    if (stop_request::requested()) return stopped();
    Result<std::string> complaints = render_pages(directory, pdf_path, run, limits, render_left);
    if (!complaints) return Error{complaints.error()};
    Result<std::vector<fs::path>> images = rendered_page_images(directory);
    if (!images) return make_error(images.error());
    if (images->empty()) return make_error("pdftoppm produced zero page images for OCR");
    if (pages) {
      images = measured_page_images(*images, *pages, resolutions, run, *complaints);
      if (!images) return Error{images.error()};
    }
    for (const fs::path& image : *images) {
      if (stop_request::requested()) return stopped();
      ++extraction.page_count;
      if (Status read = recognise_page(image, extraction.page_count, program, limits, extraction); !read) {
        return Error{read.error()};
      }
      // Read: its room goes to the pages still to come.
      std::error_code ignored;
      fs::remove(image, ignored);
    }
  }
  return extraction;
}

Result<process::WorkDirectory> create_ocr_directory() {
  Result<process::WorkDirectory> work =
      process::create_work_directory(process::system_temp_directory(), "quorvel-ocr-");
  if (!work) return make_error("Failed to create temp OCR directory: " + work.error());
  return work;
}

}  // namespace

Result<PdfSpanExtraction> ocr_pdf_with_tesseract(const std::string& pdf_path,
                                                 const std::optional<std::string>& tesseract_path) {
  return ocr_pdf_with_tesseract(pdf_path, tesseract_path, TesseractLimits{});
}

Result<PdfSpanExtraction> ocr_pdf_with_tesseract(const std::string& pdf_path,
                                                 const std::optional<std::string>& tesseract_path,
                                                 const TesseractLimits& limits) {
  const std::string program = program_to_run(tesseract_path);
  Result<process::WorkDirectory> work = create_ocr_directory();
  if (!work) return make_error(work.error());
  return recognise_in(work->path(), pdf_path, program, limits);
}

Result<PdfSpanExtraction> ocr_pdf_with_tesseract(const PdfInMemory& pdf,
                                                 const std::optional<std::string>& tesseract_path) {
  return ocr_pdf_with_tesseract(pdf, tesseract_path, TesseractLimits{});
}

Result<PdfSpanExtraction> ocr_pdf_with_tesseract(const PdfInMemory& pdf,
                                                 const std::optional<std::string>& tesseract_path,
                                                 const TesseractLimits& limits) {
  const std::string program = program_to_run(tesseract_path);
  Result<process::WorkDirectory> work = create_ocr_directory();
  if (!work) return make_error(work.error());
  const fs::path copy = work->path() / kSourceCopyName;
  if (Status written = files::write_new_file(copy, pdf.bytes); !written) {
    return make_error("Failed to write the PDF for OCR: " + written.error());
  }
  return recognise_in(work->path(), copy.string(), program, limits);
}

}  // namespace quorvel::pdf_ocr
