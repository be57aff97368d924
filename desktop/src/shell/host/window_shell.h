// What the program asks of a window shell while it builds the application, in this order: a builder with the
// shell's defaults, its dialog service, one managed watch manager, the command handler, the application built
// from the context, the event loop. The real shell is the GTK/WebKit module (ModuleShell); tests use stand-ins.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/host/application_context.h"
#include "shell/shell_module.h"
#include "watch/watch_manager.h"

namespace quorvel::shell {

// One call of the page as the command handler sees it.
struct CommandCall {
  std::string_view name;
  std::string_view payload;       // the arguments: JSON text, or raw bytes
  bool payload_is_bytes = false;  // the page sent a byte buffer instead of an object
};

// One answer: no command of that name, a compact JSON value, or an error text.
struct CommandAnswer {
  enum class Kind : uint8_t { not_handled, success, error };
  Kind kind = Kind::not_handled;
  std::string text;
  bool operator==(const CommandAnswer&) const = default;
};

using CommandHandler = std::function<CommandAnswer(const CommandCall& call)>;

// The reply text the bridge sends the page for an answer: {"ok":...}, or {"error":"..."} with
// "Unknown command: {name}" for a name no command has.
[[nodiscard]] std::string reply_for(std::string_view command, const CommandAnswer& answer);

class WindowShell {
 public:
  virtual ~WindowShell() = default;
  virtual void create_builder() = 0;
  [[nodiscard]] virtual DialogService register_dialog_service() = 0;
  virtual void manage(std::shared_ptr<watch_folder::WatchFolderManager> watch) = 0;
  virtual void install_command_handler(CommandHandler handler) = 0;
  // The shell's error text when the application cannot be built.
  [[nodiscard]] virtual std::optional<std::string> build(const ApplicationContext& context) = 0;
  // Runs until the user quits; the exit status.
  [[nodiscard]] virtual int run_event_loop() = 0;
};

}  // namespace quorvel::shell
