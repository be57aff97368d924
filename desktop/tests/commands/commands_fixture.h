// Test helpers for the command table: stand-in span routes that log their calls, recorded dialogs, answers.
#pragma once

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "commands/command_table.h"
#include "routes/pdf_ocr.h"
#include "pipeline/engine.h"
#include "statement/types_json.h"
#include "support/json.h"
#include "watch_fixture.h"

namespace quorvel::commands {

// Google Test calls PrintTo to show an Answer in failure messages; kKinds is indexed by the
// integer value of answer.kind, so its three names must stay in the same order as Answer::Kind.
inline void PrintTo(const Answer& answer, std::ostream* out) {
  static const char* const kKinds[] = {"not handled", "success", "error"};
  *out << kKinds[static_cast<int>(answer.kind)] << " " << answer.text;
}

namespace commands_test {

// ok and error build the expected Answer for a comparison; kNotHandled is a default-constructed
// Answer, for commands the table should not claim.
inline Answer ok(std::string json_text) { return Answer{Answer::Kind::success, std::move(json_text)}; }
inline Answer error(std::string message) { return Answer{Answer::Kind::error, std::move(message)}; }
inline const Answer kNotHandled{};

// Wraps text as a JSON string literal through json::append_quoted, so paths and statements can be
// spliced into command arguments as they stand.
inline std::string quoted(const std::string& text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

// A parse answer with its duration taken out, which differs from run to run.
inline std::string without_duration(std::string answer) {
  // Replaces only the digits after the last "durationMs": key, and only when they end the object:
  // {"a":1,"durationMs":37} becomes {"a":1,"durationMs":_}. Without digits, or with anything other
  // than "}" after them, the answer is returned unchanged.
  const std::string key = "\"durationMs\":";
  const size_t at = answer.rfind(key);
  if (at == std::string::npos) return answer;
  const size_t digits = at + key.size();
  const size_t end = answer.find_first_not_of("0123456789", digits);
  if (end == digits || end == std::string::npos || answer.substr(end, 1) != "}") return answer;
  return answer.replace(digits, end - digits, "_");
}

// The chase sample's statement as the page would send it back.
inline const std::string& chase_statement_json() {
  // The lambda runs once per process and the result is kept, so the real extraction of the sample
  // is paid for once. A failed extraction is reported against whichever test first asks for the
  // statement.
  static const std::string statement = [] {
    const Result<pdf_ocr::PdfSpanExtraction> spans =
        pdf_ocr::extract_spans_auto(watch_test::sample_pdf("chase-business-3p.pdf").string(), false, std::nullopt);
    EXPECT_TRUE(spans.ok()) << spans.error();
    return types_json::statement_result_json(engine::parse_statement_native(spans->spans, "chase-business-3p.pdf"));
  }();
  return statement;
}

// What the stand-in producers did: one line per call, and the bytes each recognition found at its path.
struct RouteLog {
  std::vector<std::string> calls;
  std::vector<std::string> recognised_bytes;
  bool recogniser_fails = false;
};
inline RouteLog route_log;

inline constexpr const char* kRecognisedAnswer =
    R"({"spans":[{"page":1,"x":72.25,"y":84.5,"width":40.1,"height":11,"text":"Deposit"}],"pageCount":1,"engine":"tesseract_api"})";
// The same span as kRecognisedAnswer, with the height written as 11.0 and with usedOcr and
// vectorSpanCount added.
inline constexpr const char* kRecognisedExtraction =
    R"({"spans":[{"page":1,"x":72.25,"y":84.5,"width":40.1,"height":11.0,"text":"Deposit"}],"pageCount":1,"engine":"tesseract_api","usedOcr":true,"vectorSpanCount":0})";
inline constexpr const char* kNoTesseract =
    "Local Tesseract OCR requires 'pdftoppm' (Poppler) in PATH to rasterize PDF pages: No such file or directory";

inline char* copy_out(const std::string& text) {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The text layer of any existing file: two spans; a missing file fails as the real reader does.
inline Result<pdf_ocr::PdfSpanExtraction> stand_in_content_stream(const std::string& path) {
  route_log.calls.push_back("content stream " + path);
  if (!std::filesystem::exists(path)) {
    return make_error("Failed to load PDF '" + path + "': No such file or directory");
  }
  pdf_ocr::PdfSpanExtraction extraction;
  extraction.spans = {types::PageSpan{1, 72.5, 100.25, 30, 9, "Deposit"},
                      types::PageSpan{1, 400, 100.25, 40, 9, "1,234.56"}};
  extraction.page_count = 1;
  extraction.engine = "pdf_vector";
  extraction.vector_span_count = 2;
  return extraction;
}
// Any existing path gives an empty span list from the engine poppler_text; a missing one gives a
// JSON error member rather than a failed Result.
inline char* stand_in_service(const char* path) {
  route_log.calls.push_back("pdf service");
  if (!std::filesystem::exists(path)) return copy_out(R"({"error":"Failed to open the PDF"})");
  return copy_out(R"({"spans":[],"pageCount":1,"engine":"poppler_text"})");
}
// The file is read at call time, so a test can see the exact bytes that were handed to recognition
// even after the file has been removed.
inline char* stand_in_recogniser(const char* path) {
  route_log.calls.push_back(std::string("recogniser ") + path);
  route_log.recognised_bytes.push_back(watch_test::read_bytes(path));
  if (route_log.recogniser_fails) return copy_out(R"({"error":"Text recognition failed on page 1"})");
  return copy_out(kRecognisedAnswer);
}
inline void stand_in_release(char* text) { std::free(text); }
// Every call is logged and then fails with kNoTesseract, whatever the path or the second argument.
inline Result<pdf_ocr::PdfSpanExtraction> stand_in_tesseract(const std::string& path,
                                                             const std::optional<std::string>&) {
  route_log.calls.push_back("tesseract " + path);
  return make_error(kNoTesseract);
}
inline const pdf_ocr::SpanRoutes kStandInRoutes{stand_in_content_stream, stand_in_service, stand_in_recogniser,
                                                stand_in_release, stand_in_tesseract};

inline constexpr uint64_t kClockNanoseconds = 1700000000123456789;
// A constant clock, so anything the services timestamp is the same on every run.
inline uint64_t fixed_clock() { return kClockNanoseconds; }

// A table over stand-in routes (or the real ones), with dialogs answered from a list and recorded.
class CommandTableTest : public ::testing::Test {
 protected:
  // services_ takes references to manager_ and a lambda over dialogs_ and dialog_answers_; all
  // three are declared before services_, so they are built before it. Subclasses may pass other
  // routes, such as the real ones.
  explicit CommandTableTest(const pdf_ocr::SpanRoutes& routes = kStandInRoutes) : services_{manager_, record_dialog(), routes, fixed_clock} {
    route_log = RouteLog{};
  }

  // call sends args as a JSON payload; call_raw sends the bytes untouched as a raw-bytes payload.
  Answer call(std::string_view name, std::string_view args = "{}") {
    return dispatch(services_, name, Payload{Payload::Kind::json, args});
  }
  Answer call_raw(std::string_view name, std::string_view bytes) {
    return dispatch(services_, name, Payload{Payload::Kind::raw_bytes, bytes});
  }

  watch_folder::WatchFolderManager manager_;
  std::vector<DialogRequest> dialogs_;
  std::deque<std::optional<std::string>> dialog_answers_;
  Services services_;

 private:
  // Each request is recorded, then answered with the next queued answer; once the queue is empty,
  // every further dialog gets an empty optional.
  DialogService record_dialog() {
    return [this](const DialogRequest& request) {
      dialogs_.push_back(request);
      if (dialog_answers_.empty()) return std::optional<std::string>();
      std::optional<std::string> answer = std::move(dialog_answers_.front());
      dialog_answers_.pop_front();
      return answer;
    };
  }
};

// Sets an environment variable for one scope, putting back what was there.
class ScopedEnvironment {
 public:
  // A previous value is kept only if the variable was set, so the destructor can tell whether to
  // restore it or unset it.
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // Copying is deleted so that only one object restores the variable.
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  // Only the pointer is kept, so the name passed in must outlive this object.
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace commands_test
}  // namespace quorvel::commands
