// The window's command handler: every call of the page goes to the command table.
#include "app/command_handler.h"

#include "commands/command_table.h"

namespace quorvel::window_app {
namespace {

shell::CommandAnswer::Kind answer_kind(commands::Answer::Kind kind) {
  switch (kind) {
    case commands::Answer::Kind::not_handled: return shell::CommandAnswer::Kind::not_handled;
    case commands::Answer::Kind::success: return shell::CommandAnswer::Kind::success;
    case commands::Answer::Kind::error: return shell::CommandAnswer::Kind::error;
  }
  return shell::CommandAnswer::Kind::not_handled;
}

}  // namespace

shell::CommandHandler make_command_handler(CommandServices services) {
  // The table's dialog requests go to the window's dialog service as they are.
  return [watch = std::move(services.watch), dialogs = std::move(services.dialogs)](const shell::CommandCall& call) {
    const commands::Services table{*watch, dialogs};
    const commands::Payload payload{
        call.payload_is_bytes ? commands::Payload::Kind::raw_bytes : commands::Payload::Kind::json, call.payload};
    commands::Answer answer = commands::dispatch(table, call.name, payload);
    return shell::CommandAnswer{answer_kind(answer.kind), std::move(answer.text)};
  };
}

}  // namespace quorvel::window_app
