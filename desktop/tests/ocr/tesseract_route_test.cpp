// Tests of the Tesseract route: TSV rows to spans, and the whole route with stand-in programs and for real.
#include "ocr/tesseract_route.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pdf_fixture.h"
#include "process_fixture.h"
#include "support/process.h"

namespace quorvel::pdf_ocr {
namespace {

namespace fs = std::filesystem;
using types::PageSpan;

// One TSV row of Tesseract's twelve columns.
std::string row(const std::string& level, const std::string& left, const std::string& top, const std::string& width,
                const std::string& height, const std::string& confidence, const std::string& text) {
  // Every row built here has 1 in the page, block, paragraph, line and word columns, so all its
  // rows sit on one recognised line; only the level, box, confidence and text vary.
  return level + "\t1\t1\t1\t1\t1\t" + left + "\t" + top + "\t" + width + "\t" + height + "\t" + confidence + "\t" +
         text + "\n";
}

// A TSV row of one line (level 4) or word (level 5) with its block, paragraph and line numbers.
std::string placed(int level, const std::string& line, const std::string& left, const std::string& top,
                   const std::string& text) {
  // The line string fills the block, paragraph and line columns as one tab-joined "b\tp\tl", and
  // the word number is 1. Every box is 100 by 40 pixels. Line rows carry confidence -1 and word
  // rows carry 90, so the line-level rows themselves never become spans.
  return std::to_string(level) + "\t1\t" + line + "\t1\t" + left + "\t" + top + "\t100\t40\t" +
         (level == 4 ? "-1" : "90") + "\t" + text + "\n";
}

// The TSV header row. Cases below put it first to show it is skipped and not read as a word.
const std::string kHeader =
    "level\tpage_num\tblock_num\tpar_num\tline_num\tword_num\tleft\ttop\twidth\theight\tconf\ttext\n";

// The header pdftoppm -gray writes, without the pixels.
std::string pgm_header(uint32_t width, uint32_t height) {
  // A binary greyscale header with a maximum value of 255 and no pixel bytes. The route reads page
  // sizes from this header alone, so scripted page images need nothing more.
  return "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
}

// Each case feeds TSV text to append_tsv_word_spans for page 3. PageImageSize{1224, 396} maps left
// 100 to 50 and top 100 to 200, consistent with x scaled by 612/1224 = 0.5 and y by 792/396 = 2. A
// 2 by 10 pixel box on the default size gives 0.48 and 2.4, reported as 1 and 6. So widths floor
// at 1 point and heights at 6.
TEST(TsvWordSpansTest, WordRowsBecomeSpansOnTheLetterPage) {
  struct Case {
    const char* name;
    std::string tsv;
    // The pixel size of the image the TSV was read from, which the coordinates are scaled from.
    PageImageSize image;
    std::vector<PageSpan> expected;
  };
  // A default-constructed size. The expectations show it scales both axes by 0.24, so left 300
  // becomes 72 points and a 40-pixel height becomes 9.6.
  const PageImageSize letter;
  const Case cases[] = {
      {"word box scaled by 0.24", kHeader + row("5", "300", "600", "100", "40", "96.5", "Deposit"), letter,
       {{3, 72, 144, 24, 9.6, "Deposit"}}},
      {"floors for tiny boxes", row("5", "10", "10", "2", "10", "90", "."), letter, {{3, 2.4, 2.4, 1, 6, "."}}},
      {"fields that do not read", row("5", "x", "", "wide", "tall", "90", "A"), letter, {{3, 0, 0, 1, 6, "A"}}},
      {"each axis scales on its own", row("5", "100", "100", "50", "50", "0", "B"), PageImageSize{1224, 396},
       {{3, 50, 200, 25, 100, "B"}}},
      {"levels other than words", row("1", "1", "1", "1", "1", "-1", "") + row("4", "1", "1", "1", "1", "90", "L") +
                                      row("+5", "1", "1", "1", "1", "90", "signed") +
                                      row("5.0", "1", "1", "1", "1", "90", "real level"),
       letter, {{3, 0.24, 0.24, 1, 6, "signed"}}},
      {"confidence must read and be at least 0",
       row("5", "0", "0", "9", "9", "-1", "neg") + row("5", "0", "0", "9", "9", "", "empty") +
           row("5", "0", "0", "9", "9", "0", "zero") + row("5", "0", "0", "9", "9", "nan", "nan") +
           row("5", "0", "0", "9", "9", "+-1", "signs"),
       letter, {{3, 0, 0, 2.16, 6, "zero"}}},
      {"text is trimmed and must not be empty",
       row("5", "0", "0", "9", "9", "50", " \xC2\xA0 ") + row("5", "0", "0", "9", "9", "50", " Wire \r"), letter,
       {{3, 0, 0, 2.16, 6, "Wire"}}},
      {"short rows are skipped, extra fields ignored",
       "5\t1\t1\t1\t1\t1\t0\t0\t9\t9\t50\n" + row("5", "0", "0", "9", "9", "50", "ok\textra\tfields"), letter,
       {{3, 0, 0, 2.16, 6, "ok"}}},
      {"header only as the first line; CRLF lines and a last line without a line feed",
       "\r\n" + kHeader + "5\t1\t1\t1\t1\t1\t25\t50\t9\t9\t50\tlast", letter, {{3, 6, 12, 2.16, 6, "last"}}},
      {"invalid UTF-8 becomes U+FFFD", row("5", "0", "0", "9", "9", "50", "caf\xE9"), letter,
       {{3, 0, 0, 2.16, 6, "caf\xEF\xBF\xBD"}}},
      {"infinite values are not numbers", row("5", "inf", "1e999", "9", "infinity", "inf", "x") +
                                               row("5", "inf", "1e999", "9", "infinity", "1", "y"),
       letter, {{3, 0, 0, 2.16, 6, "y"}}},
      {"the words of one recognised line share its top",
       placed(4, "1\t1\t1", "300", "590", "") + placed(5, "1\t1\t1", "300", "600", "period:") +
           placed(5, "1\t1\t1", "500", "617", "\xE2\x80\x93") + placed(5, "1\t1\t2", "700", "650", "other") +
           placed(4, "2\t1\t1", "300", "700", "") + placed(5, "2\t1\t1", "300", "702", "next"),
       letter,
       {{3, 72, 141.6, 24, 9.6, "period:"},
        {3, 120, 141.6, 24, 9.6, "\xE2\x80\x93"},
        {3, 168, 156, 24, 9.6, "other"},  // a line number without its line row keeps its own top
        {3, 72, 168, 24, 9.6, "next"}}},
      {"an em dash or a horizontal bar before an amount is its minus sign",
       row("5", "0", "0", "9", "9", "50", "\xE2\x80\x94$3,023.11") +
           row("5", "0", "0", "9", "9", "50", "\xE2\x80\x95" "125.00") +
           row("5", "0", "0", "9", "9", "50", "round\xE2\x80\x94"),
       letter,
       {{3, 0, 0, 2.16, 6, "-$3,023.11"}, {3, 0, 0, 2.16, 6, "-125.00"}, {3, 0, 0, 2.16, 6, "round\xE2\x80\x94"}}},
      {"two dashes before an amount are one minus sign; a month split in two is joined",
       placed(4, "1\t1\t1", "300", "590", "") + placed(5, "1\t1\t1", "300", "600", "--$7,023.21") +
           placed(4, "1\t1\t2", "300", "700", "") + placed(5, "1\t1\t2", "300", "700", "J") +
           placed(5, "1\t1\t2", "330", "700", "anuary") + placed(5, "1\t1\t2", "400", "700", "31,"),
       letter,
       {{3, 72, 141.6, 24, 9.6, "-$7,023.21"},
        {3, 72, 168, 31.2, 9.6, "January"},
        {3, 96, 168, 24, 9.6, "31,"}}},
      {"halves round away from zero", row("5", "-0.0625", "0.0625", "9", "9", "50", "r"), PageImageSize{612, 792},
       {{3, -0.06, 0.06, 9, 9, "r"}}},
  };
  for (const Case& c : cases) {
    std::vector<PageSpan> spans;
    // Appends to an empty vector under page 3, so the result holds exactly the spans read from the
    // case's TSV.
    append_tsv_word_spans(spans, 3, c.tsv, c.image);
    EXPECT_EQ(spans, c.expected) << c.name;
  }
}

// pgm_header_size accepts only a binary greyscale header: magic P5, whitespace after it, a maximum
// of 255, and a positive width and height that fit in 32 bits. For every other head,
// pgm_image_size returns a default-constructed PageImageSize instead of nullopt.
TEST(TsvWordSpansTest, PgmHeaderGivesTheImageSize) {
  struct Case {
    const char* name;
    std::string head;
    std::optional<PageImageSize> expected;
  };
  // "P5\n1275 1650\n255\n" is 17 bytes, so the 16-byte cut loses the whitespace after 255. That
  // makes the header incomplete. "#" comments may sit between fields, and tabs and carriage
  // returns count as whitespace.
  const Case cases[] = {
      {"as pdftoppm writes it", pgm_header(1275, 1650) + "\xff\x00\x0a", PageImageSize{1275, 1650}},
      {"comments and other whitespace", "P5 # pdftoppm\n\t1275\r\n# size\n1650 255\r", PageImageSize{1275, 1650}},
      {"cut before the pixels", pgm_header(1275, 1650).substr(0, 16), std::nullopt},
      {"cut inside the height", "P5\n1275 16", std::nullopt},
      {"no whitespace after the magic", "P51275 1650 255\n", std::nullopt},
      {"colour", "P6\n1275 1650\n255\n", std::nullopt},
      {"text pixels", "P2\n1275 1650\n255\n", std::nullopt},
      {"two bytes a pixel", "P5\n1275 1650\n65535\n", std::nullopt},
      {"no width", "P5\n 1650\n255\n", std::nullopt},
      {"signed size", "P5\n-1275 1650\n255\n", std::nullopt},
      {"size past 32 bits", "P5\n4294967296 1650\n255\n", std::nullopt},
      {"zero width", pgm_header(0, 1650), std::nullopt},
      {"zero height", pgm_header(1275, 0), std::nullopt},
      {"a PNG", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16), std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pgm_header_size(c.head), c.expected) << c.name;
    // Wherever the strict reader refuses a head, the lenient one falls back to the default size
    // rather than failing.
    EXPECT_EQ(pgm_image_size(c.head), c.expected.value_or(PageImageSize{})) << c.name;
  }
}

// Stand-in pdftoppm and tesseract programs on a private PATH, a private TMPDIR that must end up empty.
class TesseractRouteTest : public ::testing::Test {
 protected:
  // Each test gets its own directory holding bin, tmp and pages. PATH is set to bin alone, so only
  // programs installed here are found by name. For that reason the scripts call cp, cat and their
  // other tools by absolute path.
  void SetUp() override {
    Result<process::WorkDirectory> base =
        process::create_work_directory(fs::temp_directory_path(), "quorvel-test-");
    ASSERT_TRUE(base.ok()) << base.error();
    base_.emplace(std::move(base).value());
    for (const char* sub : {"bin", "tmp", "pages"}) fs::create_directories(base_->path() / sub);
    // PATH and TMPDIR are saved before being replaced. An unset TMPDIR is remembered as nullopt,
    // so TearDown unsets it again rather than setting it to an empty string.
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* tmpdir = std::getenv("TMPDIR");
    saved_tmpdir_ = tmpdir ? std::optional<std::string>(tmpdir) : std::nullopt;
    ::setenv("PATH", bin().c_str(), 1);
    ::setenv("TMPDIR", temp().c_str(), 1);
  }
  // Puts PATH and TMPDIR back for the tests that follow in the same process, including after tests
  // that changed TMPDIR themselves.
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

