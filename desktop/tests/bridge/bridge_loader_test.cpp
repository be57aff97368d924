// The Poppler/Tesseract module: found, opened only when a statement needs it, and failing as an error.
#include "bridge/client/bridge_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/client/bridge_client.h"
#include "bridge_fixture.h"
#include "routes/pdf_ocr.h"
#include "support/process.h"

namespace quorvel::bridge_loader {
namespace {

// Sample statements live in the source tree, found through the build's QUORVEL_SOURCE_DIR; the
// trailing slash lets a file name be appended directly.
const std::string kSamples = std::string(QUORVEL_SOURCE_DIR) + "/apps/web/public/samples/";
// Held as a std::string so it can be joined with + and checked with starts_with in the tests
// below.
const std::string kLoadFailureText(kLoadFailure);

// Reads this process's memory map and looks for the module's file name after a slash, which tells
// whether the dynamic loader has mapped the module into the process yet.
bool module_is_mapped() {
  std::ifstream maps("/proc/self/maps");
  std::ostringstream text;
  text << maps.rdbuf();
  return text.str().find("/" + std::string(kModuleFileName)) != std::string::npos;
}

using BridgeLoaderTest = testing::TempDirectoryTest;

// Each case must fail with an error that starts with the loader's prefix and contains part of the
// dynamic loader's reason; for the file that is not ELF, the part checked is its own path, which
// the message names.
TEST_F(BridgeLoaderTest, WhatCannotBeLoadedIsAnErrorNamingWhy) {
  // Written under the module's own file name, so only its contents differ from a real module.
  const std::string not_elf = write("libquorvel_bridge.so", "not a shared object\n");
  struct Case {
    const char* name;
    std::string path;
    std::string reason;  // a part of the dynamic loader's message
  };
  const std::vector<Case> cases = {
      {"no file", (directory_ / "missing" / "libquorvel_bridge.so").string(), "No such file or directory"},
      {"not a shared object", not_elf, not_elf},
      {"a library without the bridge's functions", QUORVEL_FOREIGN_LIBRARY, "qv_linux_"},
  };
  for (const Case& test : cases) {
    const Result<BridgeFunctions> bridge = load_bridge(test.path);
    ASSERT_FALSE(bridge.ok()) << test.name;
    EXPECT_TRUE(bridge.error().starts_with(kLoadFailureText)) << test.name << ": " << bridge.error();
    EXPECT_NE(bridge.error().find(test.reason), std::string::npos) << test.name << ": " << bridge.error();
  }
}

// Loads the module the build produced and calls it through the pointers it returned: a missing PDF
// must come back as Poppler's open error, and a sample with a text layer as Poppler text spans.
TEST(BridgeLoader, TheBuiltModuleAnswersThroughItsFunctions) {
  const Result<BridgeFunctions> bridge = load_bridge(QUORVEL_BRIDGE_MODULE);
  ASSERT_TRUE(bridge.ok()) << bridge.error();
  const Result<pdf_ocr::PdfSpanExtraction> missing =
      pdf_ocr::call_bridge(bridge->extract_text, bridge->release, "/nonexistent/statement.pdf", false);
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().starts_with("Poppler failed to open PDF at /nonexistent/statement.pdf: "))
      << missing.error();
  const Result<pdf_ocr::PdfSpanExtraction> mercury = pdf_ocr::call_bridge(
      bridge->extract_text, bridge->release, kSamples + "mercury-startup-checking.pdf", false);
  ASSERT_TRUE(mercury.ok()) << mercury.error();
  EXPECT_EQ(mercury->engine, "poppler_text");
  EXPECT_FALSE(mercury->spans.empty());
}

// Candidates are tried in order: a path with no file passes on to the next, a file that exists but
// fails to load ends the search with its own error, and when no path holds a file the error lists
// every path tried.
TEST_F(BridgeLoaderTest, TheFirstPlaceThatHoldsAModuleDecides) {
  const std::string missing = (directory_ / "missing" / "libquorvel_bridge.so").string();
  const std::string broken = write("libquorvel_bridge.so", "not a shared object\n");
  const std::string built = QUORVEL_BRIDGE_MODULE;

  const Result<BridgeFunctions> found = load_first_bridge({missing, built});
  EXPECT_TRUE(found.ok()) << found.error();

  // A broken module is reported, not passed over for another build's.
  const Result<BridgeFunctions> broken_first = load_first_bridge({broken, built});
  ASSERT_FALSE(broken_first.ok());
  EXPECT_NE(broken_first.error().find(broken), std::string::npos) << broken_first.error();

  // Example: paths A and A.old, both absent, give the prefix, then "no libquorvel_bridge.so at A,
  // A.old", joined by a comma and a space.
  const Result<BridgeFunctions> nowhere = load_first_bridge({missing, missing + ".old"});
  ASSERT_FALSE(nowhere.ok());
  EXPECT_EQ(nowhere.error(), kLoadFailureText + "no libquorvel_bridge.so at " + missing + ", " + missing + ".old");
}

// The first candidate is the module's file name in the running executable's directory, and the
// last is the path the build put it at.
TEST(BridgeLoader, LooksBesideTheProgramThenWhereTheBuildPutIt) {
  const std::vector<std::string> candidates = module_candidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_EQ(candidates.back(), QUORVEL_BRIDGE_MODULE);
  // readlink writes no terminating NUL and returns the byte count, so the buffer is cut to that
  // length afterwards.
  std::string program(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
  ASSERT_GT(length, 0);
  program.resize(static_cast<size_t>(length));
  EXPECT_EQ(candidates.front(),
            (std::filesystem::path(program).parent_path() / std::string(kModuleFileName)).string());
}

// A bridge that could not be loaded, as the default routes would hold it.
const Result<BridgeFunctions>& unloadable() {
  // A function-local static: the load is tried once, on first use, and the three wrappers below
  // share the same failed Result.
  static const Result<BridgeFunctions> bridge = load_bridge("/nonexistent/libquorvel_bridge.so");
  return bridge;
}
// These wrappers have the shape of a pdf_ocr::BridgeFunction, so they can stand in for the real
// routes; the test below expects each answer to carry the load error.
char* unloadable_service(const char* pdf_path) {
  return call_or_explain(unloadable(), &BridgeFunctions::extract_text, pdf_path);
}
char* unloadable_recogniser(const char* pdf_path) {
  return call_or_explain(unloadable(), &BridgeFunctions::recognise, pdf_path);
}
// Release goes through the same unloadable bridge, so the routes pair it with the wrappers above.
void unloadable_release(char* text) { release_answer(unloadable(), text); }

// Both the text route and the recognition route must fail with exactly the loader's message: the
// prefix followed by the dynamic loader's own text.
TEST(BridgeLoader, ARouteWithoutItsModuleFailsWithTheLoadersReason) {
  ASSERT_FALSE(unloadable().ok());
  const std::string expected =
      kLoadFailureText + "/nonexistent/libquorvel_bridge.so: cannot open shared object file: No such file or directory";
  // The flag pairs each function with whether it is the recognition route, as call_bridge takes
  // it.
  for (const auto& [function, used_ocr] :
       std::vector<std::pair<pdf_ocr::BridgeFunction, bool>>{{unloadable_service, false},
                                                              {unloadable_recogniser, true}}) {
    const Result<pdf_ocr::PdfSpanExtraction> result =
        pdf_ocr::call_bridge(function, unloadable_release, kSamples + "scanned-chase-image.pdf", used_ocr);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), expected);
  }

