// The test builds' page script: read from the file the suite names, run once, its outcome on standard error.
#include "shell/testing/page_script.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvel::shell::testing {
namespace {

// Flushed at once, so that the suite reading standard error sees each line even if the process
// ends soon after.
void report(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

// Completion of the async call started below; a null value means the call failed, and the error
// may itself be null.
void finished(GObject* source, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    report(std::string("page script failed: ") + (error ? error->message : "no reason given"));
    if (error) g_error_free(error);
    return;
  }
  // A function that returns nothing gives undefined, which is reported as "null".
  gchar* text = jsc_value_is_undefined(value) ? g_strdup("null") : jsc_value_to_json(value, 0);
  report(std::string("page script: ") + (text ? text : "null"));
  g_free(text);
  g_object_unref(value);
}

}  // namespace

void run_page_script_once(WebKitWebView* view) {
  // Set before the file is read, so a file that cannot be read is not tried again on a later load.
  static bool ran = false;
  const char* path = std::getenv(kPageScriptVariable);
  if (ran || !path || !*path) return;
  ran = true;
  gchar* body = nullptr;
  GError* error = nullptr;
  if (!g_file_get_contents(path, &body, nullptr, &error)) {
    report(std::string("page script failed: ") + error->message);
    g_error_free(error);
    return;
  }
  // The length -1 means the body runs to its terminating NUL.
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, finished,
                                                 nullptr);
  g_free(body);
}

}  // namespace quorvel::shell::testing