  fs::path bin() const { return base_->path() / "bin"; }
  fs::path temp() const { return base_->path() / "tmp"; }
  fs::path pages() const { return base_->path() / "pages"; }
  // The file where the scripted pdftoppm writes the PDF argument it was given. It lies outside
  // tmp, so it never counts as something left behind.
  fs::path record() const { return base_->path() / "pdf-argument"; }

  // Writes a shell script under the given name, which may contain spaces, and gives its owner
  // read, write and execute permission.
  void install(const std::string& name, const std::string& script) {
    const fs::path path = bin() / name;
    std::ofstream(path) << "#!/bin/sh\n" << script;
    fs::permissions(path, fs::perms::owner_all);
  }
  // pdftoppm that checks its options, records the PDF argument and "renders" the files under pages().
  void install_pdftoppm() {
    // The script exits with status 9 unless its first three arguments are "-gray -r 300" and its
    // fifth ends in "/page". It then copies every file under pages() into that prefix's directory;
    // the second glob also picks up dotfiles such as ".pgm".
    install("pdftoppm",
            "[ \"$1 $2 $3\" = '-gray -r 300' ] || { echo \"bad options: $*\" >&2; exit 9; }\n"
            "printf '%s' \"$4\" > '" + record().string() + "'\n"
            "case \"$5\" in */page) ;; *) echo \"bad prefix: $5\" >&2; exit 9;; esac\n"
            "for f in '" + pages().string() + "'/* '" + pages().string() + "'/.[!.]*; do\n"
            "  [ -e \"$f\" ] && /bin/cp \"$f\" \"${5%/page}/\"\n"
            "done\nexit 0\n");
  }
  // tesseract that checks its arguments and prints the TSV stored next to the image, failing when told to.
  void install_tesseract(const std::string& name = "tesseract") {
    // The compared string ends in a space because $8 must be empty, so tesseract must receive
    // exactly the image, stdout, --psm 6, -l eng and tsv. An image.fail file makes it print that
    // file to stderr and exit 1. An image.tsv file is printed as the recognised words; with
    // neither, it prints nothing and succeeds.
    install(name,
            "[ \"$2 $3 $4 $5 $6 $7 $8\" = 'stdout --psm 6 -l eng tsv ' ] || { echo \"bad: $*\" >&2; exit 9; }\n"
            "if [ -e \"$1.fail\" ]; then /bin/cat \"$1.fail\" >&2; exit 1; fi\n"
            "if [ -e \"$1.tsv\" ]; then /bin/cat \"$1.tsv\"; fi\nexit 0\n");
  }
  void page(const std::string& name, const std::string& bytes) { testing::write_file(pages(), name, bytes); }
  // The default 2550 by 3300 pixels matches the Letter page size the 0.24 scale maps to. An empty
  // tsv writes no .tsv file, so that page yields no words.
  void page_image(const std::string& name, const std::string& tsv, uint32_t width = 2550, uint32_t height = 3300) {
    page(name, pgm_header(width, height));
    if (!tsv.empty()) page(name + ".tsv", tsv);
  }

