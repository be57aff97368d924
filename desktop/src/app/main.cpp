// Process entry: reads the command line, runs the selected mode and decides the exit status.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/ending.h"
#include "app/selftest.h"
#include "identity/version.h"
#include "app/window_app.h"
#include "ocr/recogniser_threads.h"
#include "shell/host/module_shell.h"

namespace {

[[noreturn]] int run_window() {
  quorvel::shell::ModuleShell shell;
  quorvel::window_app::Construction construction;
  construction.make_context = [] {
    return quorvel::shell::make_application_context(quorvel::shell::program_page(),
                                                    quorvel::shell::program_icon_rgba());
  };
  const int status = quorvel::window_app::run(shell, construction);
  // Closing the window ends the process at once: a watch worker still sleeping or running ends with it, unjoined.
  // The file it is writing is finished first and no other is begun, so no export is left half-written; the
  // programs it runs for OCR and their work folders go with it.
  quorvel::ending::end_now(status);
}

}  // namespace

namespace {

int run_mode(const quorvel::command_line::Invocation& invocation) {
  switch (invocation.mode) {
    case quorvel::command_line::Mode::version: {
      const std::string line = std::string(quorvel::desktop::version_line()) + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    }
    case quorvel::command_line::Mode::headless_selftest:
      return quorvel::selftest::run_headless_selftest(invocation.samples_dir);
    case quorvel::command_line::Mode::window:
      run_window();
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // First, while this is the only thread: OCR must not depend on the user's environment to stay quick.
  quorvel::recogniser_threads::limit_this_process();
  quorvel::ending::take_over_signals();
  const std::vector<std::string> arguments(argv, argv + argc);
  // A SIGTERM, SIGINT or SIGHUP taken meanwhile ends the process by that signal, whatever the mode's status.
  quorvel::ending::end_normally(run_mode(quorvel::command_line::read_invocation(arguments)));
}
