// The window under a real X server (Xvfb): the page served and fetched, the bridge, the content security policy,
// the navigation lockdown, the file dialogs with the call queue, downloads, a crashed page process, and the real
// program's window as the X server sees it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string_view>
#include <thread>

#include "app/command_handler.h"
#include "shell/gtk_window.h"
#include "shell/host/bridge_protocol.h"
#include "shell/host/module_shell.h"
#include "shell/host/page_files.h"
#include "support/json.h"
#include "support/process.h"
#include "support/sha256.h"

// Last: Xlib defines macros (Status, None, True) that would clash with the names above.
#include <X11/Xlib.h>

extern char** environ;

namespace quorvel::shell {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kScratch = fs::temp_directory_path() / ("quorvel-window-test-" + std::to_string(::getpid()));

void write_file(const fs::path& path, std::string_view bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::string read_file(const fs::path& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
    std::fclose(file);
  }
  return bytes;
}

// Runs the event loop until `done` holds or the time is up; true when it held.
// How long any wait of the suite holds out: minutes, so a machine busy with other builds is slow, never wrong.
constexpr std::chrono::minutes kPatience{15};

// Runs the window's events until `done` holds; one that gives up says on standard error what it waited for.
bool spin_until(std::string_view what, const std::function<bool()>& done,
                std::chrono::milliseconds limit = kPatience) {
  const auto end = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > end) {
      std::cerr << "gave up after " << std::chrono::duration_cast<std::chrono::seconds>(limit).count()
                << " s waiting for " << what << "\n";
      return false;
    }
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void spin_for(std::chrono::milliseconds time) {
  const auto end = Clock::now() + time;
  while (Clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A loopback TCP server that only counts the connections that reach it.
class LoopbackServer {
 public:
  LoopbackServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd_, 64);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackServer() { ::close(fd_); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() {
    for (;;) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return accepted_;
      ::close(client);
      ++accepted_;
    }
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int accepted_ = 0;
};

// The one window of this process, built once with the program's page and the window's command handler.
struct TestWindow {
  GtkWindowModule module;
  std::shared_ptr<watch_folder::WatchFolderManager> watch = std::make_shared<watch_folder::WatchFolderManager>();
  std::unique_ptr<PageHost> host;
  std::string token = new_bridge_token();
  std::optional<std::string> build_error;
  std::vector<std::string> calls;  // names of the commands run, in order
  CommandCall last_call;            // the last call's arguments as the handler saw them
  std::string last_payload;
  std::string last_answer;  // the last call's answer (JSON text or error text)
  // The last answer of each command by name: the page's status polls may come between a call and the look at it.
  std::map<std::string, std::string> last_answer_of;
};
TestWindow* the_window = nullptr;

// The window's own handler (the command table), with each call noted.
CommandHandler test_handler(TestWindow& window) {
  CommandHandler table = window_app::make_command_handler({window.watch, window.module.dialogs()});
  return [&window, table](const CommandCall& call) {
    window.calls.emplace_back(call.name);
    window.last_payload = std::string(call.payload);
    window.last_call = call;
    CommandAnswer answer = table(call);
    window.last_answer = answer.text;
    window.last_answer_of[std::string(call.name)] = answer.text;
    return answer;
  };
}

std::string tool_output(const std::string& program, const std::vector<std::string>& arguments) {
  const Result<process::ProcessOutput> run = process::run_process(program, arguments);
  return run ? run->stdout_bytes : std::string();
}

WebKitWebView* view();
std::string run_js(const std::string& code);
bool wait_for_page();

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (the_window) return;
    the_window = new TestWindow;
    TestWindow& window = *the_window;
    const Result<ApplicationContext> context = make_application_context(program_page(), program_icon_rgba());
    ASSERT_TRUE(context) << context.error();
    window.host = std::make_unique<PageHost>(program_page(), window.token, test_handler(window));
    window.build_error = window.module.build(window_settings(*context, window.token), *window.host);
    ASSERT_FALSE(window.build_error) << *window.build_error;
    window.module.show();
    ASSERT_TRUE(wait_for_page());
  }
};

WebKitWebView* view() { return the_window->module.web_view(); }

bool wait_for_page() {
  return spin_until(
      "the page to finish loading", [] { return !webkit_web_view_is_loading(view()) && run_js("return document.readyState") == "\"complete\""; });
}

// Runs `code` as the body of an async function in the page and gives its result as JSON text, or "ERROR: ...".
std::string run_js(const std::string& code) {
  struct Outcome {
    bool done = false;
    std::string text;
  };
  auto outcome = std::make_shared<Outcome>();
  const std::string body = "return JSON.stringify(await (async () => {\n" + code + "\n})());";
  webkit_web_view_call_async_javascript_function(
      view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Outcome>> holder(static_cast<std::shared_ptr<Outcome>*>(data));
        Outcome& out = **holder;
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) {
          if (jsc_value_is_string(value)) {
            gchar* text = jsc_value_to_string(value);
            out.text = text;
            g_free(text);
          } else {
            out.text = "undefined";
          }
          g_object_unref(value);
        } else {
          out.text = std::string("ERROR: ") + (error ? error->message : "?");
          if (error) g_error_free(error);
        }
        out.done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  if (!spin_until("a page script's answer", [&] { return outcome->done; })) return "TIMEOUT";
  return outcome->text;
}

void snapshot(const std::string& name) {
  // Two frames and a moment, so that what was just laid out is painted.
  run_js("await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));");
  spin_for(std::chrono::milliseconds(200));
  struct Outcome {
    bool done = false;
  };
  auto outcome = std::make_shared<Outcome>();
  fs::create_directories(QUORVEL_SCREENSHOT_DIR);
  struct Request {
    std::shared_ptr<Outcome> outcome;
    std::string path;
  };
  webkit_web_view_get_snapshot(
      view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (surface) {
          cairo_surface_write_to_png(surface, request->path.c_str());
          cairo_surface_destroy(surface);
        }
        request->outcome->done = true;
      },
      new Request{outcome, std::string(QUORVEL_SCREENSHOT_DIR) + "/" + name + ".png"});
  EXPECT_TRUE(spin_until("the web view's snapshot " + name, [&] { return outcome->done; }));
}

// The whole screen, dialogs included.
void screen_shot(const std::string& name) {
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
  if (!shot) return;
  fs::create_directories(QUORVEL_SCREENSHOT_DIR);
  gdk_pixbuf_save(shot, (std::string(QUORVEL_SCREENSHOT_DIR) + "/" + name + ".png").c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
}

int visible_toplevels() {
  int count = 0;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL) {
      ++count;
    }
  }
  g_list_free(toplevels);
  return count;
}

// The review page's cases need the page built into the program; the test command builds it first and asks
// for them to fail, not skip, when the program carries the stand-in instead.
#define REQUIRE_PAGE_BUILT_IN()                                                                        \
  if (find_page_file(program_page(), "/standin.js")) {                                                 \
    if (std::getenv("QUORVEL_REQUIRE_BUILT_PAGE")) FAIL() << "the program carries the stand-in page";  \
    GTEST_SKIP() << "the review page is not built in";                                                 \
  }
#define REQUIRE_BUILT_PAGE()                                                                           \
  REQUIRE_PAGE_BUILT_IN()                                                                              \
  ASSERT_TRUE(page_holds("document.querySelector('.desktop-tools') && "                                \
                         "document.querySelector('.engine-status[data-engine-ready=\"true\"]')"))

std::string json_string(std::string_view text) {
  std::string out;
  json::append_quoted(out, text);
  return out;
}

// Runs the page until the expression holds.
bool page_holds(const std::string& expression, std::chrono::milliseconds limit = kPatience) {
  return spin_until("the page to hold: " + expression, [&] { return run_js("return Boolean(" + expression + ");") == "true"; }, limit);
}

std::string page_text() { return run_js("return document.body.innerText.slice(0, 3000);"); }

// Clicks the page's button whose text contains `label`; false when there is none.
bool click_button(const std::string& label) {
  return run_js("const b = [...document.querySelectorAll('button')].find((b) => b.innerText.includes(" +
                json_string(label) + ")); if (!b) return false; b.click(); return true;") == "true";
}

