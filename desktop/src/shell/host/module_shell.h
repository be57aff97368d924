// The real window shell: the GTK/WebKit module (libquorvel_shell.so), opened only in window mode, and the
// program's side of it: the page's files and the command bridge with its queue.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/host/call_queue.h"
#include "shell/host/window_shell.h"

namespace quorvel::shell {

inline constexpr std::string_view kModuleLoadFailure = "the window module could not be loaded: ";

// Where the window module may be, in the order looked at: beside the running program (the build writes it
// there, and an installation keeps the program with its modules), then the library folder of the program's
// installation prefix ("../lib/quorvel" from the program's folder). Nothing else counts.
[[nodiscard]] std::vector<std::string> window_module_candidates();

// Opens the first candidate that exists and asks it for its window; the error names the loader's complaint or
// every place looked at.
[[nodiscard]] Result<WindowModule*> load_window_module(const std::vector<std::string>& candidates);

// The program's answers to the window: files from the context's page, calls checked and queued, then handed to
// the command handler.
class PageHost final : public WindowHost {
 public:
  PageHost(const EmbeddedPage& page, std::string token, CommandHandler handler);
  ServedFile serve(std::string_view uri) override;
  void call(BridgeCall call, BridgeReply reply) override;
  void close_calls() override;
  // Calls that arrived while another ran and wait for their turn.
  [[nodiscard]] size_t waiting_calls() const { return queue_.waiting(); }

 private:
  const EmbeddedPage& page_;
  std::string token_;
  CommandHandler handler_;
  CallQueue queue_;
};

// The settings the module needs for the context: the window, its page address and the bridge.
[[nodiscard]] WindowSettings window_settings(const ApplicationContext& context, std::string_view bridge_token);

class ModuleShell final : public WindowShell {
 public:
  explicit ModuleShell(std::vector<std::string> module_candidates = window_module_candidates());
  void create_builder() override;
  DialogService register_dialog_service() override;
  void manage(std::shared_ptr<watch_folder::WatchFolderManager> watch) override;
  void install_command_handler(CommandHandler handler) override;
  std::optional<std::string> build(const ApplicationContext& context) override;
  int run_event_loop() override;

 private:
  std::vector<std::string> candidates_;
  std::optional<Result<WindowModule*>> module_;
  std::shared_ptr<watch_folder::WatchFolderManager> watch_;
  CommandHandler handler_;
  std::unique_ptr<PageHost> host_;
};

}  // namespace quorvel::shell