  // Every run, whether it passes or fails, must leave TMPDIR empty. So each call here also checks
  // that the route removed its work directory.
  Result<PdfSpanExtraction> run(const std::optional<std::string>& tesseract_path = std::nullopt,
                                const std::string& pdf_path = "statement.pdf") {
    Result<PdfSpanExtraction> result = ocr_pdf_with_tesseract(pdf_path, tesseract_path);
    EXPECT_TRUE(fs::is_empty(temp())) << "a work directory was left behind";
    return result;
  }

  // Writes each span as "page:text", so both page numbering and order can be compared in one
  // expectation.
  static std::vector<std::string> texts(const PdfSpanExtraction& result) {
    std::vector<std::string> out;
    for (const PageSpan& s : result.spans) out.push_back(std::to_string(s.page) + ":" + s.text);
    return out;
  }

  // Filled in SetUp and read by every helper that builds a path.
  std::optional<process::WorkDirectory> base_;
  std::string saved_path_;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(TesseractRouteTest, PagesBecomeSpansInImageOrder) {
  install_pdftoppm();
  install_tesseract();
  page_image("page-1.pgm", kHeader + row("5", "300", "600", "100", "40", "91", "Opening") +
                               row("5", "450", "600", "100", "40", "88", "Balance"));
  page_image("page-2.pgm", "", 1275, 1650);                       // a page without words still counts
  page_image("page-3.pgm", row("5", "300", "600", "100", "40", "91", "Closing"), 1275, 1650);
  page("page-4.PGM", pgm_header(10, 10));                         // only a lower-case extension is a page
  page("page-5.pgm.txt", "x");
  page(".pgm", "x");
  Result<PdfSpanExtraction> result = run();
  ASSERT_TRUE(result.ok()) << result.error();
  // Three pages. page-4.PGM, page-5.pgm.txt and the dotfile .pgm are not counted, while the
  // wordless page 2 is.
  EXPECT_EQ(result->page_count, 3u);
  EXPECT_EQ(result->engine, "tesseract_tsv");
  EXPECT_TRUE(result->used_ocr);
  EXPECT_EQ(result->vector_span_count, 0u);
  const std::vector<PageSpan> expected = {
      {1, 72, 144, 24, 9.6, "Opening"}, {1, 108, 144, 24, 9.6, "Balance"}, {3, 144, 288, 48, 19.2, "Closing"}};
  EXPECT_EQ(result->spans, expected);
}

TEST_F(TesseractRouteTest, PageOrderPastPageNine) {
  install_pdftoppm();
  install_tesseract();
  std::vector<std::string> expected;
  for (int n = 1; n <= 12; ++n) {  // pdftoppm pads page numbers to one width
    // Twelve pages give names page-01 to page-12, whose byte order matches their numeric order.
    // Each page's one word is its own file name, so the texts show which image became which page
    // number.
    const std::string name = std::string("page-") + (n < 10 ? "0" : "") + std::to_string(n) + ".pgm";
    page_image(name, row("5", "1", "1", "1", "1", "90", name));
    expected.push_back(std::to_string(n) + ":" + name);
  }
  Result<PdfSpanExtraction> result = run();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(texts(*result), expected);
}

// Without padding, byte order differs from numeric order. page-1, page-10 and page-9 are read in
// that order and numbered 1, 2 and 3.
TEST_F(TesseractRouteTest, UnpaddedNamesAreReadInByteOrder) {
  install_pdftoppm();
  install_tesseract();
  for (const char* name : {"page-9.pgm", "page-10.pgm", "page-1.pgm"}) {
    page_image(name, row("5", "1", "1", "1", "1", "90", name));
  }
  Result<PdfSpanExtraction> result = run();
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(texts(*result), (std::vector<std::string>{"1:page-1.pgm", "2:page-10.pgm", "3:page-9.pgm"}));
}

TEST_F(TesseractRouteTest, ArgumentsCannotBecomeOptionsOrCommands) {
  install_pdftoppm();
  // The program's file name contains a space, and the configured path below has leading spaces and
  // a trailing tab. A run succeeds only if the path is trimmed and then reaches the program whole,
  // space included.
  install_tesseract("my tesseract");
  page_image("page-1.pgm", row("5", "1", "1", "1", "1", "90", "word"));
  struct Case {
    std::string pdf_path;
    std::string passed;
  };
  const std::string marker = (base_->path() / "marker").string();
  // A relative path starting with "-" is passed as "./" plus the path, so pdftoppm cannot take it
  // for an option. An absolute path is left as it is. Shell syntax in the last name must reach
  // pdftoppm byte for byte without being run, which the absent marker file confirms afterwards.
  const Case cases[] = {
      {"-statement.pdf", "./-statement.pdf"},
      {"--help", "./--help"},
      {"/abs/-x.pdf", "/abs/-x.pdf"},
      {"a b;$(touch " + marker + ").pdf", "a b;$(touch " + marker + ").pdf"},
  };
  for (const Case& c : cases) {
    Result<PdfSpanExtraction> result = run("  " + (bin() / "my tesseract").string() + " \t", c.pdf_path);
    ASSERT_TRUE(result.ok()) << c.pdf_path << ": " << result.error();
    // Reads back the fourth argument the scripted pdftoppm recorded. Each case overwrites the same
    // record file.
    std::ifstream in(record());
    const std::string passed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(passed, c.passed);
  }
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(TesseractRouteTest, EveryFailureHasItsMessageAndLeavesNothingBehind) {
  // Only the failures to invoke Tesseract end with this advice. Failures of pdftoppm, of the page
  // listing or of one page's recognition do not.
  const std::string hint = ". Install Tesseract OCR locally or specify its path in Desktop settings.";
  struct Case {
    const char* name;
    std::string pdftoppm;  // script body, or empty for no pdftoppm at all
    bool with_tesseract;
    std::vector<std::string> fail_pages;  // images on which tesseract fails
    std::optional<std::string> tesseract_path;
    std::string expected;
  };
  // A pdftoppm body without option checks. It only copies the page images into the work directory,
  // which is enough to reach the tesseract step.
  const std::string copies = "for f in '" + pages().string() + "'/*; do /bin/cp \"$f\" \"${5%/page}/\"; done\n";
  // The messages show pdftoppm's stderr trimmed at both ends. A pdftoppm killed by a signal leaves
  // an empty detail after the colon. A blank configured path falls back to 'tesseract', and a
  // padded one is trimmed to '/opt/none/tesseract'.
  const Case cases[] = {
      {"no pdftoppm", "", true, {}, std::nullopt,
       "Local Tesseract OCR requires 'pdftoppm' (Poppler) in PATH to rasterize PDF pages: No such file or directory"},
      {"pdftoppm fails", "printf '\\n  Syntax Error: Couldn'\\''t read xref table \\n' >&2; exit 1\n", true, {},
       std::nullopt, "pdftoppm failed to rasterize PDF: Syntax Error: Couldn't read xref table"},
      {"pdftoppm killed", "kill -KILL $$\n", true, {}, std::nullopt, "pdftoppm failed to rasterize PDF: "},
      {"pdftoppm writes nothing", "exit 0\n", true, {}, std::nullopt, "pdftoppm produced zero page images for OCR"},
      {"work directory vanishes", "/bin/rmdir \"${5%/page}\"\n", true, {}, std::nullopt,
       "Failed to list rendered OCR pages: No such file or directory"},
      {"no tesseract", copies, false, {}, std::nullopt,
       "Failed to invoke local Tesseract at 'tesseract': No such file or directory" + hint},
      {"blank tesseract path", copies, false, {}, std::string(" \t "),
       "Failed to invoke local Tesseract at 'tesseract': No such file or directory" + hint},
      {"configured tesseract missing", copies, true, {}, std::string("  /opt/none/tesseract "),
       "Failed to invoke local Tesseract at '/opt/none/tesseract': No such file or directory" + hint},
      {"tesseract fails on page 2", copies, true, {"page-2.pgm"}, std::nullopt,
       "Tesseract OCR failed on page 2: Error opening data file eng.traineddata"},
  };
  page_image("page-1.pgm", row("5", "1", "1", "1", "1", "90", "word"));
  page_image("page-2.pgm", row("5", "1", "1", "1", "1", "90", "word"));
  for (const Case& c : cases) {
    // bin is emptied before each case, so a program installed for one case cannot answer in the
    // next. A case with an empty pdftoppm body leaves no program of that name on PATH.
    fs::remove_all(bin());
    fs::create_directories(bin());
    // Clears any .fail file left by an earlier case, so tesseract fails only on the pages this
    // case lists.
    fs::remove(pages() / "page-2.pgm.fail");
    if (!c.pdftoppm.empty()) install("pdftoppm", c.pdftoppm);
    if (c.with_tesseract) install_tesseract();
    for (const std::string& name : c.fail_pages) {
      // tesseract prints this to stderr on that page. The expected message carries it without the
      // leading newline and space or the trailing CR LF, and names page 2.
      page(name + ".fail", "\n Error opening data file eng.traineddata\r\n");
    }
    Result<PdfSpanExtraction> result = run(c.tesseract_path);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
  }
}

// TMPDIR names a regular file, so no work directory can be created under it. The route must stop
// before running pdftoppm, which the missing record file proves.
TEST_F(TesseractRouteTest, WorkDirectoryThatCannotBeCreated) {
  install_pdftoppm();
  const fs::path file = base_->path() / "file";
  std::ofstream(file) << "x";
  ::setenv("TMPDIR", file.c_str(), 1);
  Result<PdfSpanExtraction> result = ocr_pdf_with_tesseract("statement.pdf", std::nullopt);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Failed to create temp OCR directory: Not a directory");
  EXPECT_FALSE(fs::exists(record())) << "pdftoppm ran without a work directory";
}

// TMPDIR points two levels into directories that do not exist yet. fs::is_empty throws for a
// missing path, so it passing shows the route created them and then removed its own work directory
// inside.
TEST_F(TesseractRouteTest, MissingTemporaryDirectoryIsCreated) {
  install_pdftoppm();
  install_tesseract();
  page_image("page-1.pgm", row("5", "1", "1", "1", "1", "90", "word"));
  const fs::path nested = temp() / "a" / "b";
  ::setenv("TMPDIR", nested.c_str(), 1);
  Result<PdfSpanExtraction> result = ocr_pdf_with_tesseract("statement.pdf", std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(fs::is_empty(nested));
}

TEST_F(TesseractRouteTest, AProgramPastItsLimitIsEndedWithEverythingItStarted) {
  const fs::path started = base_->path() / "started";
  // A program that hangs: it starts a child of its own (which inherits its output) and waits for it.
  const std::string hang = "/bin/sleep 60 & echo $! > '" + started.string() + "'; wait\n";
  struct Case {
    const char* name;
    bool pdftoppm_hangs;
    std::string expected;
  };
  // In the render case, tesseract is installed but never reached. In the recognition case,
  // pdftoppm finishes and page 2's recognition hangs.
  const Case cases[] = {
      {"render", true, "pdftoppm did not finish rasterizing the PDF within 300 milliseconds and was stopped"},
      {"recognition", false,
       "Tesseract OCR at 'tesseract' did not finish page 2 within 1 second and was stopped"},
  };
  page_image("page-1.pgm", row("5", "1", "1", "1", "1", "90", "word"));
  page_image("page-2.pgm", row("5", "1", "1", "1", "1", "90", "word"));
  page("page-2.pgm.hang", "");
  for (const Case& c : cases) {
    fs::remove(started);
    if (c.pdftoppm_hangs) {
      install("pdftoppm", hang);
    } else {
      install_pdftoppm();
    }
    // The script hangs only on an image with a .hang file beside it, here page 2, so page 1 is
    // read first and the message names page 2. The trailing newline of hang is cut off so the
    // command fits inside the if … fi line.
    install("tesseract", "if [ -e \"$1.hang\" ]; then " + hang.substr(0, hang.size() - 1) + "; fi\n"
                         "/bin/cat \"$1.tsv\"\n");
    TesseractLimits limits;
    // When pdftoppm hangs, its limit is 300 ms. Otherwise it gets 30 s, far more than copying
    // needs, so only the 1 s page limit can trip.
    limits.render = std::chrono::milliseconds(c.pdftoppm_hangs ? 300 : 30000);
    limits.page = std::chrono::seconds(1);
    const auto began = std::chrono::steady_clock::now();
    const Result<PdfSpanExtraction> result = ocr_pdf_with_tesseract("statement.pdf", std::nullopt, limits);
    // The hanging program's child sleeps for 60 s. Returning within 20 s shows the route waited
    // neither for the program nor for that child.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20)) << c.name;
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
    EXPECT_TRUE(fs::is_empty(temp())) << c.name << ": a work directory was left behind";
    std::ifstream in(started);
    std::string child;
    ASSERT_TRUE(std::getline(in, child)) << c.name << ": the hanging program never started its child";
    // The hanging script recorded its child's process id. That child must end soon after the route
    // returns, so stopping a program must also stop what it started.
    EXPECT_TRUE(testing::process_ends_soon(child)) << c.name << ": the program's own child " << child << " still runs";
  }
}

TEST_F(TesseractRouteTest, TesseractRunsOnOneThreadUnlessTheUserChoseOtherwise) {
  install_pdftoppm();
  const fs::path seen = base_->path() / "seen";
  // The script records both OpenMP variables as it sees them, and an unset variable prints as
  // nothing. So "1|" means OMP_THREAD_LIMIT was 1 and OMP_NUM_THREADS was unset.
  install("tesseract", "printf '%s|%s' \"$OMP_THREAD_LIMIT\" \"$OMP_NUM_THREADS\" > '" + seen.string() + "'\n");
  page_image("page-1.pgm", "");
  struct Case {
    std::optional<std::string> thread_limit;
    std::optional<std::string> thread_count;
    std::string expected;
  };
  // The limit of 1 is added only when neither variable is set. A user's limit of 4 passes through
  // unchanged, and a user's OMP_NUM_THREADS of 3 gets no limit added beside it.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "1|"},
      {"4", std::nullopt, "4|"},
      {std::nullopt, "3", "|3"},
  };
  const auto saved = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto put = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  const std::optional<std::string> saved_limit = saved("OMP_THREAD_LIMIT");
  const std::optional<std::string> saved_count = saved("OMP_NUM_THREADS");
  for (const Case& c : cases) {
    put("OMP_THREAD_LIMIT", c.thread_limit);
    put("OMP_NUM_THREADS", c.thread_count);
    const Result<PdfSpanExtraction> result = run();
    // Restored before the assertions, so a failing ASSERT cannot leave this case's values in the
    // environment of later tests.
    put("OMP_THREAD_LIMIT", saved_limit);
    put("OMP_NUM_THREADS", saved_count);
    ASSERT_TRUE(result.ok()) << result.error();
    std::ifstream in(seen);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, c.expected);
  }
}

TEST_F(TesseractRouteTest, APdfInMemoryIsRenderedFromItsOwnBytes) {
  // pdftoppm stands in by printing the bytes of the file it was given as the one word of the page.
  install("pdftoppm",
          "printf '%s' \"$4\" > '" + record().string() + "'\n"
          "/bin/cp '" + (pages() / "page-1.pgm").string() + "' \"$5-1.pgm\"\n"
          "printf '5\\t1\\t1\\t1\\t1\\t1\\t0\\t0\\t9\\t9\\t90\\t%s\\n' \"$(/bin/cat \"$4\")\" > \"$5-1.pgm.tsv\"\n");
  install_tesseract();
  page_image("page-1.pgm", "");
  // The path names a file that does not exist. pdftoppm can only see these bytes through a file
  // the route writes itself.
  const PdfInMemory pdf{"/inbox/statement.pdf", "bytes-as-read"};
  const Result<PdfSpanExtraction> result = ocr_pdf_with_tesseract(pdf, std::nullopt);
  EXPECT_TRUE(fs::is_empty(temp())) << "a work directory was left behind";
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(texts(*result), std::vector<std::string>{"1:bytes-as-read"});
  std::ifstream in(record());
  const std::string passed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // pdftoppm was given a file in TMPDIR whose name starts with quorvel-ocr-, not the in-memory
  // path. The recognised word "bytes-as-read" shows that file held exactly the given bytes.
  EXPECT_TRUE(passed.starts_with(temp().string() + "/quorvel-ocr-")) << passed;
}

// Pages of the given sizes in points, each with `text` in 200-point Helvetica near its top left when not empty.
std::string pages_of_size(const std::vector<std::pair<int, int>>& sizes, const std::string& text = "") {
  // All pages share one Helvetica font object. Text is placed at x 300 and height − 600 points,
  // for example 6000 − 600 = 5400 on a 6000-point page. With empty text each page still gets an
  // empty content stream.
  testing::PdfFixture pdf;
  const int font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::vector<testing::FixturePage> pages;
  for (const auto& [width, height] : sizes) {
    const int content = pdf.add_stream(
        text.empty() ? "" : "BT /F1 200 Tf 300 " + std::to_string(height - 600) + " Td (" + text + ") Tj ET");
    pages.push_back({"/Contents " + std::to_string(content) + " 0 R",
                     "/MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
                         "] /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>"});
  }
  // The object returned by add_page_tree is passed to bytes as the document's root.
  return pdf.bytes(testing::add_page_tree(pdf, pages));
}

// The real pdftoppm in the private PATH, and a tesseract that records the size of every image it is given.
class BoundedRenderTest : public TesseractRouteTest {
 protected:
  // pdftoppm here is the real program, linked into the private bin. tesseract only records image
  // sizes and prints no words.
  void SetUp() override {
    TesseractRouteTest::SetUp();
    fs::create_symlink("/usr/bin/pdftoppm", bin() / "pdftoppm");
    // The second line of each PGM header, which in pdftoppm's header holds the width and height,
    // is appended to the sizes file, one line per image.
    install("tesseract",
            "/usr/bin/head -n 2 \"$1\" | /usr/bin/tail -n 1 >> '" + sizes().string() + "'\nexit 0\n");
  }
  fs::path sizes() const { return base_->path() / "image-sizes"; }
  // The width and height of each image tesseract was given, from the second line of its PGM header.
  std::vector<PageImageSize> recorded_sizes() const {
    std::vector<PageImageSize> out;
    std::ifstream in(sizes());
    // Reads width and height pairs until extraction fails, so a partial last pair is dropped.
    PageImageSize size;
    while (in >> size.width >> size.height) out.push_back(size);
    return out;
  }
};

TEST_F(BoundedRenderTest, APageTooLargeForItsBoundIsRenderedAtALowerResolution) {
  if (!fs::exists("/usr/bin/pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  const fs::path pdf = testing::write_file(base_->path(), "sizes.pdf", pages_of_size({{612, 792}, {6000, 6000}}));
  TesseractLimits limits;
  // A 6000-point square page at 300 dpi is 25,000 pixels a side, 625 million pixels, so it must be
  // rendered more coarsely. Its 83.3 inches a side allow at most about 37.9 dpi under ten million
  // pixels, and the checks below require landing within 10 percent of the bound.
  limits.max_render_pixels = 10'000'000;  // a Letter page at 300 dpi is 8.4 million pixels
  const Result<PdfSpanExtraction> result = ocr_pdf_with_tesseract(pdf.string(), std::nullopt, limits);
  EXPECT_TRUE(fs::is_empty(temp())) << "a work directory was left behind";
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->page_count, 2u);
  const std::vector<PageImageSize> images = recorded_sizes();
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0], (PageImageSize{2550, 3300}));
  // Multiplied as double, so the pixel count cannot overflow an integer.
  const double pixels = static_cast<double>(images[1].width) * images[1].height;
  EXPECT_LE(pixels, limits.max_render_pixels);
  EXPECT_GT(pixels, 0.9 * limits.max_render_pixels) << "needlessly coarse";
}

TEST_F(BoundedRenderTest, APageRenderedWithoutAnImageIsAnErrorNamingIt) {
  if (!fs::exists("/usr/bin/pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  // At 300 dpi a 14,400-point page is 60,000 pixels a side: pdftoppm cannot allocate it, says so, writes an image
  // of one pixel and still exits with 0.
  const fs::path pdf =
      testing::write_file(base_->path(), "huge.pdf", pages_of_size({{612, 792}, {14400, 14400}}, "Opening Balance"));
  TesseractLimits unbounded;
  // 60,000 squared is 3.6 billion, below 1e12, so the bound does not lower the resolution.
  // pdftoppm's one-pixel image therefore reaches the route.
  unbounded.max_render_pixels = 1e12;
  const Result<PdfSpanExtraction> failed = ocr_pdf_with_tesseract(pdf.string(), std::nullopt, unbounded);
  EXPECT_TRUE(fs::is_empty(temp())) << "a work directory was left behind";
  ASSERT_FALSE(failed.ok());
  EXPECT_TRUE(failed.error().starts_with("pdftoppm produced no image of page 2 for OCR")) << failed.error();

  // Within the bound the same page is rendered and read.
  fs::remove(sizes());
  // sizes() was removed before this so recorded_sizes counts only this run's images. Under
  // 4,000,000 pixels, a 14,400-point page, 200 inches a side, is held to at most 2000 pixels a
  // side, which is 10 dpi.
  TesseractLimits bounded;
  bounded.max_render_pixels = 4'000'000;
  const Result<PdfSpanExtraction> read = ocr_pdf_with_tesseract(pdf.string(), std::nullopt, bounded);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->page_count, 2u);
  EXPECT_EQ(recorded_sizes().size(), 2u);
}

// The PDF has two Letter pages, but the scripted pdftoppm copies only page-1.pgm. The route,
// counting pages from the PDF itself, must report the page that got no image.
TEST_F(TesseractRouteTest, AMeasuredPageWithoutAnImageIsAnErrorNamingIt) {
  install_pdftoppm();  // copies the one image under pages() whatever the PDF holds
  install_tesseract();
  page_image("page-1.pgm", row("5", "1", "1", "1", "1", "90", "word"));
  const fs::path pdf = testing::write_file(base_->path(), "two.pdf", pages_of_size({{612, 792}, {612, 792}}));
  const Result<PdfSpanExtraction> result = run(std::nullopt, pdf.string());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "pdftoppm produced no image of page 2 for OCR");
}

TEST_F(BoundedRenderTest, ALongStatementIsRenderedReadAndRemovedAFewPagesAtATime) {
  if (!fs::exists("/usr/bin/pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  // Each page read gives one word, its image's name; beside it goes how many page images lay in the directory.
  const fs::path counts = base_->path() / "images-present";
  // Before printing its word, the script appends how many .pgm files lie in the image's directory.
  // The counts show how many rendered pages were still unread at each step.
  install("tesseract",
          "/bin/ls \"$(/usr/bin/dirname \"$1\")\" | /bin/grep -c '[.]pgm$' >> '" + counts.string() + "'\n"
          "printf '5\\t1\\t1\\t1\\t1\\t1\\t0\\t0\\t9\\t9\\t90\\t%s\\n' \"$(/usr/bin/basename \"$1\")\"\n");
  constexpr int kPages = 19;
  const fs::path pdf = testing::write_file(base_->path(), "long.pdf",
                                           pages_of_size(std::vector<std::pair<int, int>>(kPages, {612, 792})));
  const Result<PdfSpanExtraction> result = ocr_pdf_with_tesseract(pdf.string(), std::nullopt);
  EXPECT_TRUE(fs::is_empty(temp())) << "a work directory was left behind";
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->page_count, static_cast<uint32_t>(kPages));
  std::vector<std::string> expected;
  for (int n = 1; n <= kPages; ++n) {
    expected.push_back(std::to_string(n) + ":page-" + (n < 10 ? "0" : "") + std::to_string(n) + ".pgm");
  }
  EXPECT_EQ(texts(*result), expected);
  // Runs of eight, eight and three pages, each page removed once read.
  std::ifstream in(counts);
  std::vector<int> present;
  for (int count = 0; in >> count;) present.push_back(count);
  // A run starts with eight images present, and each read removes one, giving 8 down to 1.
  // Nineteen pages make two full runs of eight and a last run of three.
  const std::vector<int> run_of_eight = {8, 7, 6, 5, 4, 3, 2, 1};
  std::vector<int> expected_present = run_of_eight;
  expected_present.insert(expected_present.end(), run_of_eight.begin(), run_of_eight.end());
  expected_present.insert(expected_present.end(), {3, 2, 1});
  EXPECT_EQ(present, expected_present);
}

// An image-only page, made by rasterising a text page and embedding the pixels as the page's only content.
std::string scanned_statement_pdf(const fs::path& scratch) {
  // The text page is rendered by the real pdftoppm at 150 dpi into a single scan.pgm. An empty
  // string signals any failure, which the test asserts against.
  testing::PdfFixture text_pdf;
  const int content = text_pdf.add_stream(
      "BT /F1 28 Tf 72 700 Td (Opening Balance) Tj 0 -60 Td (Deposit 1250.00) Tj ET");
  const int font = text_pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int root = testing::add_page_tree(
      text_pdf, {{"/Contents " + std::to_string(content) + " 0 R",
                  "/MediaBox [0 0 612 792] /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>"}});
  const fs::path text_path = testing::write_file(scratch, "text.pdf", text_pdf.bytes(root));
  Result<process::ProcessOutput> raster = process::run_process(
      "/usr/bin/pdftoppm", {"-gray", "-r", "150", "-singlefile", text_path.string(), (scratch / "scan").string()});
  if (!raster.ok() || !process::succeeded(*raster)) return "";
  std::ifstream in(scratch / "scan.pgm", std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  in >> magic >> width >> height >> maximum;
  // get() drops the one whitespace byte after the maximum value. The pixels then follow as width ×
  // height single bytes, for example 1275 × 1650 for Letter at 150 dpi.
  in.get();
  std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height), '\0');
  in.read(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  // Checked only after the read, so a wrong magic and a short file both return the empty string.
  if (magic != "P5" || !in) return "";

  testing::PdfFixture scan;
  const int image = scan.add_stream(testing::flate_compress(pixels),
                                    "/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                        std::to_string(height) +
                                        " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode");
  // The matrix scales the image's unit square to 612 by 792 points, so the pixels fill the whole
  // page and the page holds no text of its own.
  const int drawing = scan.add_stream("q 612 0 0 792 0 0 cm /Im1 Do Q");
  const int scan_root = testing::add_page_tree(
      scan, {{"/Contents " + std::to_string(drawing) + " 0 R",
              "/MediaBox [0 0 612 792] /Resources << /XObject << /Im1 " + std::to_string(image) + " 0 R >> >>"}});
  return scan.bytes(scan_root);
}

TEST(TesseractRouteRealTest, ReadsWordsOfAScannedPage) {
  if (!fs::exists("/usr/bin/pdftoppm") || !fs::exists("/usr/bin/tesseract")) {
    GTEST_SKIP() << "pdftoppm or tesseract is not installed";
  }
  Result<process::WorkDirectory> scratch = process::create_work_directory(fs::temp_directory_path(), "quorvel-test-");
  ASSERT_TRUE(scratch.ok()) << scratch.error();
  // Built inside the scratch directory, where the intermediate text.pdf and scan.pgm are left
  // beside the final scan.pdf.
  const std::string scan = scanned_statement_pdf(scratch->path());
  ASSERT_FALSE(scan.empty()) << "could not make the scanned page";
  const fs::path path = testing::write_file(scratch->path(), "scan.pdf", scan);
  // Tesseract's worker threads spin for a long time on a busy machine; one thread keeps this test quick there.
  ::setenv("OMP_THREAD_LIMIT", "1", 0);

  Result<PdfSpanExtraction> result = ocr_pdf_with_tesseract(path.string(), std::nullopt);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->page_count, 1u);
  EXPECT_EQ(result->engine, "tesseract_tsv");
  struct Expected {
    std::string text;
    double left;  // points from the left edge
    double top;   // points from the top edge, about one cap height above the baseline
  };
  // Baselines at 700 and 640 points from the bottom; 28-point capitals rise about 20 points; "Deposit " is
  // 102.7 points wide in Helvetica's widths.
  const Expected words[] = {{"Opening", 72, 72}, {"Deposit", 72, 132}, {"1250.00", 175, 132}};
  // Baselines 700 and 640 points from the bottom lie 92 and 152 from the top of the 792-point
  // page. Tops about 20 points higher are 72 and 132. "1250.00" starts at 72 + 102.7 ≈ 175.
  for (const Expected& word : words) {
    const PageSpan* found = nullptr;
    for (const PageSpan& s : result->spans) {
      // When a text occurs more than once, the last match is kept. The checks allow 6 points of
      // drift and heights between 12 and 30 around the 28-point text.
      if (s.text == word.text) found = &s;
    }
    ASSERT_NE(found, nullptr) << word.text << " not recognised";
    EXPECT_NEAR(found->x, word.left, 6) << word.text;
    EXPECT_NEAR(found->y, word.top, 6) << word.text;
    EXPECT_GT(found->height, 12) << word.text;
    EXPECT_LT(found->height, 30) << word.text;
  }
}

}  // namespace
}  // namespace quorvel::pdf_ocr