TEST_F(WindowTest, ShowsTheStandInPageWithRuntimeInfoFromTheBridge) {
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "quorvel://app/index.html");
  EXPECT_STREQ(gtk_window_get_title(the_window->module.window()),
               "Quorvel \xE2\x80\x94 100% Offline Bank Statement Workbench");
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view())));
  if (find_page_file(program_page(), "/standin.js")) {
    // The stand-in asks for the runtime information as soon as it starts.
    ASSERT_TRUE(spin_until("the stand-in page to show the runtime information", [] {
      return run_js("return document.getElementById('runtime').textContent").find("linux") != std::string::npos;
    }));
    EXPECT_EQ(run_js("return document.title"), "\"Quorvel Workbench\"");
    EXPECT_EQ(run_js("return document.querySelectorAll('#samples li').length"), "8");
    ASSERT_TRUE(spin_until("the stand-in page to list each sample's size", [] {
      return run_js(
                 "return [...document.querySelectorAll('#samples li')].every((li) => li.textContent.includes("
                 "'bytes'))") == "true";
    }));
  }
  snapshot("window-page");
  screen_shot("window-screen");
}

// With the review page built in: a sample statement opens in desktop mode, parsed by the program through the
// bridge, and reconciles.
TEST_F(WindowTest, BuiltPageOpensASampleThroughTheCommandTable) {
  REQUIRE_BUILT_PAGE();
  ASSERT_TRUE(spin_until("the page in desktop mode with the Chase sample enabled", [] {
    return run_js("return document.body.innerText.includes('Desktop App') && "
                  "[...document.querySelectorAll('button')].some((b) => b.innerText.includes('Chase Business "
                  "Checking') && !b.disabled);") == "true";
  }));
  const size_t before = the_window->calls.size();
  run_js("[...document.querySelectorAll('button')].find((b) => b.innerText.includes('Chase Business Checking'))"
         ".click(); return 1;");
  ASSERT_TRUE(spin_until("the statement view (Close Statement)", [] {
    return run_js("return document.body.innerText.includes('Close Statement');") == "true";
  })) << run_js("return document.body.innerText.slice(0, 2000);");
  const std::vector<std::string> ran(the_window->calls.begin() + static_cast<long>(before), the_window->calls.end());
  EXPECT_NE(std::find(ran.begin(), ran.end(), "native_parse_and_reconcile"), ran.end());
  EXPECT_EQ(run_js("const text = document.body.innerText;"
                   "return [/reconciled \u00b7 \\$0\\.00/i.test(text), text.includes('44 transactions')];"),
            "[true,true]");
  snapshot("window-statement");
  run_js("[...document.querySelectorAll('button')].find((b) => b.innerText.includes('Close Statement')).click();"
         "return 1;");
  ASSERT_TRUE(spin_until("the statement view to close", [] {
    return run_js("return document.body.innerText.includes('Close Statement');") == "false";
  }));
}

TEST_F(WindowTest, EveryStoredFileFetchedByThePageMatchesItsSource) {
  for (const EmbeddedFile& file : program_page().files) {
    SCOPED_TRACE(file.path);
    const std::string got = run_js(
        "const r = await fetch('" + std::string(file.path) +
        "');"
        "const bytes = await r.arrayBuffer();"
        "const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));"
        "return [r.status, r.headers.get('content-type'), r.headers.get('content-security-policy'), bytes.byteLength,"
        "        [...digest].map((b) => b.toString(16).padStart(2, '0')).join('')];");
    json::Writer expected;
    expected.begin_array();
    expected.integer(200);
    expected.string(file.content_type);
    expected.string(program_page().content_security_policy);
    expected.unsigned_integer(file.size);
    expected.string(sha256::to_hex(file.sha256.data(), file.sha256.size()));
    expected.end_array();
    EXPECT_EQ(got, expected.text());
  }
  EXPECT_EQ(run_js("const r = await fetch('/index.html?x=1'); const a = await r.text();"
                   "const b = await (await fetch('/index.html')).text(); return [r.status, a === b, a.length > 0];"),
            "[200,true,true]");
  EXPECT_EQ(run_js("const r = await fetch('/nope'); return [r.status, await r.text()];"), "[404,\"Not found\"]");
}

TEST_F(WindowTest, BridgeAnswersDecodedValuesAndRejectsWithPlainStrings) {
  const std::string info = run_js("return await window.__QUORVEL_DESKTOP__.invoke('desktop_runtime_info');");
  EXPECT_TRUE(info.starts_with("{\"appName\":\"Quorvel\",\"version\":\"0.1.0\",")) << info;
  EXPECT_NE(info.find("\"os\":\"linux\""), std::string::npos) << info;
  EXPECT_EQ(run_js("return await window.__QUORVEL_DESKTOP__.invoke('get_watch_folder_status', {});"),
            "{\"running\":false,\"inboxDir\":null,\"outputDir\":null,\"exportFormats\":[\"qbo\",\"xlsx\"],"
            "\"lastRunUnix\":null,\"totalRuns\":0,\"lastReport\":null,\"lastError\":null}");
  EXPECT_EQ(run_js("try { await window.__QUORVEL_DESKTOP__.invoke('open_sesame', {}); return 'resolved'; }"
                   "catch (e) { return [typeof e, e]; }"),
            "[\"string\",\"Unknown command: open_sesame\"]");
  // A command whose required argument is missing rejects with the table's text.
  EXPECT_EQ(run_js("try { await window.__QUORVEL_DESKTOP__.invoke('native_save_export', {format: 'qbo'});"
                   "return 'resolved'; } catch (e) { return [typeof e, e]; }"),
            "[\"string\",\"Missing argument `statementJson` of command native_save_export\"]");
  // The bridge object cannot be replaced or changed.
  EXPECT_EQ(run_js("const b = window.__QUORVEL_DESKTOP__; try { window.__QUORVEL_DESKTOP__ = 1; } catch (e) {}"
                   "try { b.invoke = null; } catch (e) {}"
                   "return [Object.isFrozen(b), window.__QUORVEL_DESKTOP__ === b, typeof b.invoke];"),
            "[true,true,\"function\"]");
}

TEST_F(WindowTest, BridgeCarriesArgumentsAsJsonTextOrRawBytes) {
  struct Case {
    std::string args;
    std::string payload;
    bool bytes;
  };
  const Case cases[] = {
      {"{a: 'Kontoauszug M\\u00e4rz', n: null, nested: [1.5, -2]}",
       "{\"a\":\"Kontoauszug M\xC3\xA4rz\",\"n\":null,\"nested\":[1.5,-2]}", false},
      {"undefined", "{}", false},
      {"null", "{}", false},
      {"new Uint8Array([37, 80, 68, 70, 0, 255, 10]).subarray(1, 6)", std::string("PDF\0\xFF", 5), true},
      {"new Uint8Array([0, 1, 2]).buffer", std::string("\0\x01\x02", 3), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run_js("try { await window.__QUORVEL_DESKTOP__.invoke('echo', " + c.args + "); return 'resolved'; }"
                     "catch (e) { return e; }"),
              "\"Unknown command: echo\"");
    EXPECT_EQ(the_window->calls.back(), "echo");
    EXPECT_TRUE(the_window->last_payload == c.payload) << the_window->last_payload;
    EXPECT_EQ(the_window->last_call.payload_is_bytes, c.bytes);
  }
}

TEST_F(WindowTest, BridgeRefusesFramesAndCallsWithoutTheToken) {
  const size_t before = the_window->calls.size();
  EXPECT_EQ(run_js("const f = document.createElement('iframe'); f.srcdoc = '<p>frame</p>';"
                   "await new Promise((r) => { f.onload = r; document.body.append(f); });"
                   "const w = f.contentWindow; const seen = typeof w.__QUORVEL_DESKTOP__;"
                   "let answer;"
                   "try { answer = await w.webkit.messageHandlers.quorvel.postMessage("
                   "  {command: 'desktop_runtime_info', payload: '{}'}); } catch (e) { answer = 'threw ' + e; }"
                   "f.remove(); return [seen, answer];"),
            "[\"undefined\",\"{\\\"error\\\":\\\"Quorvel Desktop answers only the window's top frame\\\"}\"]");
  EXPECT_EQ(run_js("return await window.webkit.messageHandlers.quorvel.postMessage("
                   "  {token: 'guess', command: 'desktop_runtime_info', payload: '{}'});"),
            "\"{\\\"error\\\":\\\"Quorvel Desktop answers only the window's top frame\\\"}\"");
  EXPECT_EQ(the_window->calls.size(), before);  // no command ran
}