  // Without the service, a garbled text layer is still read by the content-stream reader alone.
  pdf_ocr::SpanRoutes routes = pdf_ocr::default_span_routes();
  // Only the text service and its release are replaced; every other route stays as
  // default_span_routes gives it.
  routes.text_service = unloadable_service;
  routes.release = unloadable_release;
  const Result<pdf_ocr::PdfSpanExtraction> mercury =
      pdf_ocr::extract_vector_pdf_spans(kSamples + "mercury-startup-checking.pdf", routes);
  ASSERT_TRUE(mercury.ok()) << mercury.error();
  EXPECT_EQ(mercury->engine, "pdf_vector");
}

// Folds an extraction into one word for the report: the engine name, the engine with " without
// text" when no spans came back, or "error " with the message.
std::string engine_of(const std::string& path) {
  const Result<pdf_ocr::PdfSpanExtraction> read = pdf_ocr::extract_spans_auto(path, false, std::nullopt);
  if (!read) return "error " + read.error();
  return read->spans.empty() ? read->engine + " without text" : read->engine;
}

// Runs in a fresh process (see below) and says on standard error what each statement was read by and whether
// the module was open by then.
[[noreturn]] void read_samples_and_report() {
  // "open at start;" appears only if the module was already mapped before any read; the expected
  // text in the death test below has no such part.
  std::string report = module_is_mapped() ? "open at start;" : "";
  report += " text layer: " + engine_of(kSamples + "chase-business-3p.pdf");
  // After the text-layer sample is read by the content-stream reader, the module must still be
  // unmapped.
  report += module_is_mapped() ? ", module open;" : ", module not open;";
  // Content the content-stream reader cannot split (an integer past 64 bits) is left to Poppler.
  const std::string poppler_only =
      (std::filesystem::temp_directory_path() / ("quorvel-poppler-only-" + std::to_string(::getpid()) + ".pdf"))
          .string();
  // The temporary stream is flushed and closed at the end of this statement, before engine_of
  // reads the file.
  std::ofstream(poppler_only, std::ios::binary) << testing::helvetica_pages(
      {"BT /F1 16 Tf 72 700 Td (Deposit) Tj 99999999999999999999999 0 Td (x) Tj ET"});
  report += " Poppler only: " + engine_of(poppler_only);
  std::filesystem::remove(poppler_only);
  report += module_is_mapped() ? ", module open;" : ", module not open;";
  report += " scanned: " + engine_of(kSamples + "scanned-chase-image.pdf") + ";";
  // The death test matches standard error against its expected text, so the whole report goes out
  // as one line and is flushed before exiting.
  std::fprintf(stderr, "%s\n", report.c_str());
  std::fflush(stderr);
  // _Exit ends the child at once with code 0, without running destructors or atexit handlers.
  std::_Exit(0);
}

