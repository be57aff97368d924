// The one place where the window's bridge meets the command table.
#pragma once

#include <memory>

#include "shell/host/window_shell.h"
#include "watch/watch_manager.h"

namespace quorvel::window_app {

// What the commands reach besides their arguments.
struct CommandServices {
  std::shared_ptr<watch_folder::WatchFolderManager> watch;  // the application's one manager
  shell::DialogService dialogs;                             // the window's file dialogs
};

// The handler the window installs for every call of the page: the command table (commands::dispatch) over the
// managed watch manager and the window's dialogs.
[[nodiscard]] shell::CommandHandler make_command_handler(CommandServices services);

}  // namespace quorvel::window_app