TEST_F(WindowTest, PolicyRefusesEvalInlineScriptAndOtherOriginsButAllowsWasmAndBlobWorkers) {
  LoopbackServer server;
  const std::string origin = server.origin();
  EXPECT_EQ(run_js("try { eval('1 + 1'); return 'ran'; } catch (e) { return e.name; }"), "\"EvalError\"");
  EXPECT_EQ(run_js("try { new Function('return 1')(); return 'ran'; } catch (e) { return e.name; }"), "\"EvalError\"");
  EXPECT_EQ(run_js("window.__inline = 'no'; const s = document.createElement('script');"
                   "s.textContent = \"window.__inline = 'yes'\"; document.body.append(s);"
                   "await new Promise((r) => setTimeout(r, 100)); s.remove(); return window.__inline;"),
            "\"no\"");
  EXPECT_EQ(run_js("try { await fetch('" + origin + "/x'); return 'fetched'; } catch (e) { return e.name; }"),
            "\"TypeError\"");
  EXPECT_EQ(run_js("return await new Promise((resolve) => { const img = new Image();"
                   "img.onload = () => resolve('loaded'); img.onerror = () => resolve('refused');"
                   "img.src = '" +
                   origin + "/x.png'; });"),
            "\"refused\"");
  // The smallest WebAssembly module compiles ('wasm-unsafe-eval'); so does the page's own engine when built in.
  EXPECT_EQ(run_js("const m = await WebAssembly.compile(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));"
                   "return m instanceof WebAssembly.Module;"),
            "true");
  for (const EmbeddedFile& file : program_page().files) {
    if (!file.path.ends_with(".wasm")) continue;
    EXPECT_EQ(run_js("const m = await WebAssembly.compileStreaming(fetch('" + std::string(file.path) +
                     "'));"
                     "return m instanceof WebAssembly.Module;"),
              "true")
        << file.path;
  }
  EXPECT_EQ(
      run_js("const url = URL.createObjectURL(new Blob(['onmessage = (e) => postMessage(e.data * 2)'],"
             "  {type: 'text/javascript'}));"
             "const w = new Worker(url); const answer = await new Promise((r) => { w.onmessage = (e) => r(e.data);"
             "  w.postMessage(21); }); w.terminate(); return answer;"),
      "42");
  spin_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server.connections(), 0);
}

// Link hints are connections the policy is not asked about: a page script's <link rel=preconnect> (to a loopback
// address, or to any name under .localhost, which would carry that name in a TLS hello) and rel=dns-prefetch
// reach no listener.
TEST_F(WindowTest, LinkHintsOpenNoConnection) {
  LoopbackServer server;
  const std::string origin = server.origin();
  const std::string port = origin.substr(origin.rfind(':') + 1);
  EXPECT_EQ(run_js("const hints = [['preconnect', '" + origin + "/'], ['preconnect', 'https://probe.localhost:" + port +
                   "/'], ['preconnect', 'http://probe.localhost:" + port + "/'], ['dns-prefetch', '" + origin +
                   "/']];"
                   "for (const [rel, href] of hints) { const link = document.createElement('link'); link.rel = rel;"
                   "  link.href = href; document.head.append(link); }"
                   "return hints.length;"),
            "4");
  spin_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(server.connections(), 0);
}

TEST_F(WindowTest, LockdownKeepsThePageAndOpensNoWindow) {
  LoopbackServer server;
  write_file(kScratch / "local.html", "<p>local</p>");
  ASSERT_EQ(run_js("window.__marker = 'kept'; return 1;"), "1");
  const std::string targets[] = {server.origin() + "/", "file://" + (kScratch / "local.html").string(), "about:blank",
                                 "data:text/html,<p>x</p>", "quorvel://other/index.html"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    run_js("location.href = '" + target + "'; return 1;");
    spin_for(std::chrono::milliseconds(400));
    ASSERT_TRUE(wait_for_page());
    EXPECT_STREQ(webkit_web_view_get_uri(view()), "quorvel://app/index.html");
    EXPECT_EQ(run_js("return window.__marker;"), "\"kept\"");
  }
  EXPECT_EQ(run_js("return [window.open('" + server.origin() +
                   "/popup'), window.open('quorvel://app/index.html'),"
                   "        window.open('about:blank')].map((w) => w === null);"),
            "[true,true,true]");
  run_js(
      "const a = document.createElement('a'); a.href = 'quorvel://app/index.html'; a.target = '_blank';"
      "document.body.append(a); a.click(); a.remove(); return 1;");
  spin_for(std::chrono::milliseconds(400));
  EXPECT_EQ(visible_toplevels(), 1);
  EXPECT_EQ(server.connections(), 0);
}

// The visible window of this type in this process, if one is up.
GtkWidget* shown_toplevel(GType type) {
  GtkWidget* found = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) && gtk_widget_get_visible(GTK_WIDGET(item->data))) {
      found = GTK_WIDGET(item->data);
    }
  }
  g_list_free(toplevels);
  return found;
}

// Finds the visible file chooser dialog of GTK, if one is up.
GtkFileChooserDialog* find_chooser() {
  GtkWidget* found = shown_toplevel(GTK_TYPE_FILE_CHOOSER_DIALOG);
  return found ? GTK_FILE_CHOOSER_DIALOG(found) : nullptr;
}

struct ChooserSeen {
  std::string title;
  std::string filter;
  std::string current_name;
  bool modal = false;
  bool overwrite_confirmation = false;
  bool local_only = false;
  size_t waiting_when_answered = 0;
};

// While the page's call runs the dialog's nested loop, this repeating source finds the chooser, notes what it
// shows, waits for `waiting` further calls to queue up, and answers with `path` (or cancels).
struct ChooserAnswer {
  std::optional<std::string> path;
  size_t waiting = 0;
  ChooserSeen seen;
  bool done = false;
  int stage = 0;
  guint source = 0;
};

gboolean answer_chooser(gpointer data) {
  auto* answer = static_cast<ChooserAnswer*>(data);
  GtkFileChooserDialog* dialog = find_chooser();
  if (!dialog) return G_SOURCE_CONTINUE;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (answer->stage == 0) {
    answer->seen.title = gtk_window_get_title(GTK_WINDOW(dialog)) ? gtk_window_get_title(GTK_WINDOW(dialog)) : "";
    if (GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser)) {
      GVariant* description = gtk_file_filter_to_gvariant(filter);
      gchar* text = g_variant_print(description, FALSE);
      answer->seen.filter = text;
      g_free(text);
      g_variant_unref(description);
    }
    if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      answer->seen.current_name = name ? name : "";
      g_free(name);
    }
    answer->seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    answer->seen.overwrite_confirmation = gtk_file_chooser_get_do_overwrite_confirmation(chooser);
    answer->seen.local_only = gtk_file_chooser_get_local_only(chooser);
    if (answer->path) gtk_file_chooser_set_filename(chooser, answer->path->c_str());
    answer->stage = 1;
    return G_SOURCE_CONTINUE;
  }
  if (the_window->host->waiting_calls() < answer->waiting) return G_SOURCE_CONTINUE;
  if (answer->path) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    const bool ready = chosen && *answer->path == chosen;
    g_free(chosen);
    if (!ready) return G_SOURCE_CONTINUE;
  }
  answer->seen.waiting_when_answered = the_window->host->waiting_calls();
  if (answer->stage == 1 && !answer->path) screen_shot("window-dialog");
  gtk_dialog_response(GTK_DIALOG(dialog), answer->path ? GTK_RESPONSE_ACCEPT : GTK_RESPONSE_CANCEL);
  answer->done = true;
  answer->source = 0;
  return G_SOURCE_REMOVE;
}

