// How the program ends at once (the window closed, SIGTERM or SIGINT) without leaving a file or a child behind.
#include "app/ending.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/atomic_write.h"
#include "support/process.h"

namespace quorvel::ending {
namespace {

// The handler only passes the signal's number on through this pipe; everything that ending takes (locks, the
// child registry, removing folders) happens on an ordinary thread that reads it.
int signal_pipe[2] = {-1, -1};

void pass_on(int signal_number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(signal_number);
  (void)::write(signal_pipe[1], &byte, 1);
  errno = saved;
}

void clean_up() {
  const atomic_write::WritesHeld held;
  process::end_children_and_work_directories();
  std::fflush(stdout);
  std::fflush(stderr);
}

[[noreturn]] void end_by_signal(int signal_number) {
  clean_up();
  // Ended by the signal itself, as the one who sent it expects.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  std::_Exit(128 + signal_number);
}

}  // namespace

void end_now(int status) {
  clean_up();
  std::_Exit(status);
}

void take_over_signals() {
  ::signal(SIGXFSZ, SIG_IGN);
  if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return;  // then these signals keep their usual effect
  // A handler must never wait: a signal that finds the pipe full is one more of those already passed on.
  (void)::fcntl(signal_pipe[1], F_SETFL, O_NONBLOCK);
  std::thread([] {
    unsigned char byte = 0;
    for (;;) {
      const ssize_t got = ::read(signal_pipe[0], &byte, 1);
      if (got == 1) end_by_signal(byte);
      if (got < 0 && errno == EINTR) continue;
      return;
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = pass_on;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : {SIGTERM, SIGINT}) {
    // A signal ignored on arrival (a background job of a shell ignores SIGINT) stays ignored, as it was meant.
    struct sigaction inherited {};
    if (::sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace quorvel::ending
