// The command table: the page's eleven commands by name, their arguments read from the call, one answer each.
//
// The window installs `dispatch` as the handler of its bridge and calls it on the main thread for every call
// of the page; the driver program `quorvel_commands` does the same from the command line. Nothing here uses
// GTK. A command runs to completion on the calling thread (dialogs, OCR and batch runs block it); only
// `start_watch_folder` leaves a thread behind, owned by the watch manager.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/dialog_request.h"
#include "routes/pdf_ocr.h"
#include "watch/watch_manager.h"

namespace quorvel::commands {

// Nanoseconds since the Unix epoch by the wall clock, 0 before it: the default namer of temporary OCR input.
[[nodiscard]] uint64_t wall_clock_nanoseconds();

// What the commands reach besides their arguments. The table itself keeps nothing between calls.
struct Services {
  watch_folder::WatchFolderManager& watch;  // the application's one manager
  DialogService dialogs;                     // shows native file dialogs; must be set
  const pdf_ocr::SpanRoutes& routes = pdf_ocr::default_span_routes();  // PDF text and OCR producers
  uint64_t (*clock_nanoseconds)() = wall_clock_nanoseconds;            // names temporary OCR input files
};

// A call's arguments as the bridge received them.
struct Payload {
  enum class Kind : uint8_t {
    json,       // `bytes` is the text of one JSON object whose keys are the argument names
    raw_bytes,  // the page sent raw bytes: every command that reads an argument refuses the call
  };
  Kind kind = Kind::json;
  std::string_view bytes = "{}";
};

// The outcome of one call.
struct Answer {
  enum class Kind : uint8_t {
    not_handled,  // no command of that name: the bridge answers "Unknown command: {name}" (unknown_command_text)
    success,      // `text` is one compact JSON value
    error,        // `text` is the error message; the bridge hands it to the page as a JSON string
  };
  Kind kind = Kind::not_handled;
  std::string text;
  bool operator==(const Answer&) const = default;
};

// Matches `name` exactly against the eleven commands, reads the arguments the command takes (in its order; the
// first that cannot be read is the answer, and the command does not run), runs it and answers once. A bridge:
//   const Answer answer = dispatch(services, name, Payload{Payload::Kind::json, arguments_json});
//   not_handled: reject the call with unknown_command_text(name); success: resolve it with the JSON value in
//   answer.text; error: reject it with answer.text as a JSON string.
[[nodiscard]] Answer dispatch(const Services& services, std::string_view name, const Payload& payload);

// "Unknown command: {name}".
[[nodiscard]] std::string unknown_command_text(std::string_view name);

}  // namespace quorvel::commands