TEST_F(WindowTest, DialogHoldsTheCallQueueAndLaterCallsAnswerAfterItInOrder) {
  const fs::path statement = kScratch / "Statement March.PDF";
  write_file(statement, "%PDF-1.4\n");
  ChooserAnswer answer;
  answer.path = statement.string();
  answer.waiting = 2;
  answer.source = g_timeout_add(50, answer_chooser, &answer);
  const size_t before = the_window->calls.size();
  const std::string order = run_js(
      "const q = window.__QUORVEL_DESKTOP__; const order = [];"
      "const pick = q.invoke('pick_pdf_file', {}).then((v) => order.push(['pick', v]));"
      "const s1 = q.invoke('get_watch_folder_status', {}).then((v) => order.push(['status1', v.totalRuns]));"
      "const s2 = q.invoke('get_watch_folder_status', {}).then((v) => order.push(['status2', v.running]));"
      "await Promise.all([pick, s1, s2]); return order;");
  if (answer.source) g_source_remove(answer.source);
  ASSERT_TRUE(answer.done);
  EXPECT_EQ(order, "[[\"pick\",\"" + statement.string() + "\"],[\"status1\",0],[\"status2\",false]]");
  EXPECT_EQ(answer.seen.title, "Select Local Bank Statement PDF");
  EXPECT_EQ(answer.seen.filter, "('PDF Bank Statement', [(0, '*.[pP][dD][fF]')])");
  EXPECT_TRUE(answer.seen.modal);
  EXPECT_TRUE(answer.seen.local_only);
  // The two calls above waited behind the dialog; a status poll of the page's own may have joined them.
  EXPECT_GE(answer.seen.waiting_when_answered, 2u);
  EXPECT_LE(answer.seen.waiting_when_answered, 3u);
  // The page's own calls (its runtime question at start, its status polls) may come before or after these.
  std::vector<std::string> ran;
  std::copy_if(the_window->calls.begin() + static_cast<long>(before), the_window->calls.end(), std::back_inserter(ran),
               [](const std::string& name) { return name != "desktop_runtime_info"; });
  const auto pick = std::find(ran.begin(), ran.end(), "pick_pdf_file");
  ASSERT_NE(pick, ran.end());
  EXPECT_EQ(std::vector<std::string>(pick, pick + std::min<long>(3, ran.end() - pick)),
            (std::vector<std::string>{"pick_pdf_file", "get_watch_folder_status", "get_watch_folder_status"}));
}

TEST_F(WindowTest, CancelledDialogsAnswerNull) {
  struct Case {
    const char* command;
    const char* title;
    const char* filter;
    const char* name;
  };
  const Case cases[] = {
      {"pick_save_path", "Save Reconciled Accounting Export", "('CSV File', [(0, '*.[cC][sS][vV]')])",
       "chase-business-3p.csv"},
      {"pick_directory", "Select Folder", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ChooserAnswer answer;
    answer.source = g_timeout_add(50, answer_chooser, &answer);
    const std::string got = run_js("return await window.__QUORVEL_DESKTOP__.invoke('" + std::string(c.command) +
                                   "', {defaultFilename: 'chase-business-3p.csv', extension: 'csv'});");
    if (answer.source) g_source_remove(answer.source);
    ASSERT_TRUE(answer.done);
    EXPECT_EQ(got, "null");
    EXPECT_EQ(answer.seen.title, c.title);
    EXPECT_EQ(answer.seen.filter, c.filter);
    EXPECT_EQ(answer.seen.current_name, c.name);
    EXPECT_EQ(answer.seen.overwrite_confirmation, std::string(c.command) == "pick_save_path");
  }
  EXPECT_EQ(visible_toplevels(), 1);
}

TEST_F(WindowTest, BlobDownloadsLandInTheDownloadFolderWithoutReplacingEachOther) {
  const fs::path downloads = kScratch / "home/Downloads";
  ASSERT_EQ(GtkWindowModule::download_directory(), downloads.string());
  const std::string click =
      "const bytes = new Uint8Array([68, 97, 116, 101, 44, 65, 109, 111, 117, 110, 116, 10, 0, 255, 200, 13, 10]);"
      "const a = document.createElement('a'); a.href = URL.createObjectURL(new Blob([bytes]));"
      "a.download = 'chase export.csv'; document.body.append(a); a.click(); a.remove(); return 1;";
  const std::string expected("Date,Amount\n\x00\xff\xc8\r\n", 17);
  run_js(click);
  ASSERT_TRUE(spin_until("the download chase export.csv", [&] { return read_file(downloads / "chase export.csv") == expected; }));
  run_js(click);
  ASSERT_TRUE(spin_until("the download chase export (1).csv",
                         [&] { return read_file(downloads / "chase export (1).csv") == expected; }));
  EXPECT_EQ(read_file(downloads / "chase export.csv"), expected);
  // A link to a file of the page itself is not saved: only what the page makes is.
  run_js(
      "const a = document.createElement('a'); a.href = '/index.html'; a.download = 'page.html';"
      "document.body.append(a); a.click(); a.remove(); return 1;");
  spin_for(std::chrono::milliseconds(800));
  size_t files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(downloads)) {
    ++files;
    EXPECT_NE(entry.path().filename(), "page.html");
  }
  EXPECT_EQ(files, 2u);
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "quorvel://app/index.html");
}

// The visible message dialog of this process, if any.
GtkMessageDialog* shown_message() {
  GtkWidget* found = shown_toplevel(GTK_TYPE_MESSAGE_DIALOG);
  return found ? GTK_MESSAGE_DIALOG(found) : nullptr;
}

// A download that cannot be written (the download folder is a file here) is not silent: the page has shown its
// receipt already, so the window says in an error dialog over it that the file was not saved.
TEST_F(WindowTest, ADownloadThatCannotBeSavedIsReportedInADialog) {
  const fs::path downloads = kScratch / "home/Downloads";
  const fs::path kept = kScratch / "home/Downloads.kept";
  fs::create_directories(downloads);
  fs::rename(downloads, kept);
  write_file(downloads, "a file where the download folder should be");
  run_js("const a = document.createElement('a'); a.href = URL.createObjectURL(new Blob(['OFXHEADER']));"
         "a.download = 'ledger.qbo'; document.body.append(a); a.click(); a.remove(); return 1;");
  ASSERT_TRUE(spin_until("the error dialog of a download", [] { return shown_message() != nullptr; }));
  GtkMessageDialog* message = shown_message();
  gchar* text = nullptr;
  gchar* secondary = nullptr;
  g_object_get(message, "text", &text, "secondary-text", &secondary, nullptr);
  EXPECT_STREQ(text, "\u201Cledger.qbo\u201D was not saved");
  EXPECT_EQ(std::string(secondary ? secondary : ""),
            "Cannot save the download in " + downloads.string() + ": Not a directory");
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(message)), "Export Not Saved");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(message)), the_window->module.window());
  g_free(text);
  g_free(secondary);
  spin_for(std::chrono::milliseconds(1500));  // drawn
  screen_shot("window-download-not-saved");
  gtk_dialog_response(GTK_DIALOG(message), GTK_RESPONSE_CLOSE);
  EXPECT_TRUE(spin_until("the error dialog to close", [] { return shown_message() == nullptr; }));
  EXPECT_EQ(read_file(downloads), "a file where the download folder should be");
  fs::remove(downloads);
  fs::rename(kept, downloads);
}

TEST_F(WindowTest, CrashedPageProcessReloadsThePage) {
  ASSERT_EQ(run_js("window.__marker = 'before'; return 1;"), "1");
  webkit_web_view_terminate_web_process(view());
  ASSERT_TRUE(spin_until("the page to load again after its web process ended", [] {
    return run_js("return [window.__marker === undefined, location.href, document.readyState];") ==
           "[true,\"quorvel://app/index.html\",\"complete\"]";
  }));
  EXPECT_STREQ(webkit_web_view_get_uri(view()), "quorvel://app/index.html");
  EXPECT_EQ(run_js("return typeof window.__QUORVEL_DESKTOP__.invoke;"), "\"function\"");
}

