// Building the window application against a stand-in shell: the order of construction, the context thread's
// stack, and the three failures that end with 101 before any window.
#include "app/window_app.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/command_handler.h"
#include "shell/host/module_shell.h"
#include "watch_fixture.h"

namespace quorvel::window_app {
namespace {

namespace fs = std::filesystem;

// StandInShell appends one name to `log` for each call the application makes, in call order. It
// keeps the watch manager, command handler and context it is handed so tests can inspect them. It
// returns `build_error` from build, which lets a test make building fail.
class StandInShell final : public shell::WindowShell {
 public:
  void create_builder() override { log.push_back("builder"); }
  shell::DialogService register_dialog_service() override {
    log.push_back("dialogs");
    // The service captures `this`, so it is only usable while this shell object lives; it logs
    // each request and answers with the request's title.
    return [this](const shell::DialogRequest& request) {
      log.push_back("dialog shown");
      return request.title;
    };
  }
  void manage(std::shared_ptr<watch_folder::WatchFolderManager> managed) override {
    log.push_back("manage");
    watch = std::move(managed);
  }
  void install_command_handler(shell::CommandHandler installed) override {
    log.push_back("handler");
    handler = std::move(installed);
  }
  std::optional<std::string> build(const shell::ApplicationContext& context) override {
    log.push_back("build");
    built = context;
    // An empty optional lets run go on to the event loop; a text ends run with status 101 and the
    // line "error while running Quorvel Desktop: <text>", as the failure table below shows.
    return build_error;
  }
  int run_event_loop() override {
    log.push_back("loop");
    // Returns 0 at once instead of blocking, and the first test expects run to hand this 0 back as
    // its own status.
    return 0;
  }

