// Test builds only (QUORVEL_TEST_HOOKS): lets the window suite drive the real program's page from outside.
// A release build compiles none of this.
#pragma once

#include <webkit2/webkit2.h>

namespace quorvel::shell::testing {

// The environment variable that names the script file.
inline constexpr const char* kPageScriptVariable = "QUORVEL_TEST_PAGE_SCRIPT";

// When QUORVEL_TEST_PAGE_SCRIPT names a file, runs its text once per process, as the body of an async function in
// the page, after the page first finished loading. Standard error then gets one line: "page script: " and the
// function's result as JSON text, or "page script failed: " and the reason.
void run_page_script_once(WebKitWebView* view);

}  // namespace quorvel::shell::testing