// The review page in this window, end to end: the start screen, then samples opened, corrected and exported
// through the real command table. The page is loaded once more with a listener for policy violations.
std::string machine_name() {
  std::string name = tool_output("uname", {"-m"});
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

TEST_F(WindowTest, RealPageStartScreenShowsLocalEngineAndDesktopTools) {
  REQUIRE_BUILT_PAGE();
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view());
  WebKitUserScript* listener = webkit_user_script_new(
      "window.__violations = []; document.addEventListener('securitypolicyviolation',"
      "  (e) => window.__violations.push(e.violatedDirective + ' ' + e.blockedURI));",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, listener);
  webkit_user_script_unref(listener);
  webkit_web_view_reload(view());
  spin_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(wait_for_page());
  ASSERT_TRUE(page_holds("document.querySelector('.engine-status[data-engine-ready=\"true\"]') && "
                         "document.querySelector('.desktop-tools')"))
      << page_text();
  const std::string info = run_js("return await window.__QUORVEL_DESKTOP__.invoke('desktop_runtime_info');");
  const std::string engine = run_js("return (" + info + ").engineVersion;");
  EXPECT_NE(engine.find("native desktop build"), std::string::npos) << engine;
  EXPECT_EQ(run_js("const s = document.querySelector('.engine-status');"
                   "return [s.innerText.trim(), s.dataset.engineVersion];"),
            "[\"Local Processing Active\"," + engine + "]");
  EXPECT_EQ(run_js("const d = document.querySelector('.desktop-tools');"
                   "return [d.querySelector('.desktop-badge').innerText, d.querySelector('.desktop-ocr').title];"),
            "[\"Desktop App\",\"linux " + machine_name() + "\"]");
  EXPECT_EQ(run_js("return document.querySelector('.workbench').dataset.mode;"), "\"desktop\"");
  EXPECT_EQ(run_js("return window.__violations;"), "[]");
  // The native engine is ready at once; the drop zone and the samples wait for the page's own engine, which
  // checks edits, and the picture is of the start screen once they take files.
  ASSERT_TRUE(page_holds("document.querySelector('.drop-zone') && !document.querySelector('.drop-zone-starting') && "
                         "![...document.querySelectorAll('.sample-card')].some((card) => card.disabled)"))
      << page_text();
  snapshot("e2e-start");
  screen_shot("e2e-start-screen");
}

// Opens one of the page's samples (in desktop mode the program parses it) and waits for its statement.
void open_sample(const std::string& id, const std::string& file_name) {
  ASSERT_TRUE(page_holds("document.querySelector('[data-sample=\"" + id + "\"]:not([disabled])')")) << page_text();
  run_js("document.querySelector('[data-sample=\"" + id + "\"]').click(); return 1;");
  ASSERT_TRUE(page_holds("document.querySelector('.file-bar-name')?.textContent === '" + file_name +
                         "' && document.querySelector('.reconciliation-card, [data-reconciled]')"))
      << page_text();
}

void close_statement() {
  ASSERT_TRUE(click_button("Close Statement"));
  ASSERT_TRUE(page_holds("!document.querySelector('[data-reconciled]')"));
}

void set_save_switch(bool on) {
  const std::string want = on ? "true" : "false";
  run_js("const input = document.querySelector('.save-switch input'); if (input.checked !== " + want +
         ") input.click(); return 1;");
  ASSERT_TRUE(page_holds("document.querySelector('.save-switch input').checked === " + want));
}

std::string badge() { return run_js("return document.querySelector('[data-reconciled] .status-badge').innerText;"); }

// The tampered sample: one flagged row, the jump brings it into view, and correcting its amount reconciles the
// statement; an export with the save switch off lands in the download folder with the exporter's bytes.
TEST_F(WindowTest, RealPageTamperedSampleJumpsToTheFlaggedRowAndReconcilesAfterTheCorrection) {
  REQUIRE_BUILT_PAGE();
  open_sample("tampered", "tampered-discrepancy.pdf");
  EXPECT_EQ(run_js("return [...document.querySelectorAll('tr[data-discrepancy=\"true\"]')].map((r) => r.id);"),
            "[\"ledger-row-34\"]");
  EXPECT_EQ(run_js("return document.querySelector('[data-reconciled]').dataset.reconciled;"), "\"false\"");
  ASSERT_TRUE(click_button("Go to Row 35"));
  EXPECT_TRUE(page_holds("(() => { const r = document.getElementById('ledger-row-34').getBoundingClientRect();"
                         "return r.top >= 0 && r.bottom <= window.innerHeight; })()"));
  snapshot("e2e-tampered-jump");
  ASSERT_TRUE(run_js("const row = document.getElementById('ledger-row-34');"
                     "const edit = [...row.querySelectorAll('button')].find((b) => b.innerText.trim() === 'Edit');"
                     "edit.click(); return true;") == "true");
  ASSERT_TRUE(page_holds("document.querySelector('#ledger-row-34 [aria-label=\"Edit transaction amount\"]')"));
  run_js("const input = document.querySelector('#ledger-row-34 [aria-label=\"Edit transaction amount\"]');"
         "Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, '-4202.36');"
         "input.dispatchEvent(new Event('input', {bubbles: true}));"
         "const save = [...document.querySelectorAll('#ledger-row-34 button')]"
         "  .find((b) => b.innerText.trim() === 'Save'); save.click(); return 1;");
  ASSERT_TRUE(page_holds("document.querySelector('[data-reconciled=\"true\"]')")) << page_text();
  EXPECT_EQ(badge(), "\"RECONCILED \u00b7 $0.00\"");
  EXPECT_EQ(run_js("return document.querySelectorAll('tr[data-discrepancy=\"true\"]').length;"), "0");

  // With the save switch off (it starts on in the window) the export is a download: the page's own bytes in the
  // download folder.
  set_save_switch(false);
  const fs::path downloaded = kScratch / "home/Downloads/tampered-discrepancy.qbo";
  ASSERT_TRUE(click_button("QuickBooks (.qbo)"));
  ASSERT_TRUE(page_holds("document.querySelector('.export-receipt')")) << page_text();
  ASSERT_TRUE(spin_until("the downloaded file " + downloaded.string(),
                         [&] { return fs::exists(downloaded) && fs::file_size(downloaded) > 0; }));
  spin_for(std::chrono::milliseconds(300));
  const std::string bytes = read_file(downloaded);
  EXPECT_EQ(run_js("return window.__QUORVEL_LAST_EXPORT__.textContent;"), json_string(bytes));
  EXPECT_EQ(run_js("return window.__QUORVEL_LAST_EXPORT__.byteLength;"), std::to_string(bytes.size()));
  EXPECT_NE(bytes.find("<TRNAMT>-4202.36"), std::string::npos);
  EXPECT_EQ(run_js("return document.querySelector('.export-receipt strong').innerText;"),
            "\"Exported tampered-discrepancy.qbo\"");
  // The card and its receipt at the top, at once: the page scrolls smoothly, and a picture taken meanwhile would
  // catch the ledger half-way.
  run_js("window.scrollTo({top: 0, behavior: 'instant'}); return 1;");
  snapshot("e2e-corrected-receipt");
  close_statement();
}

// The page's money format, and a check that every ledger row shows the amount of the same row of a sample's
// ground truth ("[true,N]" with N rows).
const char* const kEveryTruthAmount =
    "const money = (c) => (c < 0 ? '-' : '+') + '$' + (Math.abs(c) / 100).toLocaleString('en-US',"
    "  {minimumFractionDigits: 2, maximumFractionDigits: 2});"
    "const rows = truth.transactions.map((t, i) => document.getElementById('ledger-row-' + i)?.innerText ?? '');"
    "return [truth.transactions.every((t, i) => rows[i].includes(money(t.amountCents))),"
    "        document.querySelectorAll('tr[id^=\"ledger-row-\"]').length];";

std::string truth_of(const std::string& name) {
  return read_file(fs::path(QUORVEL_SOURCE_DIR) / "tools/samples/truth" / (name + ".truth.json"));
}

// What ofxparse, Python's csv module and openpyxl read from export files: one JSON object, keyed by path; a file
// that a reader cannot take fails the test.
std::string read_by_independent_readers(const std::vector<std::string>& paths) {
  std::vector<std::string> arguments = {"-W", "ignore", QUORVEL_EXPORT_READER};
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  const Result<process::ProcessOutput> read = process::run_process("/usr/bin/python3", arguments);
  EXPECT_TRUE(read) << read.error();
  if (!read) return "";
  EXPECT_TRUE(process::succeeded(*read)) << read->stderr_bytes;
  return read->stdout_bytes;
}

// The names in a folder, sorted.
std::vector<std::string> sorted_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

int times_in(const std::string& text, const std::string& part) {
  int seen = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++seen;
  return seen;
}