  std::vector<std::string> log;
  std::shared_ptr<watch_folder::WatchFolderManager> watch;
  shell::CommandHandler handler;
  std::optional<shell::ApplicationContext> built;
  std::optional<std::string> build_error;
};

struct Captured {
  int status;
  std::string errors;
};

// Points the construction's error stream at an in-memory buffer through POSIX open_memstream, runs
// the application and returns its status with everything it wrote. The stream is closed before
// `buffer` and `size` are read, because open_memstream only brings them up to date on flush or
// close.
Captured run_captured(StandInShell& shell, Construction construction) {
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* errors = open_memstream(&buffer, &size);
  construction.errors = errors;
  const int status = run(shell, construction);
  std::fclose(errors);
  std::string text(buffer, size);
  std::free(buffer);
  return {status, text};
}

// Builds the real program context from the embedded page and icon; tests pass it as the context
// maker, and only this maker is given when the thread creator is left at its default.
Result<shell::ApplicationContext> program_context() {
  return shell::make_application_context(shell::program_page(), shell::program_icon_rgba());
}

TEST(WindowApp, BuildsInOrderAndRunsTheLoop) {
  StandInShell shell;
  const Captured run = run_captured(shell, Construction{program_context});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  // The four setup calls always come before build, and "loop" comes only after a successful build.
  const std::vector<std::string> order = {"builder", "dialogs", "manage", "handler", "build", "loop"};
  EXPECT_EQ(shell.log, order);
  ASSERT_TRUE(shell.built);
  const shell::ApplicationContext& context = *shell.built;
  EXPECT_EQ(context.product_name, "Quorvel");
  EXPECT_EQ(context.version, "0.1.0");
  EXPECT_EQ(context.window.label, "main");
  EXPECT_EQ(context.window.page, "index.html");
  EXPECT_EQ(context.window.title, "Quorvel \xE2\x80\x94 100% Offline Bank Statement Workbench");
  EXPECT_EQ(std::make_pair(context.window.width, context.window.height), std::make_pair(1380, 900));
  EXPECT_EQ(std::make_pair(context.window.min_width, context.window.min_height), std::make_pair(1024, 700));
  EXPECT_TRUE(context.window.centred);
  EXPECT_EQ(context.content_security_policy, shell::program_page().content_security_policy);
  // 4096 bytes is 1024 pixels at four bytes each.
  EXPECT_EQ(context.icon_rgba.size(), 4096u);

  // The handler reaches the managed watch manager (still in its initial status) and the shell's dialogs.
  ASSERT_TRUE(shell.handler && shell.watch);
  // A command is called by name with its arguments as JSON text; a fresh manager answers with the
  // default status.
  const shell::CommandAnswer status = shell.handler({"get_watch_folder_status", "{}", false});
  EXPECT_EQ(status.kind, shell::CommandAnswer::Kind::success);
  EXPECT_EQ(status.text, watch_folder::status_json(watch_folder::WatchFolderStatus{}));
  // The exact text pins every key name, its order and the two default export formats.
  EXPECT_EQ(status.text,
            "{\"running\":false,\"inboxDir\":null,\"outputDir\":null,\"exportFormats\":[\"qbo\",\"xlsx\"],"
            "\"lastRunUnix\":null,\"totalRuns\":0,\"lastReport\":null,\"lastError\":null}");
  const shell::CommandAnswer info = shell.handler({"desktop_runtime_info", "{}", false});
  EXPECT_EQ(info.kind, shell::CommandAnswer::Kind::success);
  // Only the prefix is pinned; whatever follows the version is not checked.
  EXPECT_TRUE(info.text.starts_with("{\"appName\":\"Quorvel\",\"version\":\"0.1.0\",")) << info.text;
  // An unknown name yields not_handled rather than an error.
  EXPECT_EQ(shell.handler({"no_such_command", "{}", false}).kind, shell::CommandAnswer::Kind::not_handled);
}

TEST(WindowApp, EachConstructionFailureEndsWith101AndOneLineBeforeAnyWindow) {
  struct Case {
    const char* what;
    ThreadCreate create;
    ContextMaker make;
    std::optional<std::string> build_error;
    std::string line;
    std::vector<std::string> log;
  };
  // A failure in starting the thread or in making the context stops after these four calls: the
  // context is made once the handler is installed and before build.
  const std::vector<std::string> before_build = {"builder", "dialogs", "manage", "handler"};
  std::vector<std::string> through_build = before_build;
  through_build.push_back("build");
  // The first case's creator returns EAGAIN without starting a thread, and the line carries that
  // code's text as given by strerror.
  const Case cases[] = {
      {"the thread cannot start", [](pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; },
       program_context, std::nullopt,
       "Quorvel Desktop: could not create a thread with an 8 MiB stack: Resource temporarily unavailable\n",
       before_build},
      {"the context fails", ::pthread_create, [] { return Result<shell::ApplicationContext>(make_error("no page")); },
       std::nullopt, "Quorvel Desktop: creating the application context failed: no page\n", before_build},
      {"the page files lack index.html", ::pthread_create,
       [] {
         // The page has no files but a valid policy, so make_application_context rejects it for
         // lacking /index.html.
         static const shell::EmbeddedPage empty{{}, "default-src 'self'"};
         return shell::make_application_context(empty, shell::program_icon_rgba());
       },
       std::nullopt,
       "Quorvel Desktop: creating the application context failed: the embedded page files have no /index.html\n",
       before_build},
      {"the application cannot be built", ::pthread_create, program_context, "cannot open display",
       "error while running Quorvel Desktop: cannot open display\n", through_build},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new shell for each case keeps one case's log and build error from leaking into the next.
    StandInShell shell;
    shell.build_error = c.build_error;
    const Captured run = run_captured(shell, Construction{c.make, c.create});
    EXPECT_EQ(run.status, 101);
    EXPECT_EQ(run.errors, c.line);
    EXPECT_EQ(shell.log, c.log);  // never "loop": no window was shown
  }
}

// The process's default thread stack is lowered to 1 MiB first, so a thread that inherited the
// default would show 1 MiB here instead of 8 MiB.
TEST(WindowApp, ContextThreadHasExactly8MiBWhateverTheDefault) {
  pthread_attr_t saved;
  // The previous default is saved so it can be restored before any result is checked.
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  pthread_attr_t small;
  pthread_attr_init(&small);
  pthread_attr_setstacksize(&small, 1 << 20);
  ASSERT_EQ(pthread_setattr_default_np(&small), 0);
  pthread_attr_destroy(&small);

  size_t stack = 0;
  pthread_t maker_thread{};
  // Runs on the context thread and records that thread and its own stack size; if
  // pthread_getattr_np fails, `stack` stays 0 and the check below fails.
  const ContextMaker measure = [&]() -> Result<shell::ApplicationContext> {
    maker_thread = pthread_self();
    pthread_attr_t own;
    if (pthread_getattr_np(pthread_self(), &own) == 0) {
      pthread_attr_getstacksize(&own, &stack);
      pthread_attr_destroy(&own);
    }
    return program_context();
  };
  StandInShell shell;
  const Captured run = run_captured(shell, Construction{measure});
  // Restored right after run, so later tests in this process see the original default.
  ASSERT_EQ(pthread_setattr_default_np(&saved), 0);
  pthread_attr_destroy(&saved);

  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(stack, kContextThreadStack);
  // 8388608 is 8 × 1024 × 1024.
  EXPECT_EQ(stack, 8388608u);
  // The maker must run on a thread other than the test's own.
  EXPECT_FALSE(pthread_equal(maker_thread, pthread_self()));
  // Threads made elsewhere in this process did get the 1 MiB default meanwhile.
}

// For a program at /opt/q/bin/app, the candidates are /opt/q/bin/libquorvel_shell.so and then
// /opt/q/lib/quorvel/libquorvel_shell.so.
TEST(WindowApp, ModuleIsLookedForBesideTheProgramThenInItsPrefix) {
  const std::vector<std::string> candidates = shell::window_module_candidates();
  ASSERT_EQ(candidates.size(), 2u);
  const fs::path own = fs::read_symlink("/proc/self/exe").parent_path();
  EXPECT_EQ(candidates[0], (own / "libquorvel_shell.so").string());
  EXPECT_EQ(candidates[1], (own.parent_path() / "lib/quorvel/libquorvel_shell.so").string());

  watch_test::ScratchDir scratch;
  // When no candidate exists, the error names every path tried, in order, joined by ", ".
  const Result<shell::WindowModule*> none =
      shell::load_window_module({(scratch.path() / "a.so").string(), (scratch.path() / "b.so").string()});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "the window module could not be loaded: no libquorvel_shell.so at " +
                              (scratch.path() / "a.so").string() + ", " + (scratch.path() / "b.so").string());
  // b.so now exists but is not a library; the error starts with that path, and the loader's own
  // text after it is not checked.
  watch_test::write_bytes(scratch.path() / "b.so", "not a library");
  const Result<shell::WindowModule*> broken =
      shell::load_window_module({(scratch.path() / "a.so").string(), (scratch.path() / "b.so").string()});
  ASSERT_FALSE(broken);
  EXPECT_TRUE(
      broken.error().starts_with("the window module could not be loaded: " + (scratch.path() / "b.so").string()))
      << broken.error();
}

}  // namespace
}  // namespace quorvel::window_app
