// How the program ends at once (the window closed, SIGTERM, SIGINT or SIGHUP) without leaving a file or a child
// behind.
#include "app/ending.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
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

// Who ends the process: 0 while nobody does yet, the number of the first signal taken, or kOwnEnd once
// the program began to end with a status of its own. Whichever comes first wins, so a signal taken is never
// followed by an exit with a status (its ending thread may still be at work when the main thread is done).
constexpr int kOwnEnd = -1;
std::atomic<int> ending_by{0};
// A signal that came while the program was already ending with its own status: it ends by that signal instead.
std::atomic<int> late_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler uses these atomics");

// The signals that end the program with its clean-up (SIGHUP: the terminal closed or the user logged out), and
// whether take_over_signals installed the handler for each.
constexpr int kTakenSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr size_t kTakenCount = sizeof kTakenSignals / sizeof kTakenSignals[0];
bool taken_over[kTakenCount] = {};

void pass_on(int signal_number) {
  const int saved = errno;
  int nobody = 0;
  if (ending_by.compare_exchange_strong(nobody, signal_number)) {
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    (void)::write(signal_pipe[1], &byte, 1);
  } else if (nobody == kOwnEnd) {
    int none = 0;
    late_signal.compare_exchange_strong(none, signal_number);
  }
  // Otherwise an earlier signal's ending is under way and ends the process by that one.
  errno = saved;
}

// Writes stay held from here until the process is gone: a file begun after the children are killed could be cut
// short by the end. Standard output and error are not touched: a reader that stopped reading leaves the thread
// writing to them blocked with the stream's lock held, and a signal's ending must not wait behind it.
void release_files_and_children() {
  static const atomic_write::WritesHeld* const held = new atomic_write::WritesHeld;
  (void)held;
  process::end_children_and_work_directories();
}

[[noreturn]] void end_by_signal(int signal_number) {
  // Ended by the signal itself, as the one who sent it expects.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  std::_Exit(128 + signal_number);
}

// Claims the end for the program's own status; false when a signal was taken first.
bool claim_own_end() {
  int nobody = 0;
  return ending_by.compare_exchange_strong(nobody, kOwnEnd);
}

// A signal's ending thread ends the process; this thread only waits for it.
[[noreturn]] void wait_for_signal_end() {
  for (;;) ::pause();
}

// From here a taken signal ends the process at once by its default action. Answers the one that came while the
// program was already ending on its own (0 when none did): the caller ends by it.
int hand_signals_back() {
  for (size_t i = 0; i < kTakenCount; ++i) {
    if (taken_over[i]) ::signal(kTakenSignals[i], SIG_DFL);
  }
  return late_signal.load();
}

}  // namespace

void end_now(int status) {
  if (!claim_own_end()) wait_for_signal_end();
  release_files_and_children();
  if (const int late = hand_signals_back(); late != 0) end_by_signal(late);
  // Nothing is left behind by now, so a signal taken while a stalled reader holds up these flushes simply ends
  // the process.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

void end_normally(int status) {
  if (!claim_own_end()) wait_for_signal_end();
  if (const int late = hand_signals_back(); late != 0) {
    release_files_and_children();
    end_by_signal(late);
  }
  std::exit(status);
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
      if (got == 1) {
        release_files_and_children();
        end_by_signal(byte);
      }
      if (got < 0 && errno == EINTR) continue;
      return;
    }
  }).detach();
  struct sigaction action {};
  action.sa_handler = pass_on;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kTakenCount; ++i) {
    // A signal ignored on arrival stays ignored, as it was meant: a background job of a shell ignores SIGINT,
    // a program started under nohup SIGHUP.
    struct sigaction inherited {};
    if (::sigaction(kTakenSignals[i], nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
    taken_over[i] = ::sigaction(kTakenSignals[i], &action, nullptr) == 0;
  }
}

}  // namespace quorvel::ending