// With the save switch on, each of the five exports of the Chase sample goes through the save dialog to the
// chosen path: the file is there with the size and SHA-256 of the receipt, and independent readers take it.
TEST_F(WindowTest, RealPageSavesEachFormatThroughTheDialogToTheChosenPath) {
  REQUIRE_BUILT_PAGE();
  open_sample("chase", "chase-business-3p.pdf");
  EXPECT_EQ(badge(), "\"RECONCILED \u00b7 $0.00\"");
  // The equation's six values are those of the statement's ground truth, and so is every row.
  const std::string truth = truth_of("chase-business-3p");
  EXPECT_EQ(run_js("const t = " + truth + ";"
                   "const m = (c) => '$' + (c / 100).toLocaleString('en-US', {minimumFractionDigits: 2});"
                   "const cells = [...document.querySelectorAll('[data-reconciled] .equation')]"
                   "  .map((e) => e.innerText).join(' ');"
                   "return [m(t.beginningBalanceCents), m(t.totalCreditsCents), m(t.totalDebitsCents),"
                   "  m(t.beginningBalanceCents + t.totalCreditsCents - t.totalDebitsCents), m(t.endingBalanceCents),"
                   "  '$0.00'].map((v) => cells.includes(v));"),
            "[true,true,true,true,true,true]");
  EXPECT_EQ(run_js("const truth = " + truth + ";" + kEveryTruthAmount), "[true,44]");
  set_save_switch(true);
  const fs::path folder = kScratch / "saved exports";
  fs::create_directories(folder);
  struct Case {
    const char* label;
    const char* file_name;
  };
  const Case cases[] = {{"QuickBooks (.qbo)", "chase-business-3p.qbo"},
                        {"QB Desktop (.iif)", "chase-business-3p.iif"},
                        {"Xero (.csv)", "chase-business-3p_xero.csv"},
                        {"Excel With Formulas (.xlsx)", "chase-business-3p_audit.xlsx"},
                        {"Standard (.csv)", "chase-business-3p.csv"}};
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path path = folder / c.file_name;
    ChooserAnswer answer;
    answer.path = path.string();
    answer.source = g_timeout_add(50, answer_chooser, &answer);
    const auto saves = [] {
      return std::count(the_window->calls.begin(), the_window->calls.end(), std::string("native_save_export"));
    };
    const auto saves_before = saves();
    ASSERT_TRUE(click_button(c.label));
    const bool shown = page_holds("document.querySelector('.export-receipt-preview')?.innerText.startsWith(" +
                                  json_string("Saved to " + path.string() + " ") + ")");
    if (answer.source) g_source_remove(answer.source);
    ASSERT_TRUE(answer.done);
    ASSERT_TRUE(shown) << page_text();
    EXPECT_EQ(answer.seen.current_name, c.file_name);
    EXPECT_EQ(saves(), saves_before + 1);
    const std::string bytes = read_file(path);
    ASSERT_FALSE(bytes.empty());
    const std::string hex = sha256::to_hex(sha256::digest(bytes));
    const std::string saved = the_window->last_answer_of["native_save_export"];
    EXPECT_NE(saved.find("\"sha256\":\"" + hex + "\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"byteSize\":" + std::to_string(bytes.size())), std::string::npos) << saved;
    EXPECT_EQ(run_js("const r = document.querySelector('.export-receipt');"
                     "return [r.querySelector('.export-receipt-preview').innerText,"
                     "        r.innerText.includes((" + std::to_string(bytes.size()) +
                     " / 1024).toFixed(1) + ' KB')];"),
              "[" + json_string("Saved to " + path.string() + " \u00b7 file checksum " + hex.substr(0, 12) + "\u2026") +
                  ",true]");
    paths.push_back(path.string());
  }
  // ofxparse, Python's csv module and openpyxl read the files back.
  const std::string facts = read_by_independent_readers(paths);
  // Each fact as often as the files that carry it: the QBO and the IIF, the two CSVs, the workbook.
  EXPECT_EQ(times_in(facts, "\"transactions\": 44"), 2) << facts;
  EXPECT_EQ(times_in(facts, "\"rows\": 44"), 2) << facts;
  EXPECT_EQ(times_in(facts, "\"transactionRows\": 44"), 1) << facts;
  EXPECT_NE(facts.find("\"sumCents\": 1204800"), std::string::npos) << facts;
  set_save_switch(false);
  close_statement();
}

