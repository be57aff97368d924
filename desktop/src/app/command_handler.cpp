// The window's command handler: runtime information and the watch status; every other name is unknown.
#include "app/command_handler.h"

#include "app/runtime_identity.h"
#include "support/json.h"
#include "watch/watch_folder.h"

namespace quorvel::window_app {
namespace {

std::string runtime_info_json() {
  json::Writer writer;
  writer.begin_object();
  writer.key("appName");
  writer.string("Quorvel");
  writer.key("version");
  writer.string(QUORVEL_VERSION);
  writer.key("engineVersion");
  writer.string("statement-core/" QUORVEL_VERSION " (native desktop build)");
  writer.key("os");
  writer.string(runtime_identity::kOperatingSystem);
  writer.key("arch");
  writer.string(runtime_identity::machine_architecture());
  writer.key("ocrEngine");
  writer.string(runtime_identity::kOcrEngine);
  writer.end_object();
  return std::move(writer).text();
}

}  // namespace

shell::CommandHandler make_command_handler(CommandServices services) {
  return [services = std::move(services)](const shell::CommandCall& call) -> shell::CommandAnswer {
    using Kind = shell::CommandAnswer::Kind;
    if (call.name == "desktop_runtime_info") return {Kind::success, runtime_info_json()};
    if (call.name == "get_watch_folder_status") {
      return {Kind::success, watch_folder::status_json(services.watch->get_status())};
    }
    return {Kind::not_handled, {}};
  };
}

}  // namespace quorvel::window_app
