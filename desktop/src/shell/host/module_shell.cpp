// Opening the window module and answering it.
#include "shell/host/module_shell.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "commands/command_table.h"
#include "shell/host/bridge_protocol.h"
#include "support/executable_directory.h"

namespace quorvel::shell {
namespace {

bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

std::string loader_error() {
  const char* said = ::dlerror();
  return said ? std::string(said) : std::string("unknown dynamic loader failure");
}

}  // namespace

// Maps the handler's answer kind to a reply; the final return covers a value outside the three
// kinds.
std::string reply_for(std::string_view command, const CommandAnswer& answer) {
  switch (answer.kind) {
    case CommandAnswer::Kind::not_handled:
      return error_reply(commands::unknown_command_text(command));
    case CommandAnswer::Kind::success:
      // The success text goes into the reply unescaped, so a command's answer must be JSON text.
      return ok_reply(answer.text);
    case CommandAnswer::Kind::error:
      return error_reply(answer.text);
  }
  return error_reply(commands::unknown_command_text(command));
}

std::vector<std::string> window_module_candidates() {
  std::vector<std::string> candidates;
  const std::string own = support::executable_directory();
  const std::string file(kModuleFileName);
  if (!own.empty()) {
    candidates.push_back(own + "/" + file);
    candidates.push_back(std::filesystem::path(own).parent_path().string() + "/lib/quorvel/" + file);
  }
  return candidates;
}

Result<WindowModule*> load_window_module(const std::vector<std::string>& candidates) {
  std::string looked;
  for (const std::string& candidate : candidates) {
    // Only a missing file moves on to the next candidate. A file that exists but fails to open,
    // lacks the entry symbol or gives no window ends the search with that error.
    if (!exists(candidate)) {
      looked += looked.empty() ? candidate : ", " + candidate;
      continue;
    }
    // The module stays open for the life of the process.
    void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return make_error(std::string(kModuleLoadFailure) + loader_error());
    void* entry = ::dlsym(module, std::string(kModuleEntry).c_str());
    if (!entry) return make_error(std::string(kModuleLoadFailure) + loader_error());
    WindowModule* window = reinterpret_cast<ModuleEntry>(entry)();
    if (!window) return make_error(std::string(kModuleLoadFailure) + candidate + " gave no window");
    return window;
  }
  return make_error(std::string(kModuleLoadFailure) + "no " + std::string(kModuleFileName) + " at " +
                    (looked.empty() ? std::string("any known place") : looked));
}

// The queue's runner captures `this` and calls handler_ at run time. Members are initialised in
// declaration order, so handler_ is set before queue_.
PageHost::PageHost(const EmbeddedPage& page, std::string token, CommandHandler handler)
    : page_(page), token_(std::move(token)), handler_(std::move(handler)), queue_([this](const BridgeCall& call) {
        const CommandAnswer answer = handler_(CommandCall{call.command, call.payload, call.payload_is_bytes});
        return reply_for(call.command, answer);
      }) {}

ServedFile PageHost::serve(std::string_view uri) { return serve_page_file(page_, uri); }

// A refused call is answered at once and never enters the queue, so it does not wait behind a
// running command.
void PageHost::call(BridgeCall call, BridgeReply reply) {
  if (const std::string why = refusal(call, token_); !why.empty()) {
    reply(error_reply(why));
    return;
  }
  queue_.submit(std::move(call), std::move(reply));
}

void PageHost::close_calls() { queue_.close(); }

// The icon bytes are copied out of the context's span into the settings. The page address is the
// prefix plus the configured page name.
WindowSettings window_settings(const ApplicationContext& context, std::string_view bridge_token) {
  WindowSettings settings;
  settings.title = context.window.title;
  settings.width = context.window.width;
  settings.height = context.window.height;
  settings.min_width = context.window.min_width;
  settings.min_height = context.window.min_height;
  settings.centred = context.window.centred;
  settings.page_uri = std::string(kPagePrefix) + context.window.page;
  settings.allowed_prefix = std::string(kPagePrefix);
  settings.scheme = std::string(kScheme);
  settings.bridge_handler = std::string(kBridgeHandler);
  settings.bridge_script = bridge_script(bridge_token);
  settings.icon_rgba.assign(context.icon_rgba.begin(), context.icon_rgba.end());
  settings.icon_size = kIconSize;
  return settings;
}

ModuleShell::ModuleShell(std::vector<std::string> module_candidates) : candidates_(std::move(module_candidates)) {}

void ModuleShell::create_builder() { module_ = load_window_module(candidates_); }

// Before create_builder, or after a failed load, the fallback service answers every request with
// no path.
DialogService ModuleShell::register_dialog_service() {
  // The module's dialogs when it loaded; otherwise no window will be built, and so no dialog asked for.
  if (module_ && *module_) return (**module_)->dialogs();
  return [](const DialogRequest&) { return std::optional<std::string>(); };
}

void ModuleShell::manage(std::shared_ptr<watch_folder::WatchFolderManager> watch) { watch_ = std::move(watch); }

void ModuleShell::install_command_handler(CommandHandler handler) { handler_ = std::move(handler); }

// Loads the module here if create_builder was not called, and returns the load error as text. Each
// build makes a new token and a new PageHost with a copy of handler_, so install_command_handler
// must come first.
std::optional<std::string> ModuleShell::build(const ApplicationContext& context) {
  if (!module_) create_builder();
  if (!*module_) return module_->error();
  const std::string token = new_bridge_token();
  host_ = std::make_unique<PageHost>(*context.files, token, handler_);
  return (**module_)->build(window_settings(context, token), *host_);
}

// Needs a successful build, since module_ and host_ are used unchecked. Calls still waiting when
// the loop ends are dropped unanswered.
int ModuleShell::run_event_loop() {
  const int status = (**module_)->run_event_loop();
  host_->close_calls();
  return status;
}

}  // namespace quorvel::shell