// Both threads ask for the module first and at once; each must get the module's own answer.
[[noreturn]] void load_on_two_threads_and_report() {
  // Only the error up to its first colon is kept, so the two threads' reports compare equal
  // without the rest of the message.
  const auto ask = [] {
    const Result<pdf_ocr::PdfSpanExtraction> answer =
        pdf_ocr::call_bridge(extract_pdf_text_spans_json, free_json, "/nonexistent/statement.pdf", false);
    return answer ? std::string("a success") : answer.error().substr(0, answer.error().find(':'));
  };
  std::string other_thread;
  // other_thread is written by the second thread and read only after join.
  std::thread second([&other_thread, &ask] { other_thread = ask(); });
  const std::string this_thread = ask();
  second.join();
  std::fprintf(stderr, "%s; %s\n", this_thread.c_str(), other_thread.c_str());
  std::fflush(stderr);
  std::_Exit(0);
}

TEST(BridgeModule, OnlyTheStatementsThatNeedItOpenIt) {
  // "threadsafe" death tests start the test program afresh, so nothing earlier in this process has opened it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(read_samples_and_report(), ::testing::ExitedWithCode(0),
              " text layer: pdf_vector, module not open; "
              "Poppler only: poppler_text, module open; "
              "scanned: tesseract_api;");
  EXPECT_EXIT(load_on_two_threads_and_report(), ::testing::ExitedWithCode(0),
              "Poppler failed to open PDF at /nonexistent/statement.pdf; "
              "Poppler failed to open PDF at /nonexistent/statement.pdf");
}

// readelf -d lists the dynamic section, whose NEEDED lines name the libraries a file links
// directly; the program must name none of the three, and the module at least one.
TEST(BridgeModule, TheProgramDoesNotLinkPopplerOrTesseract) {
  struct Case {
    const char* file;
    bool links_them;
  };
  const std::vector<Case> cases = {{QUORVEL_BINARY, false}, {QUORVEL_BRIDGE_MODULE, true}};
  for (const Case& test : cases) {
    const Result<process::ProcessOutput> dynamic = process::run_process("readelf", {"-d", test.file});
    ASSERT_TRUE(dynamic.ok()) << dynamic.error();
    ASSERT_TRUE(process::succeeded(*dynamic)) << dynamic->stderr_bytes;
    std::vector<std::string> found;
    std::istringstream lines(dynamic->stdout_bytes);
    for (std::string line; std::getline(lines, line);) {
      // Only NEEDED lines count, and a line that names several libraries adds each of them.
      if (line.find("(NEEDED)") == std::string::npos) continue;
      for (const char* library : {"libpoppler", "libtesseract", "liblept"}) {
        if (line.find(library) != std::string::npos) found.push_back(library);
      }
    }
    EXPECT_EQ(!found.empty(), test.links_them) << test.file << "\n" << dynamic->stdout_bytes;
  }
}

}  // namespace
}  // namespace quorvel::bridge_loader
