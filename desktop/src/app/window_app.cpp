// The window application's construction.
#include "app/window_app.h"

#include <cstring>
#include <memory>
#include <string>

#include "app/command_handler.h"

namespace quorvel::window_app {
namespace {

// Shared by the caller and the context thread: the maker to call and the slot its result lands in.
// It lives on the caller's stack, which stays valid because the caller joins the thread before
// returning.
struct ContextJob {
  const ContextMaker* make;
  std::optional<Result<shell::ApplicationContext>> outcome;
};

// Thread entry with the signature pthread expects. A std::exception from the maker is stored as an
// error result instead of escaping the thread.
void* make_context_job(void* argument) {
  auto* job = static_cast<ContextJob*>(argument);
  try {
    job->outcome.emplace((*job->make)());
  } catch (const std::exception& error) {
    job->outcome.emplace(make_error(error.what()));
  }
  return nullptr;
}

// The line gets a newline and is flushed at once, so it is written even if the process ends right
// after. The return value is the 101 status, so callers can return it directly.
int fail(std::FILE* errors, const std::string& line) {
  const std::string text = line + "\n";
  std::fwrite(text.data(), 1, text.size(), errors);
  std::fflush(errors);
  return kConstructionFailed;
}

}  // namespace

// Starts `make` on a thread with an 8 MiB stack and waits for it. Creating the thread, or setting
// up its attributes, can fail; that failure is the outer error, carrying the system's text from
// strerror. Otherwise the outer result holds whatever `make` produced.
Result<Result<shell::ApplicationContext>> make_on_context_thread(const ContextMaker& make, ThreadCreate create) {
  pthread_attr_t attributes;
  if (const int error = ::pthread_attr_init(&attributes); error != 0) return make_error(std::strerror(error));
  // A failure here is kept in `error` rather than returned, so the attributes are still destroyed
  // before any return.
  int error = ::pthread_attr_setstacksize(&attributes, kContextThreadStack);
  ContextJob job{&make, std::nullopt};
  pthread_t thread{};
  // The thread is only created when the stack size was accepted; otherwise `error` already holds
  // that failure.
  if (error == 0) error = create(&thread, &attributes, make_context_job, &job);
  ::pthread_attr_destroy(&attributes);
  if (error != 0) return make_error(std::strerror(error));
  ::pthread_join(thread, nullptr);
  // Covers a thread that finished without filling `outcome`.
  if (!job.outcome) return Result<shell::ApplicationContext>(make_error("the context thread gave no context"));
  return std::move(*job.outcome);
}

int run(shell::WindowShell& shell, const Construction& construction) {
  shell.create_builder();
  shell::DialogService dialogs = shell.register_dialog_service();
  auto watch = std::make_shared<watch_folder::WatchFolderManager>();
  shell.manage(watch);
  shell.install_command_handler(make_command_handler(CommandServices{watch, std::move(dialogs)}));

  // Construction order matters: the builder, dialog service, watch manager and command handler
  // exist before the context is made, and any failure below returns before `build` creates the
  // application.
  Result<Result<shell::ApplicationContext>> made =
      make_on_context_thread(construction.make_context, construction.create_thread);
  if (!made) {
    return fail(construction.errors, "Quorvel Desktop: could not create a thread with an 8 MiB stack: " + made.error());
  }
  // The thread ran, but the maker itself gave an error.
  if (!*made) {
    return fail(construction.errors, "Quorvel Desktop: creating the application context failed: " + made->error());
  }
  // `build` answers an error text, or nothing when the application was built.
  if (const std::optional<std::string> error = shell.build(made->value())) {
    return fail(construction.errors, "error while running Quorvel Desktop: " + *error);
  }
  return shell.run_event_loop();
}

}  // namespace quorvel::window_app