// "Open PDF…" and "Open Scanned PDF (OCR)…" answered in the program's dialog with a sample's path; the scanned
// sample's card on the start screen, whose bytes the page hands to the program's OCR.
TEST_F(WindowTest, RealPageOpensStatementsThroughTheDialogsAndScansThroughTheOcrCommand) {
  REQUIRE_BUILT_PAGE();
  struct Case {
    const char* button;  // nullptr: the sample card
    const char* name;
    std::vector<std::string> commands;
  };
  const Case cases[] = {
      {"Open PDF\u2026", "wells-fargo-dualcol", {"pick_pdf_file", "native_parse_and_reconcile"}},
      {"Open Scanned PDF (OCR)\u2026", "scanned-chase-image", {"pick_pdf_file", "native_parse_and_reconcile"}},
      {nullptr, "scanned-chase-image", {"native_ocr_pdf_spans", "native_parse_and_reconcile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.button ? c.button : "sample card") + " " + c.name);
    const std::string file_name = std::string(c.name) + ".pdf";
    const size_t before = the_window->calls.size();
    ChooserAnswer answer;
    if (c.button) {
      answer.path = (fs::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples" / file_name).string();
      answer.source = g_timeout_add(50, answer_chooser, &answer);
      ASSERT_TRUE(click_button(c.button));
    } else {
      ASSERT_TRUE(page_holds("document.querySelector('[data-sample=\"scanned\"]:not([disabled])')"));
      run_js("document.querySelector('[data-sample=\"scanned\"]').click(); return 1;");
    }
    const bool opened = page_holds("document.querySelector('.file-bar-name')?.textContent === '" + file_name +
                                       "' && document.querySelector('[data-reconciled]')");
    if (answer.source) g_source_remove(answer.source);
    ASSERT_TRUE(opened) << page_text();
    std::vector<std::string> ran;  // the page's polls of the watch folder's status aside
    std::copy_if(the_window->calls.begin() + static_cast<long>(before), the_window->calls.end(),
                 std::back_inserter(ran), [](const std::string& name) { return name != "get_watch_folder_status"; });
    EXPECT_EQ(ran, c.commands);
    EXPECT_EQ(badge(), "\"RECONCILED \u00b7 $0.00\"");
    const std::string truth = truth_of(c.name);
    ASSERT_FALSE(truth.empty());
    const std::string rows = run_js("const truth = " + truth + ";" + kEveryTruthAmount);
    EXPECT_EQ(rows, "[true," + run_js("return (" + truth + ").transactions.length;") + "]");
    const bool scanned = std::string(c.name) == "scanned-chase-image";
    EXPECT_EQ(run_js("return document.querySelector('.file-bar').innerText.includes('On-device OCR');"),
              scanned ? "true" : "false");
    close_statement();
  }
}

// Clicks the watch panel's n-th "Browse…" button and answers the folder dialog with `folder`.
void browse_folder(int index, const fs::path& folder) {
  ChooserAnswer answer;
  answer.path = folder.string();
  answer.source = g_timeout_add(50, answer_chooser, &answer);
  run_js("[...document.querySelectorAll('.watch-panel button')].filter((b) => b.innerText.startsWith('Browse'))[" +
         std::to_string(index) + "].click(); return 1;");
  const bool filled = page_holds("[...document.querySelectorAll('.watch-panel input.text-input')].some((i) => "
                                 "i.value === " + json_string(folder.string()) + ")");
  if (answer.source) g_source_remove(answer.source);
  EXPECT_TRUE(answer.done);
  EXPECT_TRUE(filled);
}

// The watch folder run by the program: folders chosen through the dialog, QBO and the workbook, two statements
// copied into the inbox while it watches; the reconciled one is exported, the tampered one only reported.
TEST_F(WindowTest, RealPageWatchFolderExportsTheReconciledStatementAndHoldsTheTamperedOne) {
  REQUIRE_BUILT_PAGE();
  const fs::path inbox = kScratch / "watch/inbox";
  const fs::path output = kScratch / "watch/reconciled out";
  fs::create_directories(inbox);
  fs::create_directories(output);
  ASSERT_TRUE(click_button("Watch Folder"));
  ASSERT_TRUE(page_holds("document.querySelector('.watch-panel')"));
  browse_folder(0, inbox);
  browse_folder(1, output);
  EXPECT_EQ(run_js("return [...document.querySelectorAll('.watch-formats input:checked')].map((i) => i.value);"),
            "[\"qbo\",\"xlsx\"]");
  ASSERT_TRUE(click_button("Start Watching"));
  ASSERT_TRUE(page_holds("document.querySelector('.watch-toggle')?.dataset.running === 'true'")) << page_text();
  EXPECT_EQ(run_js("return document.querySelector('.watch-toggle').innerText;"), "\"Watch Folder Is On\"");
  const fs::path samples = fs::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples";
  for (const char* name : {"chase-business-3p.pdf", "tampered-discrepancy.pdf"}) {
    fs::copy_file(samples / name, inbox / name);
  }
  ASSERT_TRUE(page_holds("document.querySelectorAll('.watch-entry').length === 2"))
      << page_text();
  ASSERT_TRUE(click_button("Stop Watching"));
  ASSERT_TRUE(page_holds("document.querySelector('.watch-toggle')?.dataset.running === 'false'"));
  EXPECT_EQ(run_js("return [...document.querySelectorAll('.watch-entry')].map((e) => [e.dataset.status,"
                   "  e.classList.contains('set-green') ? 'green' : e.classList.contains('set-red') ? 'red' : '?',"
                   "  e.querySelector('.watch-entry-title').innerText]);"),
            "[[\"reconciled\",\"green\",\"chase-business-3p.pdf (Reconciled \u00b7 44 transactions)\"],"
            "[\"needs_review\",\"red\",\"tampered-discrepancy.pdf (Needs review \u00b7 44 transactions)\"]]");
  EXPECT_EQ(sorted_names(output), (std::vector<std::string>{"chase-business-3p.qbo", "chase-business-3p_audit.xlsx",
                                               "reconciliation-manifest.json"}));
  EXPECT_NE(read_file(output / "reconciliation-manifest.json").find("tampered-discrepancy.pdf"), std::string::npos);
  run_js("window.scrollTo({top: 0, behavior: 'instant'}); return 1;");
  snapshot("e2e-watch-panel");
}

// The real program in its own process, seen through the X server.
struct Child {
  pid_t pid = 0;
};

Child spawn_program(const std::vector<std::string>& arguments, bool with_display, const fs::path& out,
                    const fs::path& err) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    if (!with_display && (text.starts_with("DISPLAY=") || text.starts_with("WAYLAND_DISPLAY="))) continue;
    environment.push_back(text);
  }
  std::vector<char*> env;
  for (std::string& text : environment) env.push_back(text.data());
  env.push_back(nullptr);
  std::vector<std::string> argv_text = {QUORVEL_BINARY};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Child child;
  if (posix_spawn(&child.pid, QUORVEL_BINARY, &actions, nullptr, argv.data(), env.data()) != 0) child.pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// The exit status, or -1 when the child is still running after `limit` (it is then killed).
int wait_exit(Child child, std::chrono::milliseconds limit) {
  const auto end = Clock::now() + limit;
  int status = 0;
  while (::waitpid(child.pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string line_value(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  if (at == std::string::npos) return "";
  const size_t start = at + label.size();
  return text.substr(start, text.find('\n', start) - start);
}

const std::string kProgramTitle = "Quorvel \xE2\x80\x94 100% Offline Bank Statement Workbench";

// The program's window once it is shown, as "0x…", with xwininfo's account of it; empty when none came within
// the minute. This process shows a window of the same title: the program's is the one that carries its id.
std::string program_window(const Child& child, std::string& info) {
  std::string id;
  spin_until(
      "the program's window on the screen",
      [&] {
        const std::string tree = tool_output("xwininfo", {"-root", "-tree"});
        for (size_t at = tree.find(kProgramTitle); at != std::string::npos; at = tree.find(kProgramTitle, at + 1)) {
          const size_t line = tree.rfind('\n', at) + 1;
          const size_t start = tree.find("0x", line);
          const std::string candidate = tree.substr(start, tree.find(' ', start) - start);
          if (tool_output("xprop", {"-id", candidate, "_NET_WM_PID"}) !=
              "_NET_WM_PID(CARDINAL) = " + std::to_string(child.pid) + "\n") {
            continue;
          }
          info = tool_output("xwininfo", {"-id", candidate});
          if (info.find("Map State: IsViewable") == std::string::npos) return false;
          id = candidate;
          return true;
        }
        return false;
      });
  return id;
}

// Closes the window as a window manager would.
void close_program_window(const std::string& id) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const ::Window window = static_cast<::Window>(std::stoul(id, nullptr, 16));
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
  XCloseDisplay(display);
}

TEST(RealProgram, WindowIsCentredAt1380By900WithMinimum1024By700AndClosesWithZero) {
  const Child child = spawn_program({"--unknown-argument"}, true, kScratch / "program.out", kScratch / "program.err");
  ASSERT_NE(child.pid, 0);
  std::string info;
  const std::string id = program_window(child, info);
  ASSERT_FALSE(id.empty()) << read_file(kScratch / "program.err");
  EXPECT_EQ(line_value(info, "Width: "), "1380");
  EXPECT_EQ(line_value(info, "Height: "), "900");
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  XCloseDisplay(display);
  EXPECT_EQ(line_value(info, "Absolute upper-left X:  "), std::to_string((screen_width - 1380) / 2));
  EXPECT_EQ(line_value(info, "Absolute upper-left Y:  "), std::to_string((screen_height - 900) / 2));
  const std::string hints = tool_output("xprop", {"-id", id, "WM_NORMAL_HINTS", "_NET_WM_NAME", "WM_CLASS"});
  EXPECT_NE(hints.find("program specified minimum size: 1024 by 700"), std::string::npos) << hints;
  EXPECT_NE(hints.find("_NET_WM_NAME(UTF8_STRING) = \"" + kProgramTitle + "\""), std::string::npos) << hints;
  EXPECT_NE(hints.find("WM_CLASS(STRING) = \"quorvel\", \"Quorvel\""), std::string::npos) << hints;
  EXPECT_EQ(tool_output("xprop", {"-id", id, "_NET_WM_ICON"}).find("Icon (32 x 32)") != std::string::npos, true);

  // Closed: the process ends at once with 0.
  close_program_window(id);
  EXPECT_EQ(wait_exit(child, kPatience), 0);
  EXPECT_EQ(read_file(kScratch / "program.out"), "");
}

#ifdef QUORVEL_TEST_HOOKS
// Helpers the page scripts share: wait for a condition, click a button by its text, type into a field.
const char* const kPageScriptHelpers =
    "const until = async (holds) => {\n"
    "  for (const end = Date.now() + 300000; !holds(); await new Promise((r) => setTimeout(r, 50))) {\n"
    "    if (Date.now() > end) throw new Error('waited in vain for ' + holds);\n"
    "  }\n"
    "};\n"
    "const click = (label) => [...document.querySelectorAll('button')]\n"
    "  .find((b) => b.innerText.includes(label)).click();\n"
    "const type = (input, text) => {\n"
    "  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, text);\n"
    "  input.dispatchEvent(new Event('input', { bubbles: true }));\n"
    "};\n"
    "await until(() => document.querySelector('.desktop-tools') &&\n"
    "  document.querySelector('.engine-status[data-engine-ready=\"true\"]'));\n";

// The real program with `script` as its page script (a test build's hook); its standard error goes to
// `name`.err. Waits for its window and for the script's outcome line; the window's id, or empty.
std::string start_scripted_program(const std::string& name, const std::string& script, Child& child,
                                   std::string& outcome) {
  const fs::path file = kScratch / (name + ".js");
  write_file(file, kPageScriptHelpers + script);
  setenv("QUORVEL_TEST_PAGE_SCRIPT", file.c_str(), 1);
  child = spawn_program({}, true, kScratch / (name + ".out"), kScratch / (name + ".err"));
  unsetenv("QUORVEL_TEST_PAGE_SCRIPT");
  if (child.pid == 0) return "";
  std::string info;
  const std::string id = program_window(child, info);
  spin_until(
      "the page script's outcome on the program's standard error",
      [&] {
        const std::string err = read_file(kScratch / (name + ".err"));
        const size_t at = err.find("page script");
        if (at == std::string::npos) return false;
        outcome = err.substr(at, err.find('\n', at) - at);
        return true;
      });
  return id;
}
#endif

// The real program's page, driven by the test build's page script: the watch folder started through the watch
// panel (folders typed into its fields, QBO and the workbook), then statements arriving in the inbox, and the
// window closed while the watch worker exports them. The process ends at once with 0, and every file the worker
// left in the output folder is whole: independent readers take each one, and no temporary file is left.
TEST(RealProgram, ClosingTheWindowWhileWatchingEndsWithZeroAndTearsNoExport) {
#ifndef QUORVEL_TEST_HOOKS
  GTEST_SKIP() << "the page script is a hook of test builds (QUORVEL_TEST_HOOKS)";
#else
  REQUIRE_PAGE_BUILT_IN();
  const fs::path inbox = kScratch / "closing/inbox";
  const fs::path output = kScratch / "closing/out";
  fs::create_directories(inbox);
  fs::create_directories(output);
  Child child;
  std::string outcome;
  const std::string id = start_scripted_program(
      "closing",
      "click('Watch Folder');\n"
      "await until(() => document.querySelector('.watch-panel'));\n"
      "const fields = [...document.querySelectorAll('.watch-panel input.text-input')];\n"
      "type(fields[0], " + json_string(inbox.string()) + ");\n"
      "type(fields[1], " + json_string(output.string()) + ");\n"
      "await until(() => fields[1].value === " + json_string(output.string()) + ");\n"
      "click('Start Watching');\n"
      "await until(() => document.querySelector('.watch-toggle')?.dataset.running === 'true');\n"
      "return [document.querySelector('.watch-toggle').innerText,\n"
      "  [...document.querySelectorAll('.watch-formats input:checked')].map((i) => i.value)];\n",
      child, outcome);
  ASSERT_NE(child.pid, 0);
  ASSERT_FALSE(id.empty()) << read_file(kScratch / "closing.err");
  ASSERT_EQ(outcome, "page script: [\"Watch Folder Is On\",[\"qbo\",\"xlsx\"]]") << read_file(kScratch / "closing.err");
  // The program's own window, watching. Its first start in a fresh home builds WebKit's caches, and the screen
  // then shows the page's state a few seconds late.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));  // for the picture of the screen, when this test runs alone
  spin_for(std::chrono::seconds(5));
  screen_shot("e2e-real-program-watching");

  // More statements than the worker exports in a moment, each arriving whole (copied beside, then renamed).
  constexpr int kStatements = 24;
  const fs::path sample = fs::path(QUORVEL_SOURCE_DIR) / "apps/web/public/samples/chase-business-3p.pdf";
  for (int n = 1; n <= kStatements; ++n) {
    const std::string name = "statement-" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    fs::copy_file(sample, inbox / (name + ".part"));
    fs::rename(inbox / (name + ".part"), inbox / (name + ".pdf"));
  }
  // A run writes its exports and manifest under hidden temporary names first and puts them in place together: the
  // window is closed once the first of them is there, while the worker writes.
  ASSERT_TRUE(spin_until(
      "the watch worker's first file in its output folder",
      [&] {
        const std::vector<std::string> names = sorted_names(output);
        return std::any_of(names.begin(), names.end(),
                           [](const std::string& n) { return n.starts_with(".quorvel-write-") || n.ends_with(".qbo"); });
      }))
      << read_file(kScratch / "closing.err");
  close_program_window(id);
  EXPECT_EQ(wait_exit(child, kPatience), 0) << read_file(kScratch / "closing.err");

  // Whatever the worker had put in place when the process ended is whole and vouched for by the manifest beside
  // it, each statement in both formats; no temporary file is left; and it had not written everything.
  std::vector<std::string> paths;
  int qbo = 0;
  int xlsx = 0;
  const std::string manifest = read_file(output / "reconciliation-manifest.json");
  for (const std::string& name : sorted_names(output)) {
    if (name == "reconciliation-manifest.json") continue;
    const bool is_qbo = name.starts_with("statement-") && name.ends_with(".qbo");
    const bool is_xlsx = name.starts_with("statement-") && name.ends_with("_audit.xlsx");
    EXPECT_TRUE(is_qbo || is_xlsx) << "left in the output folder: " << name;
    if (!is_qbo && !is_xlsx) continue;
    qbo += is_qbo ? 1 : 0;
    xlsx += is_xlsx ? 1 : 0;
    paths.push_back((output / name).string());
    EXPECT_NE(manifest.find(json_string((output / name).string())), std::string::npos)
        << name << " is not in the manifest:\n" << manifest;
  }
  EXPECT_EQ(qbo, xlsx);
  EXPECT_LT(qbo, kStatements) << "the window closed only after the worker had finished";
  const std::string facts = read_by_independent_readers(paths);
  EXPECT_EQ(times_in(facts, "\"transactions\": 44"), qbo) << facts;
  EXPECT_EQ(times_in(facts, "\"transactionRows\": 44"), xlsx) << facts;
#endif
}

#ifdef QUORVEL_TEST_HOOKS
// True when the child is still running after `time`; it is left running.
bool still_running_after(Child child, std::chrono::milliseconds time) {
  std::this_thread::sleep_for(time);
  int status = 0;
  return ::waitpid(child.pid, &status, WNOHANG) == 0;
}

// The id ("0x…") of the first window on the screen with this title; empty when there is none.
std::string window_titled(const std::string& title) {
  const std::string tree = tool_output("xwininfo", {"-root", "-tree"});
  const size_t at = tree.find(" \"" + title + "\"");
  if (at == std::string::npos) return "";
  const size_t start = tree.find("0x", tree.rfind('\n', at) + 1);
  return tree.substr(start, tree.find(' ', start) - start);
}
#endif

// Asking the window to close while a file dialog of the page is open over it: as with any modal dialog, the
// window stays until the dialog is answered; the dialog closed (as cancelled), the window then closes with 0.
TEST(RealProgram, TheWindowClosesOnlyAfterItsOpenDialog) {
#ifndef QUORVEL_TEST_HOOKS
  GTEST_SKIP() << "the page script is a hook of test builds (QUORVEL_TEST_HOOKS)";
#else
  REQUIRE_PAGE_BUILT_IN();
  Child child;
  std::string outcome;
  // The click's call waits for the dialog, so the script does not wait for it.
  const std::string id = start_scripted_program("dialog", "click('Open PDF');\nreturn 'asked';\n", child, outcome);
  ASSERT_NE(child.pid, 0);
  ASSERT_FALSE(id.empty()) << read_file(kScratch / "dialog.err");
  ASSERT_EQ(outcome, "page script: \"asked\"") << read_file(kScratch / "dialog.err");
  std::string dialog;
  ASSERT_TRUE(spin_until("the program's file dialog",
                         [&] { return !(dialog = window_titled("Select Local Bank Statement PDF")).empty(); }));
  close_program_window(id);
  EXPECT_TRUE(still_running_after(child, std::chrono::seconds(2))) << "the program ended with its dialog open";
  EXPECT_EQ(window_titled("Select Local Bank Statement PDF"), dialog);
  close_program_window(dialog);
  ASSERT_TRUE(spin_until("the program's file dialog to close",
                         [] { return window_titled("Select Local Bank Statement PDF").empty(); }));
  close_program_window(id);
  EXPECT_EQ(wait_exit(child, kPatience), 0) << read_file(kScratch / "dialog.err");
#endif
}

TEST(RealProgram, DisplayOptionDoesNotReachGtk) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_NE(display, nullptr);
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{std::string("--display=") + display},
                                                    std::vector<std::string>{"--display", display}}) {
    const Child child = spawn_program(arguments, false, kScratch / "nodisplay.out", kScratch / "nodisplay.err");
    ASSERT_NE(child.pid, 0);
    EXPECT_EQ(wait_exit(child, kPatience), 101);
    EXPECT_EQ(read_file(kScratch / "nodisplay.out"), "");
    EXPECT_EQ(read_file(kScratch / "nodisplay.err"), "error while running Quorvel Desktop: cannot open display\n");
  }
}

}  // namespace
}  // namespace quorvel::shell

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  // A home of its own, before GLib reads it: downloads and WebKit's data stay in the scratch folder.
  fs::create_directories(quorvel::shell::kScratch / "home");
  const std::string home = (quorvel::shell::kScratch / "home").string();
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
  fs::create_directories(home + "/.cache");
  // GTK's own file chooser in this process, which the tests can answer; no accessibility bus.
  unsetenv("GTK_USE_PORTAL");
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);  // the file chooser's settings stay in this process
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  std::error_code ignored;
  fs::remove_all(quorvel::shell::kScratch, ignored);
  return status;
}
