// Building and running the window application: the order of construction, the context-creation thread with its
// 8 MiB stack, and the failures that end the process with status 101.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdio>
#include <functional>

#include "shell/host/window_shell.h"
#include "support/result.h"

namespace quorvel::window_app {

inline constexpr size_t kContextThreadStack = 8388608;  // 8 MiB exactly, whatever the platform's default
inline constexpr int kConstructionFailed = 101;

using ThreadCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
using ContextMaker = std::function<Result<shell::ApplicationContext>()>;

// Runs `make` on a new thread of kContextThreadStack bytes of stack and joins it. The outer error is the
// system's reason when the thread cannot be started; the inner result is what `make` gave.
[[nodiscard]] Result<Result<shell::ApplicationContext>> make_on_context_thread(const ContextMaker& make,
                                                                               ThreadCreate create = ::pthread_create);

struct Construction {
  ContextMaker make_context;  // builds the context from the page's files
  ThreadCreate create_thread = ::pthread_create;
  std::FILE* errors = stderr;  // where a failure's one line goes
};

// Builder, dialog service, the one watch manager (initial status), the command handler over them, the context on
// its own thread, the application, the event loop. A failure writes its one line and answers 101 before any
// window exists; otherwise the event loop's status.
[[nodiscard]] int run(shell::WindowShell& shell, const Construction& construction);

}  // namespace quorvel::window_app
